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
// - Killed in the boot the journal names, the dead run stored the span's
//   records in file order, each counter before its total, and whatever it
//   stored is in the file. A record before one whose total was stored had
//   its counter written; a record after the first whose total was not
//   stored was never reached.
// - After a power cut or a crash of the system (another boot), any of the
//   span's sectors may have reached the disk and any not: no order holds
//   inside the span.
//
// Where that doesn't decide it (the one record the run stopped in, records
// whose total the step keeps beside it, every record of the span after a
// power cut), the counter is taken as whichever reading needs the fewer
// posts counted since the span was journaled. That is exact unless the
// board counted, for that very user, at least as many posts as the step
// changes the counter by (the journaled counter for a roll-over, the stored
// total for a roll-back) between the dead run and this one. Either way the
// record's counter becomes the step's value plus those posts, kept at 65535.
//
// The totals of the records before the span are the close's own bytes, as
// the board never writes them: their running hash must be the journaled
// one, or the file is not the one the close was working on (a backup put
// back, say), and nothing is written.

#include "close_journal.h"
#include "month_close.h"
#include "files.h"
#include "update_walk.h"

#include <cstdint>

namespace yrt {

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
// disk. `place` is where the walk goes on.
Recovery finish_journaled_span(const FileHandle& user_file, const JournalSpan& span, const BootIdentity& now,
                               WalkPlace& place);

// Whether `span` can be finished in `user_file` (finished), without
// writing anything: what finish_journaled_span would find.
Recovery verify_journaled_span(const FileHandle& user_file, const JournalSpan& span);

} // namespace yrt
