// SPDX-License-Identifier: MIT
#pragma once
// yrtcheck's report as the sysop reads it, written from the report's facts
// alone: one section after another, each finding on a line of its own. The
// words of every warning and note are written here once: the JSON report
// takes them, in the same order, from text_report's findings. A new warning
// is a fact that its section fills and one line here that words it.

#include "report_facts.h"

#include <string>
#include <string_view>
#include <vector>

namespace yrt {

enum class FindingKind { warning, note };

// A warning or a note of the report. The id names the kind of finding for
// scripts and never changes; the text is the report's line.
struct Finding {
	FindingKind kind = FindingKind::warning;
	std::string_view id;
	std::string text;
};

struct TextReport {
	std::string text;   // UTF-8, one line per finding
	std::vector<Finding> findings;   // in the order the text tells them
};

TextReport text_report(const ReportFacts& facts);

// The report's words for why the settings file or the user file can't be
// read, and for what a bulletin program finds at its bulletin's place; the
// JSON report gives them too.
std::string settings_why_not(const ReportFacts& facts);
std::string user_file_why_not(const UserFileFacts& user_file);
std::string bulletin_why(const BulletinFacts& bulletin);

} // namespace yrt
