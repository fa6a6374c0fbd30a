// SPDX-License-Identifier: MIT
// The CP437 conversion of yrtcheck's report: bytes as the board's terminal
// shows them, in UTF-8.

#include "cp437.h"

#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace yrt {
namespace {

using test::bytes_of;

// Checks two conversions that append UTF-8 to a string: one works on bytes as the terminal draws
// them, the other on whole screen text. Printable bytes must become their CP437 characters and
// control bytes visible escapes. The screen form differs on one point: a CR LF pair becomes a
// single line feed, while a CR or LF standing alone is still escaped.
TEST(Cp437, BytesAsTheTerminalShowsThem)
{
	const std::vector<std::pair<unsigned char, std::string>> cases = {
	    {0x41, "A"},      {0x7E, "~"},    {0xB0, "░"},    {0xB1, "▒"},   {0xB2, "▓"},
	    {0xC9, "╔"},      {0xCD, "═"},    {0xBB, "╗"},    {0xBA, "║"},   {0xCC, "╠"},
	    {0xB9, "╣"},      {0xC8, "╚"},    {0xBC, "╝"},    {0x80, "Ç"},   {0x81, "ü"},
	    {0x9E, "₧"},      {0xE1, "ß"},    {0xE6, "µ"},    {0xFE, "■"},   {0xFF, "\u00A0"},
	    {0x09, "\\t"},    {0x0A, "\\n"},  {0x0D, "\\r"},  {0x1B, "\\x1b"}, {0x00, "\\x00"},
	    {0x7F, "\\x7f"},
	};
	for (const auto& [byte, expected] : cases) {
		// The cast makes a failure name the byte by its number, since an unsigned char would print
		// as a character.
		SCOPED_TRACE(static_cast<int>(byte));
		std::string out;
		append_cp437(out, std::span(&byte, 1));
		EXPECT_EQ(out, expected);
	}
}

TEST(Cp437, ScreenLineEndsBecomeLineEnds)
{
	const std::vector<std::pair<std::string, std::string>> cases = {
	    {"\r\n\xC9\xCD\xBB\r\n", "\n╔═╗\n"},
	    {"a\rb", "a\\rb"},
	    {"a\nb", "a\\nb"},
	    {"a\r", "a\\r"},
	};
	for (const auto& [screen, expected] : cases) {
		std::string out;
		append_cp437_screen(out, bytes_of(screen));
		EXPECT_EQ(out, expected);
	}
}

} // namespace
} // namespace yrt
