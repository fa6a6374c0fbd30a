// SPDX-License-Identifier: MIT
#pragma once
// The first-of-month job as yrtfirst runs it: at once, or caught up on the
// first run of a month with --catch-up. Each returns yrtfirst's exit status;
// yrtfirst's own messages go to standard error, one line each.

#include "first_of_month.h"

namespace yrt {

// Runs the first-of-month script for the month that starts `today` and
// ends with its exit status. 1, with a message, when there is no script, no
// interpreter can be started, or a run as root refuses the script or its
// directory.
int run_job(const LocalDate& today);

// --catch-up: runs the job when this month's has not been started yet (on
// another day than the 1st only when an earlier month's is recorded),
// recording the month in yrt_1st.done as started before the run and as done
// after a run that ended with status 0. One run at a time holds the record.
int catch_up(const LocalDate& today);

// --catch-up --mark-done: records the unfinished month, or else this month,
// as done, and runs nothing; says on standard error which month it recorded
// and what the next --catch-up run does.
int mark_done(const LocalDate& today);

} // namespace yrt
