// SPDX-License-Identifier: MIT
#include "first_of_month.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace yrt {

int local_day_of_month()
{
	std::time_t now = std::time(nullptr);
	const std::tm* local = std::localtime(&now);
	return local ? local->tm_mday : 0;
}

DayText day_text(int day_of_month)
{
	std::tm date{};
	date.tm_mday = day_of_month;
	DayText day;
	day.length = std::strftime(day.chars.data(), day.chars.size(), "%d", &date);
	return day;
}

bool is_first_of_month(const DayText& day)
{
	return day.text().find("01") != std::string_view::npos;
}

CommandLine command_line()
{
	CommandLine line;
	int length = std::snprintf(line.chars.data(), line.chars.size(), command_line_format,
	                           batch_file_name);
	line.length = length > 0 ? std::min(static_cast<std::size_t>(length), command_line_size) : 0;
	return line;
}

} // namespace yrt
