// SPDX-License-Identifier: MIT
#pragma once
// The history of the closed months, "yrt_history.tsv" in the board's
// directory, and the archive of their monthly screens. The history is plain
// text, one line a month, its fields between tabs and each line ended by LF:
// the month ("2026-12"), the month's total, then the ten places, each as its
// name and its count. A place with a count of 0 (a month with fewer users
// who posted) has an empty name. The names are the board's bytes (CP437) as
// they stand, except that a control byte (a tab, a line end) is written as
// "?". The file opens with one line that names the fields.

#include "bulletin_file.h"
#include "fixed_text.h"
#include "settings.h"
#include "standings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace yrt {

inline constexpr const char* history_file_name = "yrt_history.tsv";

// A month as the history and the command line write it: "YYYY-MM".
inline constexpr std::size_t month_text_length = 7;
using MonthText = FixedText<month_text_length>;

// The month of `text`, when it is four digits, "-" and a month from 01 to 12.
std::optional<MonthText> parse_month(std::string_view text);

// The archive of a month's screen: the monthly bulletin's path (settings
// line 2) with "-YYYY-MM" put before the extension of its last part, or at
// its end when that has none: "bull/month.asc" gives "bull/month-2026-12.asc".
// Empty for an empty line 2.
inline constexpr std::size_t archive_path_max = bulletin_path_max + 1 + month_text_length;
static_assert(archive_path_max <= BulletinPath::capacity, "an archive's path fits a bulletin's");
BulletinPath archive_path(std::span<const unsigned char> bulletin_path, const MonthText& month);

// The history's first line, which names its fields, with its LF.
std::string history_header();

// The history's line of `month`, with its LF, from the sorted standings.
std::string history_line(const MonthText& month, const Standings& standings);

// The bytes of the history up to and including its last LF: a line cut short
// by a run that was stopped is no line of it.
std::span<const unsigned char> whole_lines(std::span<const unsigned char> history);

// Whether a whole line of the history is that of `month`.
bool history_has_month(std::span<const unsigned char> history, const MonthText& month);

// A month of the history as --last-winner reads it: the month and its first
// place. The name is as long as the history has it.
struct KeptMonth {
	MonthText month;
	FixedText<entry_max_length> top_name;
	std::uint32_t top_count = 0;
};

// What the last whole line of the history gives.
enum class LastMonthFound { found, none, damaged };
LastMonthFound last_kept_month(std::span<const unsigned char> history, KeptMonth& kept);

// The text settings line 4 gets from a name: its first 20 bytes, each
// control byte written as "?", so that the screen and the settings file
// get no tab, line end or other control byte from a user's name.
FixedText<last_winner_max> winner_text(std::span<const unsigned char> name);

} // namespace yrt
