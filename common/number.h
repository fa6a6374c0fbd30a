// SPDX-License-Identifier: MIT
#pragma once
// The one number reader of the kit (the settings date, the stored total and
// the standings entries are all decimal texts read the same way) and its two
// decimal writers.

#include <cstdint>
#include <span>

namespace yrt {

// Reads the number that a text spells: leading white space (tab, LF, VT, FF,
// CR, blank) is skipped, one optional '+' or '-' is taken, then the decimal
// digits up to the first other byte. No digits read as 0. The value, negated
// after a '-', is kept modulo 2^32; each caller keeps the bits it needs.
std::uint32_t read_number(std::span<const unsigned char> text);

inline std::uint16_t read_u16(std::span<const unsigned char> text)
{
	return static_cast<std::uint16_t>(read_number(text));
}

inline std::int16_t read_i16(std::span<const unsigned char> text)
{
	return static_cast<std::int16_t>(read_number(text));
}

inline std::int32_t read_i32(std::span<const unsigned char> text)
{
	return static_cast<std::int32_t>(read_number(text));
}

// The two decimal writers: each writes the text of a value into `out` and
// returns how many bytes it wrote.

// "%u": the digits in plain decimal, no sign, no leading zeros ("0" for 0).
std::size_t write_decimal(std::uint32_t value, std::span<unsigned char, 10> out);

// "%d": the same digits of the value's magnitude, after a '-' when it is
// negative.
std::size_t write_signed_decimal(std::int32_t value, std::span<unsigned char, 11> out);

} // namespace yrt
