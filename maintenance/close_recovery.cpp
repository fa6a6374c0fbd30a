// SPDX-License-Identifier: MIT
#include "close_recovery.h"

#include <algorithm>
#include <array>
#include <memory>

namespace yrt {

namespace {

// What a record's stored total on the disk says of the dead run's store.
enum class TotalState {
	kept,       // the step leaves it as it was: it tells nothing
	stored,     // the planned total
	unstored,   // the journaled total
	torn,       // each byte the journaled or the planned one: a store cut short
	foreign,    // neither: not the record the close journaled
};

TotalState total_state(const TotalField& journaled, const TotalField& planned, const TotalField& now)
{
	if (journaled == planned)
		return now == journaled ? TotalState::kept : TotalState::foreign;
	if (now == planned)
		return TotalState::stored;
	if (now == journaled)
		return TotalState::unstored;
	for (std::size_t i = 0; i < now.size(); ++i)
		if (now[i] != journaled[i] && now[i] != planned[i])
			return TotalState::foreign;
	return TotalState::torn;
}

// The records of the file from `offset`, a block at a time, as their
// fields: up to `count` of them into `fields`. Returns how many whole ones
// were there, or -1 on a read error.
std::int64_t read_fields(const FileHandle& user_file, std::uint64_t offset, std::size_t count,
                         std::span<CloseFields> fields, std::array<UserRecord, records_per_block>& block)
{
	std::size_t done = 0;
	while (done < count) {
		std::size_t want = std::min(records_per_block, count - done);
		std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(block.data()), want * record_size);
		ReadResult read = read_at(user_file, offset + done * record_size, bytes);
		if (read.failed)
			return -1;
		std::size_t whole = read.size / record_size;
		for (std::size_t i = 0; i < whole; ++i)
			fields[done + i] = fields_of(block[i]);
		done += whole;
		if (whole < want)
			break;
	}
	return static_cast<std::int64_t>(done);
}

// The running hash of the totals of the records before `end` into `hash`:
// finished, read_failed, or not_this_file when the file is shorter.
Recovery totals_before(const FileHandle& user_file, std::uint64_t end, std::uint64_t& hash,
                       std::array<UserRecord, records_per_block>& block, std::span<CloseFields> fields)
{
	hash = totals_hash_start;
	std::uint64_t records = end / record_size;
	for (std::uint64_t first = 0; first < records;) {
		std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(records - first, fields.size()));
		std::int64_t got = read_fields(user_file, first * record_size, want, fields, block);
		if (got < 0)
			return Recovery::read_failed;
		for (std::int64_t i = 0; i < got; ++i)
			hash = fold_total(hash, total_of(fields[static_cast<std::size_t>(i)]));
		if (static_cast<std::size_t>(got) < want)
			return Recovery::not_this_file;
		first += want;
	}
	return Recovery::finished;
}

// Whether the dead run wrote a record's month counter.
enum class Counter { written, unwritten, unknown };

struct Work {
	std::array<UserRecord, records_per_block> block{};
	std::array<CloseFields, records_per_span> now{};
	std::array<FieldWrites, records_per_span> plans{};
	std::array<TotalState, records_per_span> states{};
};

// Reads what the dead run left of `span`: the totals before it must hash
// as journaled, and each record's total must be the journaled one, the
// planned one or a mix of the two. Fills `work` (the plan of every
// journaled record, the file's fields of those still in it) and the number
// of the span's records still in the file.
Recovery read_what_was_left(const FileHandle& user_file, const JournalSpan& span, Work& work,
                            std::size_t& records)
{
	std::uint64_t hash = 0;
	if (Recovery before = totals_before(user_file, span.offset, hash, work.block, work.now);
	    before != Recovery::finished)
		return before;
	if (hash != span.totals_hash)
		return Recovery::not_this_file;
	std::int64_t got = read_fields(user_file, span.offset, span.records, work.now, work.block);
	if (got < 0)
		return Recovery::read_failed;
	// The board may have shortened the file since: the records still in it.
	records = static_cast<std::size_t>(got);
	RecordStep step = journaled_step(span);
	for (std::size_t i = 0; i < span.records; ++i)
		work.plans[i] = step(record_of(span.entries[i]));
	for (std::size_t i = 0; i < records; ++i) {
		const CloseFields& journaled = span.entries[i];
		work.states[i] = total_state(total_of(journaled), total_after(journaled, work.plans[i]),
		                             total_of(work.now[i]));
		if (work.states[i] == TotalState::foreign)
			return Recovery::not_this_file;
	}
	return Recovery::finished;
}

} // namespace

RecordStep journaled_step(const JournalSpan& span)
{
	return span.step == CloseStep::roll_back ? roll_back : roll_over;
}

Recovery verify_journaled_span(const FileHandle& user_file, const JournalSpan& span)
{
	auto work = std::make_unique<Work>();
	std::size_t records = 0;
	return read_what_was_left(user_file, span, *work, records);
}

Recovery finish_journaled_span(const FileHandle& user_file, const JournalSpan& span, const BootIdentity& now,
                               WalkPlace& place)
{
	auto work = std::make_unique<Work>();
	std::size_t records = 0;
	if (Recovery left = read_what_was_left(user_file, span, *work, records); left != Recovery::finished)
		return left;
	std::size_t done_up_to = 0;   // a total of the span stored before it
	for (std::size_t i = 0; i < records; ++i)
		if (work->states[i] == TotalState::stored || work->states[i] == TotalState::torn)
			done_up_to = i + 1;
	std::size_t first_unreached = records;
	for (std::size_t i = done_up_to; i < records; ++i) {
		if (work->states[i] == TotalState::unstored) {
			first_unreached = i;
			break;
		}
	}
	static constexpr BootIdentity no_boot{};
	bool same_boot = span.boot == now && now != no_boot;

	for (std::size_t i = 0; i < records; ++i) {
		const CloseFields& journaled = span.entries[i];
		FieldWrites writes = work->plans[i];
		std::uint16_t current = counter_value(work->now[i].counter);
		std::uint16_t planned = counter_value(writes.counter);
		Counter state = !same_boot              ? Counter::unknown
		                : i < done_up_to        ? Counter::written
		                : i > first_unreached   ? Counter::unwritten
		                                        : Counter::unknown;
		auto posts_if_unwritten = static_cast<std::uint16_t>(current - counter_value(journaled.counter));
		auto posts_if_written = static_cast<std::uint16_t>(current - planned);
		if (state == Counter::unknown)
			state = posts_if_unwritten < posts_if_written ? Counter::unwritten : Counter::written;
		write_month_counter(
		    counter_with_posts(planned, state == Counter::written ? posts_if_written : posts_if_unwritten),
		    writes.counter);
		FieldWrite written = write_fields(user_file, span.offset + i * record_size, work->now[i], writes);
		if (written == FieldWrite::failed)
			return Recovery::write_failed;
		if (written == FieldWrite::past_end)
			break;
	}
	if (!sync_file(user_file))
		return Recovery::write_failed;
	place.totals_hash = span.totals_hash;
	for (std::size_t i = 0; i < span.records; ++i)
		place.totals_hash = fold_total(place.totals_hash, total_after(span.entries[i], work->plans[i]));
	place.offset = span.offset + span.records * record_size;
	return Recovery::finished;
}

} // namespace yrt
