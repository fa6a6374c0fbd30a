// SPDX-License-Identifier: MIT
#pragma once
// The history's section of the report: the last month that yrtmonth
// --keep-month kept, the #1 that --last-winner writes from it, and where the
// next month goes.

#include "board.h"
#include "report_facts.h"

namespace yrt {

void check_history(ReportFacts& facts, const Board& board);

} // namespace yrt
