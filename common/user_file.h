// SPDX-License-Identifier: MIT
#pragma once
// The two walks over the user file: the read-only scan of the bulletin
// programs and the update walk of the maintenance programs. Both see only
// whole records: a trailing partial record is never used and never written.

#include "files.h"
#include "locks.h"
#include "mapping.h"
#include "user_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace yrt {

// Records are read in blocks of this many (about 254 KiB, which still fits
// the processor's second-level cache); nothing else grows with the file.
inline constexpr std::size_t records_per_block = 256;

static_assert(sizeof(UserRecord) == record_size, "a block of records is the file's bytes");

// The user file opened for the scan, with the block being handed out.
struct SharedUserFile {
	FileHandle file;
	std::uint64_t next_offset = 0;                           // of the next block to read
	std::array<UserRecord, records_per_block> block{};
	std::size_t block_records = 0;                           // whole records in the block
	std::size_t block_next = 0;                              // next record to hand out
	bool at_end = false;                                     // a short read was seen
	bool read_failed = false;                                // the scan ended on a read error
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

// What a maintenance program writes into one record: the first total_length
// bytes of the stored total (from offset 215) and the month counter. Nothing
// else of the record is ever written.
struct FieldWrites {
	std::array<unsigned char, stored_total_size> total{};
	std::size_t total_length = 0;
	std::array<unsigned char, month_counter_size> counter{};
};

using RecordStep = FieldWrites (*)(const UserRecord& record);

// Opens the existing user file for reading and writing; it is never created,
// truncated or lengthened. Returns an unopened handle on failure.
FileHandle open_user_file_update(const char* path);

enum class WalkResult { done, read_failed, write_failed };

struct CloseJournal;

// Writes `writes` into the record at `position` of the user file, whose bytes
// were `record` when read: each field only when it doesn't already hold the
// bytes to be written, the month counter before the stored total (so that a
// record whose stored total is written is wholly written). The board may
// shorten the file meanwhile, and a write past its end would lengthen it: the
// length is taken anew first, and a record no longer inside it is left alone
// (`past_end`).
enum class FieldWrite { written, past_end, failed };
FieldWrite write_fields(const FileHandle& user_file, std::uint64_t position, const UserRecord& record,
                        const FieldWrites& writes);

// Where a walk ends after the writes of a record or a block: nowhere yet
// (written), as at the end of the file (past_end), or with a failed write.
std::optional<WalkResult> walk_end(FieldWrite outcome);

// Walks every whole record from offset `from` (a record's start) in file
// order, a block at a time: hands each record to `step` and puts the step's
// two fields in place, as write_fields does. Where stores_through_mapping
// allows, the fields of the block's records that change are stored through
// a mapping of their span, each record's fields made from its bytes at the
// moment of its store; elsewhere they are written, made from the block as
// read. Before the block's writes or stores its fields as they are then are
// written into `journal`, unless it is null (a walk in a test or the fuzzer).
// The board may be writing the other bytes of a record meanwhile, so they
// are never written, not even with the values that were read. A read error
// stops the walk: the records after it are there, and a rerun closes them.
WalkResult update_walk(const FileHandle& user_file, RecordStep step, CloseJournal* journal = nullptr,
                       std::uint64_t from = 0);

} // namespace yrt
