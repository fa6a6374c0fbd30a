// SPDX-License-Identifier: MIT
#pragma once
// The two bulletin templates drawn as the board's callers see them, in UTF-8
// for the eye, and their conversion to the CP437 bytes of the file. The
// tests of the screen and of the bulletin programs build their expected
// screens from these pictures, never from the kit's own template.

#include "screen.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace yrt::test {

// The two templates as the board shows them, in UTF-8 here for the eye; the
// file holds the same lines in CP437.
inline constexpr std::array<std::string_view, 15> all_time_picture = {
    " ╔═══════════════════════════════════════════════════════════════════════════╗",
    " ║                                                                           ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║ 1) ................................   2) ................................ ║",
    " ║ 3) ................................   4) ................................ ║",
    " ║ 5) ................................   6) ................................ ║",
    " ║ 7) ................................   8) ................................ ║",
    " ║ 9) ................................  10) ................................ ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║  Total Msgs.:                            Note #1:                         ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║         Congratulations All!<G>...See the Bulletins for Awards.           ║",
    " ║      There are Now                                                        ║",
    " ║                                                Bulletin Tool by Vendraxo  ║",
    " ╚═══════════════════════════════════════════════════════════════════════════╝",
};

inline constexpr std::array<std::string_view, 15> monthly_picture = {
    " ╔═══════════════════════════════════════════════════════════════════════════╗",
    " ║                                                                           ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║ 1) ................................   2) ................................ ║",
    " ║ 3) ................................   4) ................................ ║",
    " ║ 5) ................................   6) ................................ ║",
    " ║ 7) ................................   8) ................................ ║",
    " ║ 9) ................................  10) ................................ ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║  Total Msgs.:                            Last #1:                         ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║         Win Something Extra!<G>...See the Bulletins for Awards.           ║",
    " ║      There are Now                                                        ║",
    " ║                                                Bulletin Tool by Vendraxo  ║",
    " ╚═══════════════════════════════════════════════════════════════════════════╝",
};

// A line of the pictures in CP437: ASCII stays, the box characters become
// their single bytes.
inline Bytes cp437_of(std::string_view utf8)
{
	struct Box {
		std::string_view utf8;
		unsigned char cp437;
	};
	static constexpr Box boxes[] = {{"╔", 0xC9}, {"═", 0xCD}, {"╗", 0xBB}, {"║", 0xBA},
	                                {"╠", 0xCC}, {"╣", 0xB9}, {"╚", 0xC8}, {"╝", 0xBC}};
	Bytes out;
	for (std::size_t i = 0; i < utf8.size();) {
		bool boxed = false;
		for (const Box& b : boxes) {
			if (utf8.substr(i, b.utf8.size()) == b.utf8) {
				out.push_back(b.cp437);
				i += b.utf8.size();
				boxed = true;
				break;
			}
		}
		if (!boxed)
			out.push_back(static_cast<unsigned char>(utf8[i++]));
	}
	return out;
}

// The screen a run must leave: an empty line, the template, and texts laid
// over it by hand at a box line and a column. Text that runs past its line
// goes on over the line end, as in the file; nothing passes the file's end.
class ExpectedScreen {
public:
	explicit ExpectedScreen(const std::array<std::string_view, 15>& picture)
	{
		bytes_ = {'\r', '\n'};
		for (std::string_view line : picture) {
			Bytes b = cp437_of(line);
			EXPECT_EQ(b.size(), 78u) << line;
			bytes_.insert(bytes_.end(), b.begin(), b.end());
			bytes_.push_back('\r');
			bytes_.push_back('\n');
		}
	}

	explicit ExpectedScreen(BulletinKind kind)
	    : ExpectedScreen(kind == BulletinKind::monthly ? monthly_picture : all_time_picture)
	{
	}

	ExpectedScreen& at(std::size_t line, std::size_t column, std::string_view text)
	{
		return at_offset(2 + 80 * line + column, text);
	}

	ExpectedScreen& at_offset(std::size_t offset, std::string_view text)
	{
		for (std::size_t i = 0; i < text.size() && offset + i < bytes_.size(); ++i)
			bytes_[offset + i] = static_cast<unsigned char>(text[i]);
		return *this;
	}

	const Bytes& bytes() const { return bytes_; }

private:
	Bytes bytes_;
};

} // namespace yrt::test
