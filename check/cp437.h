// SPDX-License-Identifier: MIT
#pragma once
// The board's code page shown on a UTF-8 terminal. Texts from the settings
// file and the user file are CP437 bytes; the report converts them here and
// nowhere else, so the bytes themselves are never changed.

#include <span>
#include <string>
#include <string_view>

namespace yrt {

// The Unicode code point of a CP437 byte. The control bytes 0x00 to 0x1F and
// 0x7F map to the controls of the same value, as the code page's standard
// mapping has them; everything from 0x80 on is a letter, a symbol, a shade or
// a box character.
char32_t cp437_code_point(unsigned char byte);

// Appends `text` converted to UTF-8. Control bytes are escaped so that they
// can be seen and can't move the terminal's cursor: "\t", "\n", "\r" and
// "\x1b" style for the others.
void append_cp437(std::string& out, std::span<const unsigned char> text);

// Appends `text` converted to UTF-8, every byte as its code point, control
// bytes too: for a format that escapes controls itself, such as JSON.
void append_cp437_unescaped(std::string& out, std::span<const unsigned char> text);

// Appends a bulletin screen converted to UTF-8: each CR LF becomes one line
// end, every other byte is converted as append_cp437 does.
void append_cp437_screen(std::string& out, std::span<const unsigned char> screen);

// A text of the board as the report shows it, a failure message or a path:
// converted as append_cp437 does, between double quotes.
std::string quoted_message(std::span<const unsigned char> text);
std::string quoted_message(std::string_view text);

} // namespace yrt
