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

// How a record's month counter is finished: from the dead run's store
// (written: the step's counter plus the posts since), from the journaled
// counter (unwritten: the posts since on top of it), or not at all (left:
// it holds fewer than either reading allows, a record the board gave a new
// user).
enum class Reading : unsigned char { written, unwritten, left };

struct Work {
	std::array<UserRecord, records_per_block> block{};
	std::array<CloseFields, records_per_span> now{};
	std::array<FieldWrites, records_per_span> plans{};
	std::array<TotalState, records_per_span> states{};
	std::array<Reading, records_per_span> readings{};
	std::size_t records = 0;   // of the span still in the file
	LeftRecords left;
};

// Whether the stored totals of the span keep the dead run's order: every
// total the step changes stored up to one, that one stored, torn or not,
// and none after it. A kill in the boot the journal names leaves nothing
// else; a file that shows anything else lost stores (or was changed), and
// the order tells nothing.
bool order_shows(const Work& work)
{
	bool frontier_passed = false;
	for (std::size_t i = 0; i < work.records; ++i) {
		TotalState state = work.states[i];
		if (state == TotalState::kept)
			continue;
		if (frontier_passed && state != TotalState::unstored)
			return false;
		if (state != TotalState::stored)
			frontier_passed = true;
	}
	return true;
}

// Decides each record's reading. With the order kept (ordered): a record
// before the last stored or torn total had its counter written, a record
// after the first unstored total after it was never reached; the others
// (the record the run stopped in, and those whose totals the step keeps
// around it) may be either. Without it, every record may be either. Of the
// readings a record allows, those that need posts below 0 are no readings;
// of the rest, the one that needs the fewer posts is taken. A record the
// order says was not reached whose counter is below the journaled one is
// left (a backup put back, or a record given to a new user); a record the
// order says was written whose counter is below the planned one shows that
// the order did not hold (stores lost), and false is returned.
bool decide_readings(const JournalSpan& span, bool ordered, Work& work)
{
	std::size_t done_up_to = 0;
	for (std::size_t i = 0; i < work.records; ++i)
		if (work.states[i] == TotalState::stored || work.states[i] == TotalState::torn)
			done_up_to = i + 1;
	std::size_t first_unreached = work.records;
	for (std::size_t i = done_up_to; i < work.records; ++i) {
		if (work.states[i] == TotalState::unstored) {
			first_unreached = i;
			break;
		}
	}
	work.left = {};
	for (std::size_t i = 0; i < work.records; ++i) {
		std::uint16_t now = counter_value(work.now[i].counter);
		std::int32_t if_written = posts_since(counter_value(work.plans[i].counter), now);
		std::int32_t if_unwritten = posts_since(counter_value(span.entries[i].counter), now);
		bool may_be_written = (!ordered || i <= first_unreached) && if_written >= 0;
		bool may_be_unwritten = (!ordered || i >= done_up_to) && if_unwritten >= 0;
		Reading reading = Reading::left;
		if (may_be_written && may_be_unwritten)
			reading = if_unwritten < if_written ? Reading::unwritten : Reading::written;
		else if (may_be_written)
			reading = Reading::written;
		else if (may_be_unwritten)
			reading = Reading::unwritten;
		else if (ordered && i < done_up_to)
			return false;
		work.readings[i] = reading;
		if (reading == Reading::left) {
			if (work.left.count == 0)
				work.left.first = span.offset / record_size + i;
			++work.left.count;
		}
	}
	return true;
}

// Reads what the dead run left of `span` and judges it, writing nothing:
// the totals before it must hash as journaled, those after it as they were
// when the close began, each record's total must be the journaled one, the
// planned one or a mix of the two, and no more than a few counters may be
// below every reading. Fills `work`.
Recovery read_what_was_left(const FileHandle& user_file, const JournalSpan& span, bool trusted, Work& work)
{
	std::uint64_t hash = 0;
	if (Recovery before = totals_before(user_file, span.offset, hash, work.block, work.now);
	    before != Recovery::finished)
		return before;
	if (hash != span.totals_hash)
		return Recovery::not_this_file;
	std::uint64_t after = 0;
	if (!totals_after(user_file, span.offset + span.records * record_size, after))
		return Recovery::read_failed;
	if (after != span.after_hash)
		return Recovery::not_this_file;
	std::int64_t got = read_fields(user_file, span.offset, span.records, work.now, work.block);
	if (got < 0)
		return Recovery::read_failed;
	// The board may have shortened the file since: the records still in it.
	work.records = static_cast<std::size_t>(got);
	RecordStep step = journaled_step(span);
	for (std::size_t i = 0; i < span.records; ++i)
		work.plans[i] = step(record_of(span.entries[i]));
	for (std::size_t i = 0; i < work.records; ++i) {
		const CloseFields& journaled = span.entries[i];
		work.states[i] = total_state(total_of(journaled), total_after(journaled, work.plans[i]),
		                             total_of(work.now[i]));
		if (work.states[i] == TotalState::foreign)
			return Recovery::not_this_file;
	}
	bool ordered = trusted && order_shows(work);
	if (!decide_readings(span, ordered, work) && ordered)
		decide_readings(span, false, work);
	if (work.left.count > max_left_records)
		return Recovery::not_this_file;
	return Recovery::finished;
}

// The journal's volume and boot are those of this run, and the dead run
// saw no store or sync of the user file fail.
bool order_trusted(const FileHandle& user_file, const JournalSpan& span, const BootIdentity& now)
{
	static constexpr BootIdentity no_boot{};
	FileIdentity identity;
	return (span.flags & journal_order_unsure) == 0 && now != no_boot && same_boot(span.boot, now) &&
	       file_identity(user_file, identity) && identity.volume == span.user_file.volume;
}

// The writes of the span's records from `first` to `end`, read again just
// before them, so that a post the board counts while the rerun finishes
// the span is kept.
Recovery finish_block(const FileHandle& user_file, const JournalSpan& span, Work& work, std::size_t first,
                      std::size_t end, bool& past_end)
{
	std::span<CloseFields> fresh = std::span(work.now).subspan(first, end - first);
	std::int64_t got = read_fields(user_file, span.offset + first * record_size, end - first, fresh, work.block);
	if (got < 0)
		return Recovery::read_failed;
	for (std::size_t i = first; i < end; ++i) {
		if (i - first >= static_cast<std::size_t>(got)) {
			past_end = true;
			return Recovery::finished;
		}
		FieldWrites writes = work.plans[i];
		if (work.readings[i] == Reading::left) {
			// The board's counter stays; a total torn by the dead run's store
			// is finished, so that no total is left half written.
			if (work.states[i] != TotalState::torn)
				continue;
			writes.counter = work.now[i].counter;
			if (write_fields(user_file, span.offset + i * record_size, work.now[i], writes) == FieldWrite::failed)
				return Recovery::write_failed;
			continue;
		}
		std::uint16_t base = work.readings[i] == Reading::written ? counter_value(writes.counter)
		                                                          : counter_value(span.entries[i].counter);
		std::int32_t posts = posts_since(base, counter_value(work.now[i].counter));
		write_month_counter(counter_with_posts(counter_value(writes.counter), posts), writes.counter);
		FieldWrite written = write_fields(user_file, span.offset + i * record_size, work.now[i], writes);
		if (written == FieldWrite::failed)
			return Recovery::write_failed;
		if (written == FieldWrite::past_end) {
			past_end = true;
			return Recovery::finished;
		}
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
	return read_what_was_left(user_file, span, order_trusted(user_file, span, boot_identity()), *work);
}

Recovery finish_journaled_span(const FileHandle& user_file, const JournalSpan& span, const BootIdentity& now,
                               WalkPlace& place, LeftRecords& left)
{
	auto work = std::make_unique<Work>();
	if (Recovery judged = read_what_was_left(user_file, span, order_trusted(user_file, span, now), *work);
	    judged != Recovery::finished)
		return judged;
	left = work->left;
	bool past_end = false;
	for (std::size_t first = 0; first < work->records && !past_end; first += records_per_block) {
		std::size_t end = std::min(first + records_per_block, work->records);
		if (Recovery done = finish_block(user_file, span, *work, first, end, past_end); done != Recovery::finished)
			return done;
	}
	if (!sync_file_data(user_file))
		return Recovery::write_failed;
	// The running hash goes on over the totals as the span now holds them:
	// planned, or the board's where a record was left.
	place.totals_hash = span.totals_hash;
	for (std::size_t i = 0; i < span.records; ++i) {
		bool kept_as_found =
		    i < work->records && work->readings[i] == Reading::left && work->states[i] != TotalState::torn;
		place.totals_hash = fold_total(place.totals_hash, kept_as_found ? total_of(work->now[i])
		                                                                : total_after(span.entries[i], work->plans[i]));
	}
	place.offset = span.offset + span.records * record_size;
	place.after_hash = span.after_hash;
	place.after_known = true;
	return Recovery::finished;
}

} // namespace yrt
