// SPDX-License-Identifier: MIT
#pragma once
// The bulletin refresh's section of the report: what the kit's example
// script yrt_refresh would do if it ran now in the board's directory.

#include "report_facts.h"

namespace yrt {

// Reads the programs' outcomes: it runs after every other section.
void check_refresh(ReportFacts& facts);

} // namespace yrt
