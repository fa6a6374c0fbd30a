// SPDX-License-Identifier: MIT
#pragma once
// The journal of a month close: a small file beside the user file that makes
// an interrupted yrtroll or yrtback safe to run again.
//
// A record takes two writes, and a run may stop between any two writes (a
// kill, a failed write). Before the writes of each block of records, also of
// a block that needs none (a rerun must go on after the last block read, and
// not close again the posts counted since in blocks already walked), the
// walk writes the journal, in one write: which step runs, where the block starts,
// the fields of its records as they are just before the writes (stores
// through a mapping count as writes here), and the identity of the user
// file. Within a record the month counter is written before the stored
// total, so a record whose stored total is the step's is wholly done. A run
// that finds a journal finishes its block by difference (see
// finish_journaled_block) and goes on after it; a run that ends normally
// puts the user file on the disk and then removes the journal.
//
// The file, named after the user file the settings path resolves to (links
// followed) with journal_suffix added, holds (numbers little-endian):
//
//   offset 0   8 bytes  journal_magic
//          8   1 byte   the step, a CloseStep
//          9   3 bytes  0
//         12   4 bytes  how many records follow, at most records_per_block
//         16   8 bytes  the user file's volume (device on POSIX)
//         24   8 bytes  the user file's index (inode on POSIX)
//         32   8 bytes  the offset in the user file of the block's first record
//         40            per record, journal_entry_size bytes: the 50 bytes from
//                       offset 215 (what the steps read as the stored total)
//                       and the 2 bytes of the month counter, as they were
//                       just before the block's writes
//   then       8 bytes  the FNV-1a 64-bit hash of every byte before it
//
// The journal is written over itself from offset 0; bytes after the hash are
// left from a longer block and mean nothing. An empty journal file is no
// journal (its first write failed).

#include "files.h"
#include "user_file.h"
#include "user_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace yrt {

inline constexpr std::string_view journal_suffix = ".yrtclose";
inline constexpr std::array<unsigned char, 8> journal_magic = {'Y', 'R', 'T', 'C', 'L', 'O', 'S', 'E'};
inline constexpr std::size_t journal_step_offset = 8;
inline constexpr std::size_t journal_count_offset = 12;
inline constexpr std::size_t journal_volume_offset = 16;
inline constexpr std::size_t journal_index_offset = 24;
inline constexpr std::size_t journal_block_offset = 32;
inline constexpr std::size_t journal_header_size = 40;
inline constexpr std::size_t journal_entry_size = stored_total_value_size + month_counter_size;
inline constexpr std::size_t journal_hash_size = 8;
inline constexpr std::size_t journal_max_size =
    journal_header_size + records_per_block * journal_entry_size + journal_hash_size;

enum class CloseStep : unsigned char { roll_over = 1, roll_back = 2 };

// The fields of one record as the step read them.
struct JournalEntry {
	std::array<unsigned char, stored_total_value_size> total{};
	std::array<unsigned char, month_counter_size> counter{};
};

// What one write of the journal says.
struct JournalBlock {
	CloseStep step = CloseStep::roll_over;
	FileIdentity user_file;
	std::uint64_t offset = 0;             // of the block's first record in the user file
	std::size_t records = 0;
	std::array<JournalEntry, records_per_block> entries{};
};

// The journal's path for the user file at `user_file_path`.
std::string journal_path(const char* user_file_path);

// The journal's bytes for `block`; returns how many of `out` they take.
std::size_t encode_journal(const JournalBlock& block, std::span<unsigned char, journal_max_size> out);

// Reads the journal's bytes back. False when they are not a whole journal
// (another file, a write that stopped part of the way).
bool decode_journal(std::span<const unsigned char> bytes, JournalBlock& block);

enum class JournalState { none, found, damaged, unreadable };

// Looks for the journal at `path`: none when no file is there or it is empty.
JournalState read_journal(const char* path, JournalBlock& block);

// The journal that one run writes.
struct CloseJournal {
	std::string path;
	FileHandle file;                      // opened, and created, at the first block
	CloseStep step = CloseStep::roll_over;
	FileIdentity user_file;
};

// Writes the journal of the block of `records` read at `offset`, in one write.
bool journal_block(CloseJournal& journal, std::uint64_t offset, std::span<const UserRecord> records);

// Finishes the block a dead run journaled, by difference. For each record the
// step is applied to the journaled fields; the stored total gets the step's
// value, and the month counter keeps what the board counted since the
// journal was written: a record whose stored total is already the step's had
// its counter written (it is written first), so its counter is left as it
// is; a record after the first one whose total is still as journaled was
// never reached, so its counter becomes the step's value plus what the board
// added (current minus journaled). For the one record the run may have died
// in, between its counter and its total (and for records whose total the
// step leaves as it is, next to it), the counter may or may not hold the
// step's value: it is taken as whichever of the two needs the fewer posts
// added since. That is exact unless the board counted, for that very user,
// at least as many posts as the step changes the counter by (the journaled
// counter for a roll-over, the stored total for a roll-back) between the
// dead run and this one.
WalkResult finish_journaled_block(const FileHandle& user_file, const JournalBlock& journal,
                                  RecordStep step);

// After the walk: closes and removes the journal and puts its directory on
// the disk, so that the removal lasts. False when that fails.
bool remove_journal(CloseJournal& journal);

} // namespace yrt
