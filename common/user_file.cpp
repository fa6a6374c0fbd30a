// SPDX-License-Identifier: MIT
#include "user_file.h"

#include "close_journal.h"

#include <algorithm>

namespace yrt {

bool open_user_file_shared(const char* path, SharedUserFile& user_file)
{
	user_file.file = open_shared_read(path);
	rewind_user_file(user_file);
	return user_file.file.is_open();
}

void rewind_user_file(SharedUserFile& user_file)
{
	user_file.next_offset = 0;
	user_file.block_records = 0;
	user_file.block_next = 0;
	user_file.at_end = false;
	user_file.read_failed = false;
}

namespace {

// The bytes of a block of records, as the file holds them: the records are
// plain bytes with nothing between them.
template <std::size_t records>
std::span<unsigned char> block_bytes(std::array<UserRecord, records>& block)
{
	return std::span(reinterpret_cast<unsigned char*>(block.data()), sizeof block);
}

// Whether the record in hand already holds `bytes` at `offset`: a write of
// them would change nothing, so it is left out, and a month counter that the
// board advanced since the block was read isn't overwritten.
bool holds(const UserRecord& record, std::size_t offset, std::span<const unsigned char> bytes)
{
	return std::equal(bytes.begin(), bytes.end(),
	                  record.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

const UserRecord* next_user_record(SharedUserFile& user_file)
{
	if (user_file.block_next == user_file.block_records) {
		if (user_file.at_end)
			return nullptr;
		std::span<unsigned char> bytes = block_bytes(user_file.block);
		ReadResult read = read_at(user_file.file, user_file.next_offset, bytes);
		user_file.read_failed = read.failed;
		user_file.at_end = read.failed || read.size < bytes.size();
		user_file.block_records = read.failed ? 0 : read.size / record_size;
		user_file.block_next = 0;
		user_file.next_offset += user_file.block_records * record_size;
		if (user_file.block_records == 0)
			return nullptr;
	}
	return &user_file.block[user_file.block_next++];
}

bool read_user_record(SharedUserFile& user_file, UserRecord& record)
{
	const UserRecord* next = next_user_record(user_file);
	if (!next)
		return false;
	record = *next;
	return true;
}

FileHandle open_user_file_update(const char* path)
{
	return open_update(path);
}

namespace {

// Where the walk puts a record's fields: written into the file, or stored
// through a mapping of their span.
struct FieldTarget {
	const FileHandle& file;
	const FileMapping* mapping = nullptr;
};

bool put_field(const FieldTarget& target, std::uint64_t offset, std::span<const unsigned char> bytes)
{
	return target.mapping ? store_mapped(*target.mapping, offset, bytes)
	                      : write_at(target.file, offset, bytes);
}

// write_fields into either target. It runs inside run_guarded for a mapping,
// so it holds nothing that needs a destructor.
FieldWrite put_fields(const FieldTarget& target, std::uint64_t position, const UserRecord& record,
                      const FieldWrites& writes)
{
	std::span<const unsigned char> total = std::span(writes.total).first(writes.total_length);
	bool write_total = !holds(record, stored_total_offset, total);
	bool write_counter = !holds(record, month_counter_offset, writes.counter);
	if (!write_total && !write_counter)
		return FieldWrite::written;
	std::int64_t length = file_length(target.file);
	if (length >= 0 && position + record_size > static_cast<std::uint64_t>(length))
		return FieldWrite::past_end;
	if (write_counter && !put_field(target, position + month_counter_offset, writes.counter))
		return FieldWrite::failed;
	if (write_total && !put_field(target, position + stored_total_offset, total))
		return FieldWrite::failed;
	return FieldWrite::written;
}

// The block's records from the first to the last one whose fields the step
// changes, [first, end); empty when it changes none.
struct ChangedRecords {
	std::size_t first = 0;
	std::size_t end = 0;
};

ChangedRecords changed_records(std::span<const UserRecord> records, RecordStep step)
{
	ChangedRecords changed;
	for (std::size_t i = 0; i < records.size(); ++i) {
		FieldWrites writes = step(records[i]);
		if (holds(records[i], stored_total_offset, std::span(writes.total).first(writes.total_length)) &&
		    holds(records[i], month_counter_offset, writes.counter))
			continue;
		if (changed.first == changed.end)
			changed.first = i;
		changed.end = i + 1;
	}
	return changed;
}

// The journal of a block, then its fields written record by record.
FieldWrite write_block(const FileHandle& user_file, RecordStep step, CloseJournal* journal,
                       std::uint64_t offset, std::span<const UserRecord> records)
{
	if (journal && !journal_block(*journal, offset, records))
		return FieldWrite::failed;
	for (std::size_t i = 0; i < records.size(); ++i) {
		FieldWrite put = put_fields({user_file}, offset + i * record_size, records[i], step(records[i]));
		if (put != FieldWrite::written)
			return put;
	}
	return FieldWrite::written;
}

// A block whose changed records are stored through a mapping of their
// fields. Everything that run_guarded runs works on this, and it holds
// nothing that needs a destructor.
struct MappedBlock {
	const FileHandle* file;
	const FileMapping* mapping;
	RecordStep step;
	std::span<UserRecord> records;   // as read, then with the mapped fields
	std::uint64_t offset;            // of records[0]
	std::size_t first;               // the mapped records, [first, end)
	std::size_t end;
	std::size_t next = 0;            // the record being loaded or stored
	FieldWrite result = FieldWrite::written;
};

// Takes the two fields of record `i` (as much of the stored total as the
// steps read) from the mapping into the record in hand.
void load_fields(MappedBlock& block, std::size_t i)
{
	std::span<unsigned char> bytes(block.records[i].bytes);
	std::uint64_t at = block.offset + i * record_size;
	load_mapped(*block.mapping, at + stored_total_offset,
	            bytes.subspan(stored_total_offset, stored_total_value_size));
	load_mapped(*block.mapping, at + month_counter_offset,
	            bytes.subspan(month_counter_offset, month_counter_size));
}

void load_mapped_records(void* context)
{
	auto& block = *static_cast<MappedBlock*>(context);
	for (block.next = block.first; block.next < block.end; ++block.next)
		load_fields(block, block.next);
}

// Each record's fields are made from what the mapping holds at the moment
// of its store, so that a count the board added since the journal was
// written is closed with the rest, not overwritten.
void store_mapped_records(void* context)
{
	auto& block = *static_cast<MappedBlock*>(context);
	for (block.next = block.first; block.next < block.end && block.result == FieldWrite::written;
	     ++block.next) {
		UserRecord& record = block.records[block.next];
		load_fields(block, block.next);
		block.result = put_fields({*block.file, block.mapping}, block.offset + block.next * record_size,
		                          record, block.step(record));
	}
}

// A block through a mapping of the span of its changed records' fields: the
// fields as the mapping holds them just before the stores are journaled,
// then stored. A file cut under the mapping ends the walk as a record past
// the end of the file does. Without a record to change, nothing is mapped;
// where the system doesn't map, the block is written.
FieldWrite store_block(const FileHandle& user_file, RecordStep step, CloseJournal* journal,
                       std::uint64_t offset, std::span<UserRecord> records)
{
	ChangedRecords changed = changed_records(records, step);
	if (changed.first == changed.end)
		return write_block(user_file, step, journal, offset, records);
	std::uint64_t from = offset + changed.first * record_size + stored_total_offset;
	std::uint64_t to = offset + (changed.end - 1) * record_size + month_counter_offset + month_counter_size;
	FileMapping mapping = map_for_stores(user_file, from, static_cast<std::size_t>(to - from));
	if (!mapping.is_mapped())
		return write_block(user_file, step, journal, offset, records);
	MappedBlock block{&user_file, &mapping, step, records, offset, changed.first, changed.end};
	// A cut file: the records before the cut are still closed.
	bool cut = !run_guarded(mapping, load_mapped_records, &block);
	if (cut)
		block.end = block.next;
	if (block.end == block.first)
		return FieldWrite::past_end;
	if (journal && !journal_block(*journal, offset, records))
		return FieldWrite::failed;
	if (!run_guarded(mapping, store_mapped_records, &block) || cut)
		return FieldWrite::past_end;
	return block.result;
}

} // namespace

std::optional<WalkResult> walk_end(FieldWrite outcome)
{
	switch (outcome) {
	case FieldWrite::written:
		break;
	case FieldWrite::past_end:
		return WalkResult::done;
	case FieldWrite::failed:
		return WalkResult::write_failed;
	}
	return std::nullopt;
}

FieldWrite write_fields(const FileHandle& user_file, std::uint64_t position, const UserRecord& record,
                        const FieldWrites& writes)
{
	return put_fields({user_file}, position, record, writes);
}

WalkResult update_walk(const FileHandle& user_file, RecordStep step, CloseJournal* journal,
                       std::uint64_t from)
{
	bool mapped = stores_through_mapping(user_file);
	std::array<UserRecord, records_per_block> block;
	std::span<unsigned char> bytes = block_bytes(block);
	for (std::uint64_t offset = from;;) {
		ReadResult read = read_at(user_file, offset, bytes);
		if (read.failed)
			return WalkResult::read_failed;
		std::size_t count = read.size / record_size;
		if (count == 0)
			return WalkResult::done;
		std::span<UserRecord> records = std::span(block).first(count);
		FieldWrite written = mapped ? store_block(user_file, step, journal, offset, records)
		                            : write_block(user_file, step, journal, offset, records);
		if (std::optional<WalkResult> end = walk_end(written))
			return *end;
		if (read.size < bytes.size())
			return WalkResult::done;
		offset += count * record_size;
	}
}

} // namespace yrt
