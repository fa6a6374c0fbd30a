// SPDX-License-Identifier: MIT
#include "number.h"

#include <array>

namespace yrt {

namespace {

// Converts between decimal text and 32-bit integers in unsigned arithmetic, so overflow wraps
// instead of being undefined; the signed writer passes its magnitude to the unsigned one.
bool is_space(unsigned char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

} // namespace

std::uint32_t read_number(std::span<const unsigned char> text)
{
	std::size_t i = 0;
	while (i < text.size() && is_space(text[i]))
		++i;
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
		negative = text[i] == '-';
		++i;
	}
	std::uint32_t value = 0;
	for (; i < text.size() && is_digit(text[i]); ++i)
		value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
	// "-1" gives 4294967295, which the signed 32-bit reader casts back to -1.
	return negative ? 0u - value : value;
}

std::size_t write_decimal(std::uint32_t value, std::span<unsigned char, 10> out)
{
	std::array<unsigned char, 10> reversed{};
	std::size_t n = 0;
	// Digits come out lowest first, 120 as 0, 2, 1, hence the reversal; testing last lets 0 still
	// yield one digit.
	do {
		reversed[n++] = static_cast<unsigned char>('0' + value % 10u);
		value /= 10u;
	} while (value != 0);
	for (std::size_t i = 0; i < n; ++i)
		out[i] = reversed[n - 1 - i];
	return n;
}

std::size_t write_signed_decimal(std::int32_t value, std::span<unsigned char, 11> out)
{
	std::uint32_t magnitude = static_cast<std::uint32_t>(value);
	if (value >= 0)
		return write_decimal(magnitude, out.first<10>());
	out[0] = '-';
	// Unsigned negation also covers -2147483648, whose magnitude no int32_t holds.
	return 1 + write_decimal(0u - magnitude, out.last<10>());
}

} // namespace yrt
