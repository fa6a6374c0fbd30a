// SPDX-License-Identifier: MIT
// Fuzz target: the settings file reader on any bytes, as each of the four
// programs that read it sees the file. The input is the whole file. Every
// value is checked against the line rule, worked out here on its own: a line
// is the bytes up to and including the next LF (or to the end of the file),
// its text is the line without that LF and a CR just before it (or a CR that
// is the file's last byte), a value is
// the first bytes of its line's text up to the value's maximum, and a line
// past the end of the file gives an empty value.

#include "fuzz_support.h"
#include "settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using yrt::fuzz::require;
using yrt::Settings;
using yrt::SettingsUse;
using Bytes = std::span<const unsigned char>;

// The text of line `number` (from 1) of the file, without its line end;
// empty for a line past the end.
Bytes line_text(Bytes file, int number)
{
	std::size_t start = 0;
	for (int n = 1; n < number; ++n) {
		auto lf = std::find(file.begin() + static_cast<std::ptrdiff_t>(start), file.end(), '\n');
		if (lf == file.end())
			return {};
		start = static_cast<std::size_t>(lf - file.begin()) + 1;
	}
	Bytes rest = file.subspan(start);
	auto lf = std::find(rest.begin(), rest.end(), '\n');
	std::size_t length = static_cast<std::size_t>(lf - rest.begin());
	// Without a LF the line runs to the end of the file, so its last byte is
	// the file's: a CR there is dropped as one before a LF is.
	if (length > 0 && rest[length - 1] == '\r')
		--length;
	return rest.first(length);
}

bool same(Bytes a, Bytes b)
{
	return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The value that line `number` gives to a program, or nothing for a line the
// program ignores.
struct ValueOf {
	const Settings& s;
	SettingsUse use;
	Bytes operator()(int number) const
	{
		bool bulletin = use != SettingsUse::maintenance;
		switch (number) {
		case 1: return s.user_file_path.view();
		case 2: return bulletin ? s.bulletin_path.view() : Bytes{};
		case 3: return use == SettingsUse::monthly ? s.header_text.view() : Bytes{};
		case 4: return use == SettingsUse::monthly ? s.last_winner_text.view() : Bytes{};
		case 5: return bulletin ? s.credit_line_text.view() : Bytes{};
		case 6: return use == SettingsUse::all_time ? s.header_text.view() : Bytes{};
		case 8: return bulletin ? s.counter_text.view() : Bytes{};
		default: return {};
		}
	}
};

// The maximum of each value, as the settings file's table gives it (the
// all-time header is kept up to the right border of its screen line).
std::size_t maximum(SettingsUse use, int number)
{
	bool bulletin = use != SettingsUse::maintenance;
	switch (number) {
	case 1: return 34;
	case 2: return bulletin ? 34 : 0;
	case 3: return use == SettingsUse::monthly ? 38 : 0;
	case 4: return use == SettingsUse::monthly ? 20 : 0;
	case 5: return bulletin ? 44 : 0;
	case 6: return use == SettingsUse::all_time ? 64 : 0;
	case 8: return bulletin ? 42 : 0;
	default: return 0;
	}
}

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// The date line in its plain form MM,DD,YYYY gives its three numbers; a line
// with no comma gives 0, 0, 0.
void check_date(Bytes line, const yrt::ReferenceDate& date)
{
	Bytes read = line.first(std::min<std::size_t>(line.size(), yrt::date_line_max));
	if (std::find(read.begin(), read.end(), ',') == read.end()) {
		require(date.month == 0 && date.day == 0 && date.year == 0, "no comma gives date 0,0,0");
		return;
	}
	bool plain = read.size() >= 10 && read[2] == ',' && read[5] == ',' && is_digit(read[0]) &&
	             is_digit(read[1]) && is_digit(read[3]) && is_digit(read[4]);
	for (std::size_t i = 6; plain && i < 10; ++i)
		plain = is_digit(read[i]);
	if (!plain)
		return;
	auto number = [&](std::size_t at, std::size_t digits) {
		int n = 0;
		for (std::size_t i = at; i < at + digits; ++i)
			n = n * 10 + (read[i] - '0');
		return n;
	};
	require(date.month == number(0, 2), "month of MM,DD,YYYY");
	require(date.day == number(3, 2), "day of MM,DD,YYYY");
	require(date.year == number(6, 4), "year of MM,DD,YYYY");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const Bytes file(data, size);
	for (SettingsUse use : {SettingsUse::all_time, SettingsUse::monthly, SettingsUse::maintenance}) {
		const Settings settings = yrt::fuzz::settings_from(use, file);
		ValueOf value{settings, use};
		for (int number = 1; number <= yrt::settings_line_count; ++number) {
			std::size_t max = maximum(use, number);
			require(value(number).size() <= max, "a value stays within its maximum");
			if (max == 0)
				continue;
			Bytes text = line_text(file, number);
			require(same(value(number), text.first(std::min(text.size(), max))),
			        "a value is its line's text without the line end, cut to the maximum");
		}
		// Every path is also handed to the system as a NUL-terminated name.
		require(settings.user_file_path.c_str()[settings.user_file_path.length] == '\0',
		        "the user file path ends in NUL");
		if (use != SettingsUse::maintenance)
			check_date(line_text(file, 7), settings.reference_date);
		else
			require(settings.reference_date.month == 0 && settings.reference_date.day == 0 &&
			            settings.reference_date.year == 0,
			        "the maintenance programs read no date");
	}
	return 0;
}
