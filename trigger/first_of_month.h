// SPDX-License-Identifier: MIT
#pragma once
// The rules of yrtfirst: which day is the first of a month, and the command
// line that calls the sysop's first-of-month batch file. Nothing here runs
// anything, and only local_day_of_month reads the clock.

#include <array>
#include <cstddef>
#include <string_view>

namespace yrt {

// The sysop's batch file, called by name; the command interpreter finds it
// by its own rules (yrt_1st.bat or yrt_1st.cmd on Windows).
inline constexpr char batch_file_name[] = "yrt_1st";
inline constexpr char command_line_format[] = "call %s\n";
// "call yrt_1st\n": the word call, a blank, the name and one line feed.
inline constexpr std::size_t command_line_size = 13;
// "01" to "31".
inline constexpr std::size_t day_text_size = 2;

// A text of at most N characters held in place, with a NUL after it so that
// it can be handed to the C library as it stands.
template <std::size_t N>
struct ShortText {
	std::array<char, N + 1> chars{};
	std::size_t length = 0;

	std::string_view text() const { return {chars.data(), length}; }
	const char* c_str() const { return chars.data(); }
};

using DayText = ShortText<day_text_size>;
using CommandLine = ShortText<command_line_size>;

// Today's day of the month, 1 to 31, by the system clock in local time; 0
// when the clock can't be read or converted, which is no first of a month.
int local_day_of_month();

// The day of the month as strftime's "%d" writes it: two digits with a
// leading zero, "01" to "31".
DayText day_text(int day_of_month);

// The day rule: a day is the first of its month when its day text contains
// "01". Of "01" to "31" only the first day's does.
bool is_first_of_month(const DayText& day);

// "call yrt_1st\n", built from command_line_format and batch_file_name.
CommandLine command_line();

} // namespace yrt
