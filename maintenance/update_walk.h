// SPDX-License-Identifier: MIT
#pragma once
// The update walk of the month close: every whole record of the user file
// in file order, a span at a time, each span's plan journaled and put on the
// disk before its first store, the span's stores put on the disk before the
// next span is journaled. A trailing partial record is never used and never
// written; nothing but the stored total and the month counter is ever
// written.

#include "files.h"
#include "mapping.h"
#include "user_file.h"
#include "user_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace yrt {

// The records of one journaled span: the walk's unit of work between two
// syncs of the user file, 16384 records (about 16 MiB). A power cut can
// leave in doubt only the records of the span being stored; a larger span
// would leave more in doubt, a smaller one would cost the close more syncs
// (two a span: at most one for every 8192 records). A test build may set
// fewer (YRT_SPAN_RECORDS), so that its boards of a few spans stay small.
#if !defined(YRT_SPAN_RECORDS)
#define YRT_SPAN_RECORDS 16384
#endif
inline constexpr std::size_t records_per_span = YRT_SPAN_RECORDS;
static_assert(records_per_span >= 1 && records_per_span <= 1u << 20, "a span is 1 to 2^20 records");

// The two fields of a record as a month close reads them: the stored total
// as its value is read (offsets 215-264) and the month counter.
struct CloseFields {
	std::array<unsigned char, stored_total_value_size> total{};
	std::array<unsigned char, month_counter_size> counter{};
};

CloseFields fields_of(const UserRecord& record);

// A record made of `fields` over zeros, as a step needs it: a step reads
// the two fields only.
UserRecord record_of(const CloseFields& fields);

// What a maintenance program writes into one record: the first total_length
// bytes of the stored total (from offset 215) and the month counter. Nothing
// else of the record is ever written.
struct FieldWrites {
	std::array<unsigned char, stored_total_size> total{};
	std::size_t total_length = 0;
	std::array<unsigned char, month_counter_size> counter{};
};

using RecordStep = FieldWrites (*)(const UserRecord& record);

// The stored total's 41 bytes (offsets 215-255) as `writes` leaves them
// over the bytes `before` holds.
using TotalField = std::array<unsigned char, stored_total_size>;
TotalField total_after(const CloseFields& before, const FieldWrites& writes);
TotalField total_of(const CloseFields& fields);

// The month counter the close writes where the board counted `posts` since
// the record was journaled: the step's counter plus those posts, kept at
// 65535 rather than wrapped. Posts are never fewer than 0.
std::uint16_t counter_with_posts(std::uint16_t planned, std::int32_t posts);

// The posts the board counted in a month counter that held `then` and now
// holds `now`, as a signed count: the board's own counter wraps past 65535
// (5 posts on 65535 make 4), so the difference is taken as a signed 16-bit
// number, and a counter found lower than it was is a count below 0, which
// no posting makes.
std::int32_t posts_since(std::uint16_t then, std::uint16_t now);

std::uint16_t counter_value(std::span<const unsigned char, month_counter_size> counter);

// A running hash of the stored totals that the close has left, record by
// record from the first: a rerun compares it with the file's totals before
// the journaled span, which only the kit writes, to tell a file put back
// from a backup from the one the close was working on.
inline constexpr std::uint64_t totals_hash_start = 0x9E3779B97F4A7C15u;
std::uint64_t fold_total(std::uint64_t hash, std::span<const unsigned char, stored_total_size> total);

// One record's share of the hash of the stored totals after a span: the
// hash of a set of records is the sum of their shares (modulo 2^64), so the
// walk takes the whole file's sum once at the close's start and subtracts
// each span's records as it reads them, and a rerun sums the records after
// the journaled span to prove them untouched. A total of zero bytes, as a
// record the board adds at the end holds, has no share.
std::uint64_t total_share(std::uint64_t record_index, std::span<const unsigned char, stored_total_size> total);

// Opens the existing user file for reading and writing; it is never created,
// truncated or lengthened. Returns an unopened handle on failure.
FileHandle open_user_file_update(const char* path);

enum class WalkResult { done, read_failed, write_failed, journal_failed };

struct CloseJournal;

// Where a walk goes on from: the first record not yet walked, the running
// hash of the totals of the records before it, and the hash of the totals
// from it to the end as they were when the close began (total_share), known
// where the walk goes on from a journaled span; a walk from the start takes
// it from the file.
struct WalkPlace {
	std::uint64_t offset = 0;
	std::uint64_t totals_hash = totals_hash_start;
	std::uint64_t after_hash = 0;
	bool after_known = false;
};

// The sum of the shares of the whole records from `offset` to the end of
// the file, a block at a time. False on a read error.
bool totals_after(const FileHandle& user_file, std::uint64_t offset, std::uint64_t& hash);

// Walks every whole record from `place` to the end of the file. For each
// span: reads it, plans each record's fields with `step` from the fields as
// read, writes the plan into `journal` and puts it on the disk (unless
// `journal` is null: a walk in a test or the fuzzer), stores the planned
// fields of each record whose fields change (the month counter before the
// stored total), and puts the user file on the disk. A count the board
// adds to a month counter after the span was read is kept in the counter:
// the counter gets the step's value plus those posts. Where
// stores_through_mapping allows, the stores go through a mapping of the
// span's changed fields; elsewhere they are written, each record's counter
// read again just before. The board may shorten the file meanwhile: a
// record no longer inside it is left alone and the walk ends there, as at
// the end of the file; a store the system can't make inside the file is a
// write failure. A read error stops the walk: the records after it are
// there, and a rerun closes them. After a failed store or sync of the user
// file the walk writes the span's journal once more with its order unsure
// (mark_order_unsure), so that no rerun trusts the order of its stores.
WalkResult update_walk(const FileHandle& user_file, RecordStep step, CloseJournal* journal,
                       WalkPlace place = {});

// Writes `writes` into the record at `position`, whose fields were `before`
// when read: each field only when it doesn't already hold the bytes to be
// written, the month counter first, and nothing when the record is no
// longer inside the file (past_end). A walk's stores also give read_failed
// where a block's records can't be read again just before its writes.
enum class FieldWrite { written, past_end, failed, read_failed };
FieldWrite write_fields(const FileHandle& user_file, std::uint64_t position, const CloseFields& before,
                        const FieldWrites& writes);

} // namespace yrt
