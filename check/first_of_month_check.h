// SPDX-License-Identifier: MIT
#pragma once
// The first-of-month script's section of the report: the script yrtfirst
// runs, and the record that yrtfirst --catch-up keeps.

#include "report_facts.h"

#include <string>

namespace yrt {

void check_first_of_month(ReportFacts& facts);

// The folder of the example scripts of the kit that runs this report (see
// FirstOfMonthFacts::examples_folder).
std::string examples_folder();

} // namespace yrt
