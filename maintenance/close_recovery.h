// SPDX-License-Identifier: MIT
#pragma once
// Finishing the span that a dead month close journaled.
//
// The plan of each record of the span follows from its journaled fields; a
// record's stored total on the disk is the journaled one, the planned one,
// or (a store cut short by a kill or a power cut) each byte from one of the
// two. The month counter the board keeps on counting, so whether the dead
// run wrote it is told from what it holds now:
//
// - Killed in the boot the journal names, on the volume number it names,
//   with no store or sync of the user file failed before (the journal's
//   order-unsure flag clear): the dead run stored the span's records in
//   file order, each counter before its total, and whatever it stored is in
//   the file. A record before one whose total was stored had its counter
//   written; a record after the first whose total was not stored was never
//   reached. Totals that show another order are a file that lost stores.
// - Otherwise (a power cut or a crash of the system, which ends the boot; a
//   remount; a failed store or sync; no boot identity at all; totals out of
//   order), any of the span's sectors may have reached the disk and any
//   not: no order holds inside the span.
//
// Where that doesn't decide it (the record the run stopped in, and the
// records around it whose totals the step keeps, such as totals already at
// 65535; every record of the span after a power cut), the counter is taken
// as whichever reading needs the fewer posts counted since the span was
// journaled, a reading that needs fewer than none being none. That is exact
// unless the board counted, for that very user, at least as many posts as
// the step changes the counter by (the journaled counter for a roll-over,
// the stored total for a roll-back) after the span was read: during the
// dead run and between the runs together. Either way the record's counter
// becomes the step's value plus those posts, kept at 65535. Each block of
// the span is read again just before its stores, so that posts counted
// while the rerun works are kept too.
//
// Before it writes a byte the rerun proves that the file is the one the
// close was working on: the totals before the span, which only the kit
// writes, hash as the close left them; the totals after it hash as they
// were when the close began (total_share); each total of the span is
// journaled, planned or torn between the two; and a counter below every
// reading its record allows (a backup put back: a counter the close could
// never have left) is found in at most max_left_records records. Such a
// record is taken for one the board gave a new user since: it is left as
// the board keeps it, both fields, and named on standard error. More of
// them, or any other proof that fails, and nothing is written.
#include "close_journal.h"
#include "month_close.h"
#include "files.h"
#include "update_walk.h"

#include <cstddef>
#include <cstdint>

namespace yrt {

// The records of a span that the rerun leaves as the board keeps them: how
// many, and the first one's number from 0.
struct LeftRecords {
	std::size_t count = 0;
	std::uint64_t first = 0;
};
inline constexpr std::size_t max_left_records = 4;

enum class Recovery {
	finished,        // the span is as one run leaves it; `place` is after it
	not_this_file,   // the file's totals are not what the journal says they are
	read_failed,
	write_failed,
};

// The step a span was journaled with.
RecordStep journaled_step(const JournalSpan& span);

// Finishes the journaled `span` in `user_file` with the step it was
// journaled with, in a run of boot `now`, and puts the user file on the
// disk. `place` is where the walk goes on; `left` the records left alone.
Recovery finish_journaled_span(const FileHandle& user_file, const JournalSpan& span, const BootIdentity& now,
                               WalkPlace& place, LeftRecords& left);

// Whether `span` can be finished in `user_file` (finished), without
// writing anything: what finish_journaled_span would find in this boot.
Recovery verify_journaled_span(const FileHandle& user_file, const JournalSpan& span);

} // namespace yrt
