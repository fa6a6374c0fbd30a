// SPDX-License-Identifier: MIT
#include "dates.h"

#include "number.h"

#include <array>
#include <string_view>

namespace yrt {

namespace {

// English names whatever the locale: the texts are built here, not by strftime.
constexpr std::array<std::string_view, 12> month_abbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// What a month outside 1 to 12 shows (the clock never gives one).
constexpr std::string_view unknown_month = "???";

std::string_view month_name(const std::array<std::string_view, 12>& names, int month)
{
	if (month < 1 || month > 12)
		return unknown_month;
	return names[static_cast<std::size_t>(month - 1)];
}

// "%02d" of 0 to 99: two decimal digits, a leading zero included; other
// values keep their last two digits.
std::array<unsigned char, 2> two_digits(int value)
{
	int v = ((value % 100) + 100) % 100;
	return {static_cast<unsigned char>('0' + v / 10), static_cast<unsigned char>('0' + v % 10)};
}

} // namespace

std::int32_t day_number(std::int16_t month, std::int16_t day, std::int16_t year)
{
	// 1. The year starts in March, which puts the leap day at its end.
	const std::uint16_t a = static_cast<std::uint16_t>(month + 9);
	// 2. January and February count with the March-based year before.
	const std::uint16_t y = static_cast<std::uint16_t>(year + a / 12 + 399);
	// 3. March is 0, February 11.
	const std::uint16_t m = static_cast<std::uint16_t>(a % 12);
	// 4. A 32-bit sum of unsigned 16-bit quotients; the constant makes
	//    1 January of year 0 day 1.
	const std::uint16_t d = static_cast<std::uint16_t>(day);
	std::int32_t n = static_cast<std::int32_t>(365u * y);
	n += static_cast<std::uint16_t>(y / 4);
	n -= static_cast<std::uint16_t>(y / 100);
	n += static_cast<std::uint16_t>(y / 400);
	n += static_cast<std::uint16_t>((153 * m + 2) / 5);
	n += d;
	n -= 146037;
	return n;
}

FixedText<11> date_text(const LocalDate& today)
{
	// "%b %d, %y "
	FixedText<11> text;
	text.append(month_name(month_abbreviations, today.month));
	text.append(" ");
	text.append(two_digits(today.day));
	text.append(", ");
	text.append(two_digits(today.year));
	text.append(" ");
	return text;
}

FixedText<15> month_line_text(const LocalDate& today)
{
	// "%B, %Y"
	std::array<unsigned char, 11> year{};
	FixedText<15> text;
	text.append(month_name(month_names, today.month));
	text.append(", ");
	text.append(std::span(year).first(write_signed_decimal(today.year, year)));
	return text;
}

FixedText<11> day_counter_text(const ReferenceDate& reference, const LocalDate& today)
{
	const std::int32_t t =
	    day_number(static_cast<std::int16_t>(today.month), static_cast<std::int16_t>(today.day),
	               static_cast<std::int16_t>(today.year));
	const std::int32_t r = day_number(reference.month, reference.day, reference.year);
	// The differences as unsigned 32-bit numbers: "-%lu" once the reference
	// date has passed, "%lu" up to it ("0" on the day).
	const std::uint32_t ut = static_cast<std::uint32_t>(t);
	const std::uint32_t ur = static_cast<std::uint32_t>(r);
	std::array<unsigned char, 10> digits{};
	FixedText<11> text;
	if (t > r)
		text.append("-");
	text.append(std::span(digits).first(write_decimal(t > r ? ut - ur : ur - ut, digits)));
	return text;
}

} // namespace yrt
