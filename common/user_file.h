// SPDX-License-Identifier: MIT
#pragma once
// The read-only scan of the user file by the bulletin programs, which sees
// only whole records: a trailing partial record is never used. The update
// walk of the month close is maintenance/update_walk.h.

#include "files.h"
#include "user_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// Records are read in blocks of this many (about 254 KiB, which still fits
// the processor's second-level cache); nothing else grows with the file.
inline constexpr std::size_t records_per_block = 256;

static_assert(sizeof(UserRecord) == record_size, "a block of records is the file's bytes");

// The scan, and the month close's first pass, ask the system for the
// stretch of this many blocks (about 2 MiB) ahead of the block they read, a
// stretch at a time, instead of leaving the read-ahead to the system: the
// user file then stays in the page cache in small pages, which a month
// close stores into at about the cost of a rewrite. From a warm cache the
// scan reads as fast as before; from the disk, small pages may take longer
// to fill than the system's large ones, which is the price of the faster
// close.
inline constexpr std::size_t read_ahead_blocks = 8;

// How far a pass over the user file has asked the system to read ahead.
struct ReadAhead {
	std::uint64_t end = 0;
};

// Asks for the next stretch of read_ahead_blocks blocks once less than one
// stretch is left asked for beyond `offset`, where the pass reads next: one
// call of the system every stretch, and a stretch always on its way. A
// pass over a file opened with advise_own_read_ahead (files.h) reads through
// it; the scan and the month close's passes do.
void keep_reading_ahead(const FileHandle& file, ReadAhead& ahead, std::uint64_t offset);

// The user file opened for the scan, with the block being handed out.
struct SharedUserFile {
	FileHandle file;
	std::uint64_t next_offset = 0;                           // of the next block to read
	ReadAhead read_ahead;                                    // what was asked ahead
	std::array<UserRecord, records_per_block> block{};
	std::size_t block_records = 0;                           // whole records in the block
	std::size_t block_next = 0;                              // next record to hand out
	bool at_end = false;                                     // a short read was seen
	bool read_failed = false;                                // the scan ended on a read error
	int read_error = 0;                                      // the system's reason for it
};

// Opens the existing user file for reading only, shared with the board, which
// may keep it open for reading and writing. Returns false on failure.
bool open_user_file_shared(const char* path, SharedUserFile& user_file);

// The next whole record, where it stands in the block, or nullptr at the end
// of the file or on a read error, which sets read_failed: the bytes of a
// short read are never used, and a scan that ended on an error must not be
// taken for the whole file.
// The record stays valid until the next call or the rewind; a scan that reads
// each record once needs no copy of it.
const UserRecord* next_user_record(SharedUserFile& user_file);

// Reads the next whole record into `record`, as next_user_record. Returns
// false at the end of the file or on a read error.
bool read_user_record(SharedUserFile& user_file, UserRecord& record);

// Starts the scan again from the first record of the same open file.
void rewind_user_file(SharedUserFile& user_file);

// Both sides of the user file's lock wait this long for the other: a
// bulletin run for a month close to end, a month close for bulletin runs.
inline constexpr int user_file_lock_wait_seconds = 60;

// The journal of a month close is named after the user file's index within
// its volume (the inode on POSIX), in the folder of the file that
// `user_file_path` resolves to (links followed), so that every name of the
// user file in that folder finds it. The volume's number is left out: a
// reboot or a remount may renumber it, and a rerun after one must find the
// journal. Its format and what a close makes of it are the month close's
// (maintenance/); the bulletin programs look for it by its name: while it
// is there, the file is half closed.
inline constexpr std::string_view journal_prefix = "yrtclose-";
// The first version of a run's journal is made under its name and this,
// and renamed into place once it is on the disk.
inline constexpr std::string_view journal_new_suffix = ".new";
// The journal of release 1.1: the resolved user file's path and this.
inline constexpr std::string_view legacy_journal_suffix = ".yrtclose";

std::string journal_folder(const char* user_file_path);
// The path of `name` in the journal folder `folder`.
std::string journal_in_folder(std::string_view folder, std::string_view name);
// The journal's path: "yrtclose-" and the index in hex.
std::string journal_path(std::string_view folder, const FileIdentity& identity);
// The name the first version of the journal at `journal_path` is made under.
std::string journal_new_path(std::string_view journal_path);
std::string legacy_journal_path(const char* user_file_path);

// The journals' names a folder may hold: this release's, "yrtclose-" and
// the index; release 1.2's, "yrtclose-", the volume's number and the index
// (all in hex); either of them with the new name's suffix.
enum class JournalName { none, this_release, release_1_2 };
struct JournalNameParts {
	JournalName kind = JournalName::none;
	std::uint64_t index = 0;   // the file's index the name carries
	bool made_new = false;     // a first version not yet renamed into place
};
JournalNameParts journal_name_parts(std::string_view name);

// The names of the "yrtclose-" files of `folder`, sorted, with this
// release's name for `identity` among them whether the folder could be
// listed or not (a folder this user may enter but not read).
std::vector<std::string> journal_names(std::string_view folder, const FileIdentity& identity);

// Which journal is left for the user file opened as `user_file`.
enum class JournalLeft { none, this_release, release_1_1, release_1_2 };

// Whether a journal of the user file opened as `user_file` is left (the
// file is half closed): release 1.1's beside it, or a name in its journal
// folder that carries its index, whatever volume number it shows. `path`
// is the journal found.
JournalLeft journal_left_of(const FileHandle& user_file, const char* user_file_path, std::string& path);
bool journal_left(const FileHandle& user_file, const char* user_file_path, std::string& path);

} // namespace yrt
