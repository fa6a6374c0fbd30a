// SPDX-License-Identifier: MIT
#pragma once
// The bulletin files' section of the report, and the run as root's, which
// looks at them first.

#include "board.h"
#include "kit.h"
#include "report_facts.h"

namespace yrt {

// Whether each bulletin program could open its bulletin, and whether both
// write one file.
void check_bulletin_files(ReportFacts& facts, Board& board);

// Run as root, the programs open only files and folders that root owns and
// no one else may write. yrtcheck opens nothing for writing, so it looks at
// each file the others would open and finds which they would refuse, and
// whose it is: each such program stops with that file's open message.
// A file-size limit below the size of the month close's journal or of the
// user file: yrtroll and yrtback stop at their first write past it. After
// the month close's section, whose findings stop them first.
void check_close_size_limit(ReportFacts& facts);

void check_root_rule(ReportFacts& facts, const Board& board);

// A bulletin program stops with the message of a bulletin it can't open.
void stop_bulletin(ReportFacts& facts, KitProgram program, const BulletinPath& path);

} // namespace yrt
