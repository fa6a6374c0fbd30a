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

// The scan asks the system for the stretch of this many blocks (about 2 MiB)
// ahead of the block it reads, a stretch at a time, instead of leaving the
// read-ahead to the system: the user file then stays in the page cache in
// small pages, which a month close that follows a bulletin run stores into
// at about the cost of a rewrite. From a warm cache the scan reads as fast
// as before; from the disk, small pages take longer to fill than the
// system's large ones, which is the price of the faster close.
inline constexpr std::size_t read_ahead_blocks = 8;

// The user file opened for the scan, with the block being handed out.
struct SharedUserFile {
	FileHandle file;
	std::uint64_t next_offset = 0;                           // of the next block to read
	std::uint64_t read_ahead_end = 0;                        // the end of what was asked ahead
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

// The journal of a month close is named after the user file's identity, in
// the folder of the file that `user_file_path` resolves to (links followed),
// so that every name of the user file in that folder finds it. The bulletin
// programs and yrtcheck look for it too: while it is there, the file is
// half closed.
inline constexpr std::string_view journal_prefix = "yrtclose-";
// The journal of release 1.1: the resolved user file's path and this.
inline constexpr std::string_view legacy_journal_suffix = ".yrtclose";

std::string journal_folder(const char* user_file_path);
std::string journal_path(std::string_view folder, const FileIdentity& identity);
std::string legacy_journal_path(const char* user_file_path);

// Whether a journal of the user file opened as `user_file` is left at
// `user_file_path`'s journal names (the file is half closed), in `path`.
bool journal_left(const FileHandle& user_file, const char* user_file_path, std::string& path);

// The journals in the user file's journal folder that are of no file of
// this name: left by a close of a file that was then replaced (a backup put
// back as a new file), or of a file since removed. No run finds them.
std::vector<std::string> journals_of_other_files(const FileHandle& user_file, const char* user_file_path);

} // namespace yrt
