// SPDX-License-Identifier: MIT
#pragma once
// The settings file's section of the report, and its date line's.

#include "board.h"
#include "report_facts.h"

namespace yrt {

// Each line as the file holds it and as the programs take it, from one read
// of the file.
void check_settings(ReportFacts& facts, Board& board);

// Line 7 as the bulletin programs read it, and the day counter it gives today.
void check_date_line(ReportFacts& facts, const Board& board);

} // namespace yrt
