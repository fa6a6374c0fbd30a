// SPDX-License-Identifier: MIT
#pragma once
// The first-of-month script's section of the report: the script yrtfirst
// runs, and the record that yrtfirst --catch-up keeps.

#include "report_facts.h"

namespace yrt {

void check_first_of_month(ReportFacts& facts);

} // namespace yrt
