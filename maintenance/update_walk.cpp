// SPDX-License-Identifier: MIT
#include "update_walk.h"

#include "close_journal.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace yrt {

CloseFields fields_of(const UserRecord& record)
{
	CloseFields fields;
	std::copy_n(record.bytes.begin() + stored_total_offset, stored_total_value_size, fields.total.begin());
	std::copy_n(record.bytes.begin() + month_counter_offset, month_counter_size, fields.counter.begin());
	return fields;
}

UserRecord record_of(const CloseFields& fields)
{
	UserRecord record;
	std::copy(fields.total.begin(), fields.total.end(), record.bytes.begin() + stored_total_offset);
	std::copy(fields.counter.begin(), fields.counter.end(), record.bytes.begin() + month_counter_offset);
	return record;
}

TotalField total_of(const CloseFields& fields)
{
	TotalField total;
	std::copy_n(fields.total.begin(), stored_total_size, total.begin());
	return total;
}

TotalField total_after(const CloseFields& before, const FieldWrites& writes)
{
	TotalField total = total_of(before);
	std::copy_n(writes.total.begin(), writes.total_length, total.begin());
	return total;
}

std::uint16_t counter_value(std::span<const unsigned char, month_counter_size> counter)
{
	return static_cast<std::uint16_t>(counter[0] | counter[1] << 8);
}

std::int32_t posts_since(std::uint16_t then, std::uint16_t now)
{
	return static_cast<std::int16_t>(static_cast<std::uint16_t>(now - then));
}

std::uint16_t counter_with_posts(std::uint16_t planned, std::int32_t posts)
{
	std::int64_t sum = std::int64_t{planned} + std::max<std::int32_t>(posts, 0);
	return static_cast<std::uint16_t>(std::min<std::int64_t>(sum, 0xFFFF));
}

std::uint64_t fold_total(std::uint64_t hash, std::span<const unsigned char, stored_total_size> total)
{
	std::size_t at = 0;
	for (; at < total.size(); at += 8) {
		std::uint64_t word = 0;
		std::size_t end = std::min(at + 8, total.size());
		for (std::size_t i = end; i-- > at;)
			word = word << 8 | total[i];
		hash = (hash ^ word) * 0x100000001b3u;
		hash ^= hash >> 31;
	}
	return hash;
}

std::uint64_t total_share(std::uint64_t record_index, std::span<const unsigned char, stored_total_size> total)
{
	if (std::all_of(total.begin(), total.end(), [](unsigned char byte) { return byte == 0; }))
		return 0;
	// A finalizer over the record's place and its total's hash, so that a
	// total moved to another record, or two totals swapped, changes the sum.
	std::uint64_t x = fold_total(totals_hash_start ^ (record_index * 0xD6E8FEB86659FD93u), total);
	x ^= x >> 30;
	x *= 0xBF58476D1CE4E5B9u;
	x ^= x >> 27;
	x *= 0x94D049BB133111EBu;
	x ^= x >> 31;
	return x;
}

bool totals_after(const FileHandle& user_file, std::uint64_t offset, std::uint64_t& hash)
{
	hash = 0;
	auto block = std::make_unique<std::array<UserRecord, records_per_block>>();
	std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(block->data()), block->size() * record_size);
	std::uint64_t index = offset / record_size;
	// The close's first pass: what it reads of a file not in the page cache
	// goes there in small pages (open_user_file_update), a stretch ahead.
	ReadAhead ahead;
	for (;;) {
		keep_reading_ahead(user_file, ahead, index * record_size);
		ReadResult read = read_at(user_file, index * record_size, bytes);
		if (read.failed)
			return false;
		std::size_t whole = read.size / record_size;
		for (std::size_t i = 0; i < whole; ++i, ++index)
			hash += total_share(index, total_of(fields_of((*block)[i])));
		if (read.size < bytes.size())
			return true;
	}
}

FileHandle open_user_file_update(const char* path)
{
	FileHandle user_file = open_update(path);
	// What the close reads of a file not in the page cache goes there in
	// small pages, as the scans leave it: the system's read-ahead would
	// bring in large blocks of pages, each made writable and dirty whole
	// for a store of a few bytes, several times slower.
	if (user_file.is_open())
		advise_own_read_ahead(user_file);
	return user_file;
}

namespace {

bool changes_total(const CloseFields& before, const FieldWrites& writes)
{
	return !std::equal(writes.total.begin(), writes.total.begin() + static_cast<std::ptrdiff_t>(writes.total_length),
	                   before.total.begin());
}

bool changes_counter(const CloseFields& before, const FieldWrites& writes)
{
	return writes.counter != before.counter;
}

// The month counter the walk stores: the step's, plus what the board
// counted since the span was read, now that the counter holds `now`.
std::array<unsigned char, month_counter_size> counter_to_store(const CloseFields& read, const FieldWrites& plan,
                                                               std::uint16_t now)
{
	// Signed: a counter the board lowered meanwhile adds no posts.
	std::int32_t posts = posts_since(counter_value(read.counter), now);
	std::array<unsigned char, month_counter_size> counter;
	write_month_counter(counter_with_posts(counter_value(plan.counter), posts), counter);
	return counter;
}

// The span in hand: its fields as read and their plan, and the block its
// records are read into. Made once per walk; nothing in it grows with the
// file.
struct Span {
	JournalSpan* journaled;                                     // the fields as read
	std::array<FieldWrites, records_per_span> plans{};
	std::array<UserRecord, records_per_block> block{};
	std::unique_ptr<JournalSpan> own;                           // without a journal
	std::uint64_t after_hash = 0;                               // of the records after those read
	bool at_end = false;
};

enum class SpanRead { read, empty, failed };

// Reads the span from `offset`: the fields of each whole record and the
// step's plan of them.
SpanRead read_span(const FileHandle& user_file, RecordStep step, std::uint64_t offset, Span& span)
{
	JournalSpan& fields = *span.journaled;
	fields.offset = offset;
	fields.records = 0;
	while (fields.records < records_per_span) {
		std::size_t want = std::min(records_per_block, records_per_span - fields.records);
		std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(span.block.data()), want * record_size);
		ReadResult read = read_at(user_file, offset + fields.records * record_size, bytes);
		if (read.failed)
			return SpanRead::failed;
		std::size_t count = read.size / record_size;
		for (std::size_t i = 0; i < count; ++i) {
			CloseFields& read_fields = fields.entries[fields.records + i];
			read_fields = fields_of(span.block[i]);
			span.plans[fields.records + i] = step(span.block[i]);
			span.after_hash -= total_share(offset / record_size + fields.records + i, total_of(read_fields));
		}
		fields.records += count;
		if (read.size < bytes.size()) {
			span.at_end = true;
			break;
		}
	}
	return fields.records == 0 ? SpanRead::empty : SpanRead::read;
}

// The span's records whose fields the plan changes, [first, end); empty
// when it changes none.
struct Changed {
	std::size_t first = 0;
	std::size_t end = 0;
};

Changed changed_records(const Span& span)
{
	Changed changed;
	for (std::size_t i = 0; i < span.journaled->records; ++i) {
		const CloseFields& read = span.journaled->entries[i];
		if (!changes_total(read, span.plans[i]) && !changes_counter(read, span.plans[i]))
			continue;
		if (changed.first == changed.end)
			changed.first = i;
		changed.end = i + 1;
	}
	return changed;
}

// The changed records of the span's block that starts at record `first`.
Changed changed_in_block(const Changed& changed, std::size_t first, std::size_t records)
{
	std::size_t end = std::min(first + records_per_block, records);
	Changed in{std::max(changed.first, first), std::min(changed.end, end)};
	return in.first < in.end ? in : Changed{};
}

// The stores of a block with writes: the block's month counters are read
// again just before its writes, so that a post the board counted since the
// span was read is kept.
FieldWrite write_block(const FileHandle& user_file, Span& span, Changed changed)
{
	const JournalSpan& fields = *span.journaled;
	std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(span.block.data()),
	                               (changed.end - changed.first) * record_size);
	ReadResult read = read_at(user_file, fields.offset + changed.first * record_size, bytes);
	if (read.failed)
		return FieldWrite::read_failed;
	for (std::size_t i = changed.first; i < changed.end; ++i) {
		std::size_t in_block = i - changed.first;
		if ((in_block + 1) * record_size > read.size)
			return FieldWrite::past_end;
		CloseFields now = fields.entries[i];
		FieldWrites writes = span.plans[i];
		if (changes_counter(now, writes)) {
			now.counter = fields_of(span.block[in_block]).counter;
			writes.counter = counter_to_store(fields.entries[i], span.plans[i], counter_value(now.counter));
		}
		FieldWrite written = write_fields(user_file, fields.offset + i * record_size, now, writes);
		if (written != FieldWrite::written)
			return written;
	}
	return FieldWrite::written;
}

// What the stores through a mapping work on inside run_guarded: nothing
// here needs a destructor.
struct MappedStores {
	const FileMapping* mapping;
	const Span* span;
	Changed changed;
	bool failed = false;
};

void store_mapped_records(void* context)
{
	auto& work = *static_cast<MappedStores*>(context);
	const JournalSpan& fields = *work.span->journaled;
	for (std::size_t i = work.changed.first; i < work.changed.end; ++i) {
		const CloseFields& read = fields.entries[i];
		const FieldWrites& plan = work.span->plans[i];
		std::uint64_t position = fields.offset + i * record_size;
		if (changes_counter(read, plan)) {
			std::array<unsigned char, month_counter_size> now;
			load_mapped(*work.mapping, position + month_counter_offset, now);
			std::array<unsigned char, month_counter_size> counter =
			    counter_to_store(read, plan, counter_value(now));
			if (counter != now && !store_mapped(*work.mapping, position + month_counter_offset, counter)) {
				work.failed = true;
				return;
			}
		}
		if (changes_total(read, plan) &&
		    !store_mapped(*work.mapping, position + stored_total_offset,
		                  std::span(plan.total).first(plan.total_length))) {
			work.failed = true;
			return;
		}
	}
}

// The stores of a block through a mapping of its changed fields. A bus
// error inside it is a file cut under the mapping only when the faulting
// byte now lies past the file's end; anything else (a full disk, an I/O
// error) is a failed store. Where the system doesn't map, the block is
// written.
FieldWrite store_block(const FileHandle& user_file, Span& span, Changed changed)
{
	const JournalSpan& fields = *span.journaled;
	std::uint64_t from = fields.offset + changed.first * record_size + stored_total_offset;
	std::uint64_t to = fields.offset + (changed.end - 1) * record_size + month_counter_offset + month_counter_size;
	FileMapping mapping = map_for_stores(user_file, from, static_cast<std::size_t>(to - from));
	if (!mapping.is_mapped())
		return write_block(user_file, span, changed);
	MappedStores work{&mapping, &span, changed};
	std::uint64_t fault = 0;
	if (!run_guarded(mapping, store_mapped_records, &work, &fault)) {
		std::int64_t length = file_length(user_file);
		if (length >= 0 && fault >= static_cast<std::uint64_t>(length))
			return FieldWrite::past_end;
		// The system tells no more of a store it couldn't make than that,
		// unless its filesystem is full.
		errno = failed_store_error(user_file);
		return FieldWrite::failed;
	}
	return work.failed ? FieldWrite::failed : FieldWrite::written;
}

// The stores of the span, a block at a time: each block's changed records
// mapped (peak memory stays that of a block) or written.
FieldWrite store_span(const FileHandle& user_file, Span& span, Changed changed, bool mapped)
{
	for (std::size_t first = changed.first - changed.first % records_per_block; first < changed.end;
	     first += records_per_block) {
		Changed in = changed_in_block(changed, first, span.journaled->records);
		if (in.first == in.end)
			continue;
		FieldWrite stored = mapped ? store_block(user_file, span, in) : write_block(user_file, span, in);
		if (stored != FieldWrite::written)
			return stored;
		// The block's pages go to the disk while the next block is stored,
		// so that the span's sync waits for the last blocks alone.
		start_writing_back(user_file, span.journaled->offset + in.first * record_size,
		                   (in.end - in.first) * record_size);
	}
	return FieldWrite::written;
}

// Writes the journal's span once more with its order unsure, best effort
// (the run is failing already), keeping errno for the failure's message.
void mark_order_unsure(CloseJournal& journal)
{
	int error = errno;
	journal.span->flags |= journal_order_unsure;
	if (journal.file.is_open())
		write_journal(journal);
	errno = error;
}

} // namespace

FieldWrite write_fields(const FileHandle& user_file, std::uint64_t position, const CloseFields& before,
                        const FieldWrites& writes)
{
	bool write_total = changes_total(before, writes);
	bool write_counter = changes_counter(before, writes);
	if (!write_total && !write_counter)
		return FieldWrite::written;
	// A write past the end of a file the board has shortened would
	// lengthen it.
	std::int64_t length = file_length(user_file);
	if (length >= 0 && position + record_size > static_cast<std::uint64_t>(length))
		return FieldWrite::past_end;
	if (write_counter && !write_at(user_file, position + month_counter_offset, writes.counter))
		return FieldWrite::failed;
	if (write_total &&
	    !write_at(user_file, position + stored_total_offset, std::span(writes.total).first(writes.total_length)))
		return FieldWrite::failed;
	return FieldWrite::written;
}

WalkResult update_walk(const FileHandle& user_file, RecordStep step, CloseJournal* journal, WalkPlace place)
{
	bool mapped = stores_through_mapping(user_file);
	auto span = std::make_unique<Span>();
	if (journal) {
		span->journaled = journal->span.get();
	} else {
		span->own = std::make_unique<JournalSpan>();
		span->journaled = span->own.get();
	}
	// The totals as the close began, for the journal's proof that the
	// records after each span are untouched: one read pass of the file.
	if (journal && !place.after_known && !totals_after(user_file, place.offset, place.after_hash))
		return WalkResult::read_failed;
	span->after_hash = place.after_hash;
	for (;;) {
		switch (read_span(user_file, step, place.offset, *span)) {
		case SpanRead::read:
			break;
		case SpanRead::empty:
			return WalkResult::done;
		case SpanRead::failed:
			return WalkResult::read_failed;
		}
		JournalSpan& fields = *span->journaled;
		fields.totals_hash = place.totals_hash;
		fields.after_hash = span->after_hash;
		fields.flags = 0;
		if (journal && !write_journal(*journal))
			return WalkResult::journal_failed;
		Changed changed = changed_records(*span);
		FieldWrite stored = FieldWrite::written;
		if (changed.first != changed.end)
			stored = store_span(user_file, *span, changed, mapped);
		if (stored == FieldWrite::read_failed)
			return WalkResult::read_failed;
		if (stored == FieldWrite::failed || (changed.first != changed.end && !sync_file_data(user_file))) {
			if (journal)
				mark_order_unsure(*journal);
			return WalkResult::write_failed;
		}
		if (stored == FieldWrite::past_end)
			return WalkResult::done;
		for (std::size_t i = 0; i < fields.records; ++i)
			place.totals_hash = fold_total(place.totals_hash, total_after(fields.entries[i], span->plans[i]));
		place.offset += fields.records * record_size;
		if (span->at_end)
			return WalkResult::done;
	}
}

} // namespace yrt
