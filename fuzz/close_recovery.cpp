// SPDX-License-Identifier: MIT
// Fuzz target: the journal of a month close and its recovery, on any user
// file and any journal. The input's first bytes choose a journaled span (its
// step, where it starts, how many records, whether its run was of this boot
// and whether its totals hash is right) and how far a dead run had got in
// each of its records; the rest is tiled into the user file. The journal's
// bytes are read back as a rerun reads them, and also taken raw from the
// input. Whatever the journal says, the recovery and the walk after it must
// never write outside offsets 215-255 and 448-449 of a whole record, never
// change the file's length, and never crash; and a span the recovery
// finishes must hold no month counter above the planned one plus the posts
// the board added since the span was read, and no total that a roll-over
// lowered.

#include "close_journal.h"
#include "close_recovery.h"
#include "fuzz_support.h"
#include "month_close.h"
#include "update_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace {

using yrt::fuzz::require;
using Bytes = std::vector<unsigned char>;

using yrt::fuzz::counter_at;
using yrt::fuzz::record;
using yrt::fuzz::total_at;

void check_untouched(const Bytes& before, const Bytes& after)
{
	require(after.size() == before.size(), "the recovery keeps the file's length");
	std::size_t whole = before.size() / record * record;
	for (std::size_t p = 0; p < whole; p += record)
		require(yrt::fuzz::only_fields_changed(before.data() + p, after.data() + p),
		        "no byte outside the two fields changes");
	require(std::equal(before.begin() + static_cast<std::ptrdiff_t>(whole), before.end(),
	                   after.begin() + static_cast<std::ptrdiff_t>(whole)),
	        "a trailing partial record is untouched");
}

// The input's bytes one at a time, zeros once they run out.
struct Input {
	std::span<const unsigned char> bytes;
	std::size_t at = 0;
	unsigned char next() { return at < bytes.size() ? bytes[at++] : 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < 4)
		return 0;
	// Raw bytes are never taken for a version of the journal unless whole.
	auto raw = std::make_unique<yrt::JournalSpan>();
	yrt::decode_journal(std::span(data, size), *raw);

	Input choice{std::span(data, std::min<std::size_t>(size, 64))};
	unsigned char flags = choice.next();
	unsigned char start = choice.next();
	unsigned char count = choice.next();
	// Where a killed run stopped, for a rerun that trusts the order of its
	// stores: same boot (flags bit 2 clear), same volume (bit 4 clear), no
	// failed store (bit 5 clear). Elsewhere each record's stores are made
	// or not as the input says, as a power cut may leave them.
	unsigned char stop = choice.next();
	bool ordered = (flags & (4 | 16 | 32)) == 0;
	Bytes file = yrt::fuzz::tiled_file(std::span(data, size).subspan(std::min<std::size_t>(size, 64)));
	std::size_t records = file.size() / record;

	auto span = std::make_unique<yrt::JournalSpan>();
	span->sequence = 1;
	span->step = (flags & 1) ? yrt::CloseStep::roll_back : yrt::CloseStep::roll_over;
	span->offset = (records ? start % (records + 2) : start) * std::uint64_t{record};
	span->records = 1 + count % std::min<std::size_t>(300, yrt::records_per_span);
	// The posts the board counted in each record since it was read, where
	// the journaled counter is the file's (the input changes some).
	std::vector<int> posts(span->records, -1);
	yrt::RecordStep step = yrt::journaled_step(*span);
	// The fields as the dead run read them: the file's, some changed by the
	// input; and the dead run's stores, made or not, record by record.
	for (std::size_t i = 0; i < span->records; ++i) {
		std::size_t at = static_cast<std::size_t>(span->offset) + i * record;
		yrt::UserRecord read;
		if (at + record <= file.size())
			std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), record, read.bytes.begin());
		unsigned char change = choice.next();
		if (change & 0x80)
			read.bytes[yrt::month_counter_offset] ^= change;
		span->entries[i] = yrt::fields_of(read);
		if (at + record > file.size())
			continue;
		posts[i] = change & 0x80 ? -1 : 0;
		unsigned char deed = choice.next();
		if (ordered)   // every record before the stop stored, its counter first
			deed = static_cast<unsigned char>((i < stop ? 3 : i == stop ? deed & 1 : 0) | (deed & 4));
		yrt::FieldWrites planned = step(read);
		if (deed & 1)
			std::copy(planned.counter.begin(), planned.counter.end(),
			          file.begin() + static_cast<std::ptrdiff_t>(at + counter_at));
		if (deed & 2)
			std::copy_n(planned.total.begin(), planned.total_length,
			            file.begin() + static_cast<std::ptrdiff_t>(at + total_at));
		if (deed & 4) {   // the board counts a post
			std::uint16_t counter = static_cast<std::uint16_t>(file[at + counter_at] | file[at + counter_at + 1] << 8);
			++counter;
			file[at + counter_at] = static_cast<unsigned char>(counter & 0xFF);
			file[at + counter_at + 1] = static_cast<unsigned char>(counter >> 8);
			if (posts[i] >= 0)
				++posts[i];
		}
	}
	// The totals before the span as the close left them, unless the input
	// says they were not.
	span->totals_hash = yrt::totals_hash_start;
	for (std::size_t p = 0; p + record <= std::min<std::size_t>(file.size(), span->offset); p += record) {
		yrt::TotalField total;
		std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(p + total_at), total.size(), total.begin());
		span->totals_hash = yrt::fold_total(span->totals_hash, total);
	}
	if (flags & 2)
		span->totals_hash ^= flags;
	// The totals after the span as the close began: the file's, which the
	// deeds above never touch.
	span->after_hash = 0;
	for (std::size_t p = static_cast<std::size_t>(span->offset) + span->records * record; p + record <= file.size();
	     p += record) {
		yrt::TotalField total;
		std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(p + total_at), total.size(), total.begin());
		span->after_hash += yrt::total_share(p / record, total);
	}
	if (flags & 8)
		span->after_hash ^= 1;
	yrt::BootIdentity now{};
	now[0] = 1;
	span->boot = now;
	if (flags & 4)
		span->boot[1] = 1;

	// What a rerun reads back is what was written.
	auto bytes = std::make_unique<std::array<unsigned char, yrt::journal_slot_size>>();
	std::size_t written = yrt::encode_journal(*span, *bytes);
	auto back = std::make_unique<yrt::JournalSpan>();
	require(yrt::decode_journal(std::span(*bytes).first(written), *back) == (span->offset % record == 0),
	        "a written version reads back");

	const std::filesystem::path& path = yrt::fuzz::scratch_file();
	yrt::fuzz::write_whole(path, file);
	bool finished = false;
	{
		yrt::FileHandle user_file = yrt::open_user_file_update(path.c_str());
		require(user_file.is_open(), "the scratch user file opens for update");
		// The journal names this file, on its volume unless the input says
		// it was remounted, and the order is unsure where the input says.
		yrt::file_identity(user_file, span->user_file);
		if (flags & 16)
			++span->user_file.volume;
		if (flags & 32)
			span->flags |= yrt::journal_order_unsure;
		yrt::WalkPlace place;
		yrt::LeftRecords left;
		finished = yrt::finish_journaled_span(user_file, *span, now, place, left) == yrt::Recovery::finished;
		require(!finished || left.count <= yrt::max_left_records, "only a few records are left alone");
	}
	Bytes after = yrt::fuzz::read_whole(path);
	check_untouched(file, after);
	if (finished) {
		for (std::size_t i = 0; i < span->records; ++i) {
			std::size_t at = static_cast<std::size_t>(span->offset) + i * record;
			if (at + record > file.size())
				break;
			yrt::UserRecord journaled = yrt::record_of(span->entries[i]);
			yrt::FieldWrites planned = step(journaled);
			yrt::UserRecord now_record;
			std::copy_n(after.begin() + static_cast<std::ptrdiff_t>(at), record, now_record.bytes.begin());
			std::uint16_t counter = yrt::month_counter(now_record);
			if (posts[i] >= 0)
				require(counter <= std::min(yrt::counter_value(planned.counter) + posts[i], 0xFFFF),
				        "a recovered counter is at most the planned one plus the posts added");
			if (span->step == yrt::CloseStep::roll_over)
				require(yrt::stored_total_value(now_record) >= yrt::stored_total_value(journaled),
				        "no roll-over lowers a total");
		}
		// The walk after it, on the same file.
		yrt::FileHandle user_file = yrt::open_user_file_update(path.c_str());
		yrt::WalkPlace place;
		place.offset = span->offset + span->records * record;
		require(yrt::update_walk(user_file, step, nullptr, place) == yrt::WalkResult::done,
		        "the walk after the recovery ends normally");
		check_untouched(file, yrt::fuzz::read_whole(path));
	}
	return 0;
}
