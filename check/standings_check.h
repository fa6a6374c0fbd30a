// SPDX-License-Identifier: MIT
#pragma once
// The standings' section of the report, and the preview of both screens
// written from them.

#include "board.h"
#include "report_facts.h"

namespace yrt {

// Both tables as the bulletin programs would make them now, from one shared
// open of the user file.
void check_standings(ReportFacts& facts, Board& board);

// Each bulletin program's screen as it would write it now; a program that
// would stop writes none.
void check_previews(ReportFacts& facts, const Board& board);

} // namespace yrt
