// SPDX-License-Identifier: MIT
#include "close_journal.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace yrt {

namespace {

// Stores the number low byte first in as many bytes as the span has, so the layout doesn't depend
// on the machine: 300 in four bytes is 2C 01 00 00. Higher bits that don't fit are dropped.
void put_number(std::span<unsigned char> out, std::uint64_t value)
{
	for (unsigned char& byte : out) {
		byte = static_cast<unsigned char>(value & 0xFF);
		value >>= 8;
	}
}

// The reverse of put_number: it starts at the last, highest byte. A span of more than eight bytes
// would lose its upper ones.
std::uint64_t get_number(std::span<const unsigned char> in)
{
	std::uint64_t value = 0;
	for (std::size_t i = in.size(); i-- > 0;)
		value = (value << 8) | in[i];
	return value;
}

// The 64-bit FNV-1a hash; the multiplication wraps by design. It tells a half-written or altered
// journal from a whole one.
std::uint64_t fnv1a(std::span<const unsigned char> bytes)
{
	std::uint64_t hash = 0xcbf29ce484222325u;
	for (unsigned char byte : bytes)
		hash = (hash ^ byte) * 0x100000001b3u;
	return hash;
}

std::uint16_t counter_of(std::span<const unsigned char, month_counter_size> counter)
{
	return static_cast<std::uint16_t>(counter[0] | (counter[1] << 8));
}

} // namespace

// Links and relative parts are resolved first, so that every name of one user file leads to one
// journal. A path that can't be resolved is used as given.
std::string journal_path(const char* user_file_path)
{
	std::error_code error;
	std::filesystem::path resolved = std::filesystem::canonical(user_file_path, error);
	return (error ? std::string(user_file_path) : resolved.string()) + std::string(journal_suffix);
}

// Lays out the header, one entry per record, then the hash of all before it, and returns the
// length used. The caller keeps block.records within records_per_block, or the entries would run
// past both arrays.
std::size_t encode_journal(const JournalBlock& block, std::span<unsigned char, journal_max_size> out)
{
	// The caller's buffer may be uninitialised, and the hash covers the whole header, so the bytes
	// that no field fills must have a fixed value.
	std::fill(out.begin(), out.begin() + journal_header_size, 0);
	std::copy(journal_magic.begin(), journal_magic.end(), out.begin());
	out[journal_step_offset] = static_cast<unsigned char>(block.step);
	put_number(out.subspan(journal_count_offset, 4), block.records);
	put_number(out.subspan(journal_volume_offset, 8), block.user_file.volume);
	put_number(out.subspan(journal_index_offset, 8), block.user_file.index);
	put_number(out.subspan(journal_block_offset, 8), block.offset);
	std::size_t at = journal_header_size;
	for (std::size_t i = 0; i < block.records; ++i, at += journal_entry_size) {
		const JournalEntry& entry = block.entries[i];
		std::span<unsigned char> place = out.subspan(at, journal_entry_size);
		std::copy(entry.total.begin(), entry.total.end(), place.begin());
		std::copy(entry.counter.begin(), entry.counter.end(), place.begin() + stored_total_value_size);
	}
	put_number(out.subspan(at, journal_hash_size), fnv1a(out.first(at)));
	return at + journal_hash_size;
}

// Fills the block only once every check has passed; on false it is as it was. Bytes after the hash
// are ignored, since a short block written over a longer one can leave the old end behind it.
bool decode_journal(std::span<const unsigned char> bytes, JournalBlock& block)
{
	if (bytes.size() < journal_header_size + journal_hash_size ||
	    !std::equal(journal_magic.begin(), journal_magic.end(), bytes.begin()))
		return false;
	std::uint64_t records = get_number(bytes.subspan(journal_count_offset, 4));
	unsigned char step = bytes[journal_step_offset];
	// The count must be bounded before it is used: it sizes the spans below and indexes the
	// block's fixed array of entries.
	if (records > records_per_block ||
	    (step != static_cast<unsigned char>(CloseStep::roll_over) &&
	     step != static_cast<unsigned char>(CloseStep::roll_back)))
		return false;
	std::size_t end = journal_header_size + static_cast<std::size_t>(records) * journal_entry_size;
	if (bytes.size() < end + journal_hash_size ||
	    get_number(bytes.subspan(end, journal_hash_size)) != fnv1a(bytes.first(end)))
		return false;
	block.step = static_cast<CloseStep>(step);
	block.records = static_cast<std::size_t>(records);
	block.user_file.volume = get_number(bytes.subspan(journal_volume_offset, 8));
	block.user_file.index = get_number(bytes.subspan(journal_index_offset, 8));
	block.offset = get_number(bytes.subspan(journal_block_offset, 8));
	for (std::size_t i = 0; i < block.records; ++i) {
		auto entry = bytes.subspan(journal_header_size + i * journal_entry_size, journal_entry_size);
		std::copy_n(entry.begin(), stored_total_value_size, block.entries[i].total.begin());
		std::copy_n(entry.begin() + stored_total_value_size, month_counter_size,
		            block.entries[i].counter.begin());
	}
	return true;
}

JournalState read_journal(const char* path, JournalBlock& block)
{
	FileHandle file = open_shared_read(path);
	if (!file.is_open()) {
		// The link itself is looked at, not its target, so a dangling link counts as unreadable
		// and not as an absent journal.
		std::error_code error;
		std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
		return status.type() == std::filesystem::file_type::not_found ? JournalState::none
		                                                               : JournalState::unreadable;
	}
	// One byte more than a journal can hold tells a file too long to be one.
	std::array<unsigned char, journal_max_size + 1> bytes;
	ReadResult read = read_at(file, 0, bytes);
	if (read.failed)
		return JournalState::unreadable;
	// journal_block opens the file before it writes, so a run stopped in between leaves an empty
	// one, which holds nothing to finish.
	if (read.size == 0)
		return JournalState::none;
	return decode_journal(std::span(bytes).first(std::min(read.size, journal_max_size)), block)
	           ? JournalState::found
	           : JournalState::damaged;
}

// Takes the records as they are before the step changes them. The file is opened at the first
// block and stays open; each later block overwrites the one before from offset 0, so the journal
// describes one block at a time.
bool journal_block(CloseJournal& journal, std::uint64_t offset, std::span<const UserRecord> records)
{
	if (!journal.file.is_open()) {
		journal.file = open_for_replace(journal.path.c_str());
		if (!journal.file.is_open())
			return false;
	}
	JournalBlock block;
	block.step = journal.step;
	block.user_file = journal.user_file;
	block.offset = offset;
	block.records = records.size();
	for (std::size_t i = 0; i < records.size(); ++i) {
		const auto& bytes = records[i].bytes;
		std::copy_n(bytes.begin() + stored_total_offset, stored_total_value_size,
		            block.entries[i].total.begin());
		std::copy_n(bytes.begin() + month_counter_offset, month_counter_size,
		            block.entries[i].counter.begin());
	}
	std::array<unsigned char, journal_max_size> out;
	std::size_t size = encode_journal(block, out);
	return write_at(journal.file, 0, std::span(out).first(size));
}

namespace {

// The record as the dead run read it: the current bytes with the journaled
// fields put back.
UserRecord as_journaled(const UserRecord& current, const JournalEntry& entry)
{
	UserRecord record = current;
	std::copy(entry.total.begin(), entry.total.end(), record.bytes.begin() + stored_total_offset);
	std::copy(entry.counter.begin(), entry.counter.end(), record.bytes.begin() + month_counter_offset);
	return record;
}

// Compares only the bytes the step would write. With a total_length of 0 it is true for any
// record, so such a record gives no evidence of how far the run got.
bool total_is(const UserRecord& record, const FieldWrites& writes)
{
	return std::equal(writes.total.begin(), writes.total.begin() + static_cast<std::ptrdiff_t>(writes.total_length),
	                  record.bytes.begin() + stored_total_offset);
}

// Whether the dead run wrote a record's month counter.
enum class CounterState { written, unwritten, unknown };

} // namespace

WalkResult finish_journaled_block(const FileHandle& user_file, const JournalBlock& journal,
                                  RecordStep step)
{
	std::array<UserRecord, records_per_block> block;
	std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(block.data()),
	                               journal.records * record_size);
	ReadResult read = read_at(user_file, journal.offset, bytes);
	if (read.failed)
		return WalkResult::read_failed;
	// The board may have shortened the file since: only the records still in it.
	std::size_t records = read.size / record_size;

	std::array<FieldWrites, records_per_block> planned;
	std::size_t done_up_to = 0;                 // every record before it is wholly written
	// A total counts as evidence only where the step changes it and the file already holds the new
	// value. If all four totals of a block change and the first two are written, done_up_to is 2
	// and first_unreached is 2: the third record's counter is in doubt, the fourth's is unwritten.
	for (std::size_t i = 0; i < records; ++i) {
		UserRecord before = as_journaled(block[i], journal.entries[i]);
		planned[i] = step(before);
		if (!total_is(before, planned[i]) && total_is(block[i], planned[i]))
			done_up_to = i + 1;
	}
	// The first record after the wholly written ones whose stored total the
	// step changes: that total is not written, so the run stopped at this
	// record at the latest and never reached the records after it.
	std::size_t first_unreached = records;
	for (std::size_t i = done_up_to; i < records; ++i) {
		UserRecord before = as_journaled(block[i], journal.entries[i]);
		if (!total_is(before, planned[i])) {
			first_unreached = i;
			break;
		}
	}

	for (std::size_t i = 0; i < records; ++i) {
		std::uint16_t journaled = counter_of(journal.entries[i].counter);
		std::uint16_t stepped = counter_of(planned[i].counter);
		std::uint16_t current = month_counter(block[i]);
		CounterState state = i < done_up_to         ? CounterState::written
		                     : i > first_unreached ? CounterState::unwritten
		                                           : CounterState::unknown;
		if (state == CounterState::unknown) {
			// Whichever reading needs the fewer posts counted since.
			std::uint16_t added_if_unwritten = static_cast<std::uint16_t>(current - journaled);
			// The differences wrap at 65536, so a reading that would need a negative number of
			// posts comes out huge and loses. With 5 journaled and 0 stepped, a current 2 gives
			// 65533 against 2: written. A current 6 gives 1 against 6: unwritten, and 6 - 5 + 0
			// stores 1, which keeps the new post. A tie means the step leaves the counter alone,
			// and both readings store the same.
			std::uint16_t added_if_written = static_cast<std::uint16_t>(current - stepped);
			state = added_if_unwritten < added_if_written ? CounterState::unwritten
			                                              : CounterState::written;
		}
		FieldWrites writes = planned[i];
		std::uint16_t counter = state == CounterState::written
		                            ? current
		                            : static_cast<std::uint16_t>(current - journaled + stepped);
		write_month_counter(counter, writes.counter);
		FieldWrite written = write_fields(user_file, journal.offset + i * record_size, block[i], writes);
		// The journal isn't touched here, so after a failed write the same block can be finished
		// again from it.
		if (std::optional<WalkResult> end = walk_end(written))
			return *end;
	}
	return WalkResult::done;
}

// The handle is closed first because some platforms refuse to delete an open file. A journal that
// is already gone is no error. False can also mean that the file is removed but its directory
// couldn't be synced.
bool remove_journal(CloseJournal& journal)
{
	journal.file = FileHandle();
	std::error_code error;
	std::filesystem::remove(journal.path, error);
	if (error)
		return false;
	// A bare file name has an empty parent path, which stands for the current directory.
	std::filesystem::path directory = std::filesystem::path(journal.path).parent_path();
	return sync_directory(directory.empty() ? "." : directory.string().c_str());
}

} // namespace yrt
