// SPDX-License-Identifier: MIT
#pragma once
// The user file's section of the report, and the month close's, whose state
// lies beside it.

#include "board.h"
#include "report_facts.h"

namespace yrt {

// The user file as the four programs that open it find it: opened shared and
// read-only here, as the bulletin programs open it.
void check_user_file(ReportFacts& facts, Board& board);

// A close running now, or a journal left by one that was stopped.
void check_month_close(ReportFacts& facts, const Board& board);

} // namespace yrt
