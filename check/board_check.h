// SPDX-License-Identifier: MIT
#pragma once
// yrtcheck's report: what each program of the kit will do with the settings
// file and the user file in the current directory, found with the programs'
// own code. Nothing is created, truncated or written: the settings file is
// read, the user file is opened read-only and shared as the bulletin
// programs open it, and the bulletin files' places are only looked at.
// check_board finds the facts; text_report and json_report print them.

#include "report_facts.h"

namespace yrt {

struct CheckOptions {
	bool preview = false;   // add both screens as the bulletin programs would write them
	bool directory_named = false;   // the board's directory was named (-C)
};

ReportFacts check_board(const CheckOptions& options);

} // namespace yrt
