// SPDX-License-Identifier: MIT
#pragma once
// yrtcheck's report: what each program of the kit will do with the settings
// file and the user file in the current directory, found with the programs'
// own code. Nothing is created, truncated or written: the settings file is
// read, the user file is opened read-only and shared as the bulletin
// programs open it, and the bulletin files' places are only looked at.

#include "report_facts.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace yrt {

struct CheckOptions {
	bool preview = false;   // add both screens as the bulletin programs would write them
};

// Whether a program of the kit would run as configured, or the failure
// message it would print (the board's bytes, CP437, exactly as printed).
struct ProgramOutcome {
	std::string_view program;
	bool stops = false;
	std::string message;
	std::string remark;   // what the report adds to "runs as configured"
};

inline constexpr std::size_t kit_programs = 5;

struct CheckReport {
	std::string text;   // UTF-8, one line per finding
	int warnings = 0;
	std::array<ProgramOutcome, kit_programs> outcomes;
	ReportFacts facts;   // what the text tells, for the JSON report
};

CheckReport check_board(const CheckOptions& options);

// 0 when all five programs would run as configured, 1 when one of them
// would stop with a failure message. Warnings alone change nothing.
int check_exit_status(const CheckReport& report);

// The text of a failure message as the report shows it: converted to UTF-8,
// control bytes escaped, between double quotes.
std::string quoted_message(std::span<const unsigned char> message);

} // namespace yrt
