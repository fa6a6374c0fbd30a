// SPDX-License-Identifier: MIT
#include "dates.h"

#include "number.h"

#include <array>
#include <ctime>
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

// Builds a short text byte by byte.
template <std::size_t N>
class TextBuilder {
public:
	void add(std::string_view text)
	{
		for (char c : text)
			add(static_cast<unsigned char>(c));
	}
	void add(unsigned char c)
	{
		if (length_ < buffer_.size())
			buffer_[length_++] = c;
	}
	// Two decimal digits, a leading zero included ("%02d" of 0 to 99).
	void add_two_digits(int value)
	{
		int v = ((value % 100) + 100) % 100;
		add(static_cast<unsigned char>('0' + v / 10));
		add(static_cast<unsigned char>('0' + v % 10));
	}
	void add_decimal(std::uint32_t value)
	{
		std::array<unsigned char, 10> digits{};
		std::size_t n = write_decimal(value, digits);
		for (std::size_t i = 0; i < n; ++i)
			add(digits[i]);
	}
	// "%d" of a signed value.
	void add_signed(int value)
	{
		if (value < 0) {
			add(static_cast<unsigned char>('-'));
			add_decimal(0u - static_cast<std::uint32_t>(value));
		} else {
			add_decimal(static_cast<std::uint32_t>(value));
		}
	}
	FixedText<N> text() const
	{
		FixedText<N> out;
		out.assign(std::span<const unsigned char>(buffer_.data(), length_));
		return out;
	}

private:
	std::array<unsigned char, N> buffer_{};
	std::size_t length_ = 0;
};

} // namespace

CalendarDate local_today()
{
	std::time_t now = std::time(nullptr);
	const std::tm* local = std::localtime(&now);
	if (!local)
		return {};
	return CalendarDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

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

FixedText<11> date_text(const CalendarDate& today)
{
	// "%b %d, %y "
	TextBuilder<11> text;
	text.add(month_name(month_abbreviations, today.month));
	text.add(' ');
	text.add_two_digits(today.day);
	text.add(", ");
	text.add_two_digits(today.year);
	text.add(' ');
	return text.text();
}

FixedText<15> month_line_text(const CalendarDate& today)
{
	// "%B, %Y"
	TextBuilder<15> text;
	text.add(month_name(month_names, today.month));
	text.add(", ");
	text.add_signed(today.year);
	return text.text();
}

FixedText<11> day_counter_text(const ReferenceDate& reference, const CalendarDate& today)
{
	const std::int32_t t =
	    day_number(static_cast<std::int16_t>(today.month), static_cast<std::int16_t>(today.day),
	               static_cast<std::int16_t>(today.year));
	const std::int32_t r = day_number(reference.month, reference.day, reference.year);
	// The differences as unsigned 32-bit numbers: "-%lu" and "%lu".
	const std::uint32_t ut = static_cast<std::uint32_t>(t);
	const std::uint32_t ur = static_cast<std::uint32_t>(r);
	TextBuilder<11> text;
	if (t > r) {
		text.add('-');
		text.add_decimal(ut - ur);
	} else if (r > t) {
		text.add_decimal(ur - ut);
	} else {
		text.add('0');
	}
	return text.text();
}

} // namespace yrt
