// SPDX-License-Identifier: MIT
#pragma once
// yrtcheck's report as one JSON object, for scripts, monitoring and the
// board's web page. Its fields are listed in yrtcheck(1); a field is added
// in a later version, never renamed or dropped.

#include "report_facts.h"

#include <string>

namespace yrt {

// The report of `facts` as JSON, on one line with a line end. The board's
// texts are decoded from CP437, each byte as its character; with a preview
// both bulletin screens are added the same way. The warnings and notes are
// the text report's, in its order and its words.
std::string json_report(const ReportFacts& facts);

} // namespace yrt
