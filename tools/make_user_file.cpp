// SPDX-License-Identifier: MIT
// make_user_file: turns a readable listing of users into a user file of the
// board's 1016-byte records, so that the kit can be tried without a board.
//
//   make_user_file LISTING USER_FILE
//
// The listing has one user a line, four fields separated by '|':
//
//   name | stored total | month counter | excluded
//
// The name is kept as written (blanks around the fields are dropped); the
// stored total is the digits of an accumulated total, as a month close leaves
// it, or empty for a user whose months were never closed; the month counter
// is 0 to 65535; excluded is "yes" or "no". Empty lines and lines starting
// with '#' are skipped. Every byte of a record that the kit doesn't use is 0.

#include "failure.h"
#include "user_record.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using namespace yrt;

// The longest name a standings entry shows whole.
constexpr std::size_t name_max = 58;
constexpr std::size_t field_count = 4;

std::string_view trimmed(std::string_view text)
{
	std::size_t first = text.find_first_not_of(" \t\r");
	if (first == std::string_view::npos)
		return {};
	std::size_t last = text.find_last_not_of(" \t\r");
	return text.substr(first, last - first + 1);
}

// A decimal number of 0 to `max`, digits only.
bool parse_number(std::string_view text, unsigned long max, unsigned long& value)
{
	if (text.empty() || text.size() > 10)
		return false;
	value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + static_cast<unsigned long>(c - '0');
	}
	return value <= max;
}

// Builds the record of one listing line; false when the line is malformed.
bool make_record(std::string_view line, UserRecord& record)
{
	std::array<std::string_view, field_count> fields;
	std::size_t n = 0;
	for (std::size_t start = 0;;) {
		std::size_t bar = line.find('|', start);
		if (n == field_count)
			return false;
		fields[n++] = trimmed(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
		if (bar == std::string_view::npos)
			break;
		start = bar + 1;
	}
	if (n != field_count)
		return false;
	auto [name, total, counter, excluded] = fields;

	record = UserRecord{};
	if (name.empty() || name.size() > name_max)
		return false;
	record.bytes[0] = static_cast<unsigned char>(name.size());
	for (std::size_t i = 0; i < name.size(); ++i)
		record.bytes[name_offset + i] = static_cast<unsigned char>(name[i]);

	if (!total.empty()) {
		unsigned long value = 0;
		if (!parse_number(total, 0xFFFF, value))
			return false;
		write_rolled_total(static_cast<std::uint16_t>(value), stored_total_field(record));
	}

	unsigned long month = 0;
	if (!parse_number(counter, 0xFFFF, month))
		return false;
	write_month_counter(static_cast<std::uint16_t>(month), month_counter_field(record));

	if (excluded == "yes")
		record.bytes[status_offset] = excluded_flag;
	else if (excluded != "no")
		return false;
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return fail({"usage: make_user_file LISTING USER_FILE\n"});
	std::ifstream listing(argv[1]);
	if (!listing)
		return fail({"Can't open ", argv[1], "\n"});
	std::ofstream user_file(argv[2], std::ios::binary | std::ios::trunc);
	if (!user_file)
		return fail({"Can't open ", argv[2], "\n"});

	std::string line;
	UserRecord record;
	for (int number = 1; std::getline(listing, line); ++number) {
		std::string_view text = trimmed(line);
		if (text.empty() || text.front() == '#')
			continue;
		if (!make_record(text, record))
			return fail({argv[1], ":", std::to_string(number), ": not name | total | counter | yes/no\n"});
		user_file.write(reinterpret_cast<const char*>(record.bytes.data()),
		                static_cast<std::streamsize>(record.bytes.size()));
	}
	user_file.close();
	if (!user_file)
		return fail({"Can't write ", argv[2], "\n"});
	return exit_success;
}
