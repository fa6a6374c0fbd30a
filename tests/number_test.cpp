// SPDX-License-Identifier: MIT
#include "number.h"

#include "support.h"

#include <gtest/gtest.h>

namespace yrt {
namespace {

using test::bytes_of;

// Checks decimal reading and writing against literal values. One parameterized suite feeds byte
// texts to the 32-bit reader, and a plain test covers the narrower and signed readers. Two
// table-driven tests write into a zeroed array and compare just the prefix whose length the writer
// returned.
struct NumberCase {
	const char* name;
	std::string_view text;
	std::uint32_t value;
};

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, ReadsTheDecimalTextSpelled)
{
	EXPECT_EQ(read_number(bytes_of(GetParam().text)), GetParam().value);
}

// A single sign counts only when a digit follows it directly. "\0" and "12" are separate literals
// because "\012" would be one octal escape, and the explicit length 3 keeps the bytes after the
// NUL. 4294967297 is 2^32 + 1, which leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadNumber,
    ::testing::Values(
        NumberCase{"empty", "", 0}, NumberCase{"digits", "1234", 1234},
        NumberCase{"leading_white_space", " \t\n\v\f\r42", 42},
        NumberCase{"plus", "+7", 7}, NumberCase{"minus", "-5", 0u - 5u},
        NumberCase{"stops_at_other_byte", "12x34", 12},
        NumberCase{"stops_at_fill", "1234\xB0\xB0", 1234},
        NumberCase{"sign_alone", "-", 0}, NumberCase{"two_signs", "+-3", 0},
        NumberCase{"blank_after_sign", "- 3", 0}, NumberCase{"letters", "ABCDE", 0},
        NumberCase{"nul_ends_text", std::string_view("\0" "12", 3), 0},
        NumberCase{"leading_zeros", "0007", 7},
        NumberCase{"wraps_modulo_2_32", "4294967297", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadNumber, SixteenBitViews)
{
	// Results keep the low 16 bits: 65536 leaves 0, -5 becomes 65536 - 5 = 65531, and 40000 read
	// as signed is 40000 - 65536 = -25536.
	EXPECT_EQ(read_u16(bytes_of("65536")), 0);
	EXPECT_EQ(read_u16(bytes_of("-5")), 65531);
	EXPECT_EQ(read_i16(bytes_of("40000")), -25536);
	EXPECT_EQ(read_i16(bytes_of("-1")), -1);
	EXPECT_EQ(read_i32(bytes_of("40000")), 40000);
	EXPECT_EQ(read_i32(bytes_of("-40000")), -40000);
}

TEST(WriteDecimal, PlainDigitsWithoutLeadingZeros)
{
	struct Case {
		std::uint32_t value;
		std::string_view digits;
	};
	for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{1290, "1290"}, Case{40000, "40000"},
	               Case{65535, "65535"}, Case{4294967295u, "4294967295"}}) {
		// Ten bytes hold the longest case, 4294967295.
		std::array<unsigned char, 10> out{};
		std::size_t n = write_decimal(c.value, out);
		EXPECT_EQ(test::text_of(std::span(out).first(n)), c.digits);
	}
}

TEST(WriteSignedDecimal, MinusBeforeTheDigitsOfANegativeValue)
{
	struct Case {
		std::int32_t value;
		std::string_view text;
	};
	for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{-7, "-7"}, Case{65535, "65535"},
	               Case{-32768, "-32768"}, Case{2147483647, "2147483647"},
	               Case{-2147483647 - 1, "-2147483648"}}) {
		// One byte more than the unsigned test needs, for the minus before ten digits.
		std::array<unsigned char, 11> out{};
		std::size_t n = write_signed_decimal(c.value, out);
		EXPECT_EQ(test::text_of(std::span(out).first(n)), c.text);
	}
}

} // namespace
} // namespace yrt
