// SPDX-License-Identifier: MIT
#include "cp437.h"

#include <array>
#include <cstdint>

namespace yrt {

namespace {

// Code page 437 from 0x80 on (below it, ASCII and its controls are their
// own code points): the accented letters, the currency signs, the shades
// (0xB0 to 0xB2), the single and double box characters, the block elements,
// the Greek letters and the mathematical signs. 0xFF is the no-break space.
constexpr std::array<char16_t, 128> code_page_437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80 Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //      ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90 É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //      ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0 á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //      ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //      ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //      ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //      ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0 α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //      Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //      ° ∙ · √ ⁿ ² ■ nbsp
};

constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;

bool is_control(unsigned char byte)
{
	return byte < 0x20 || byte == 0x7F;
}

void append_utf8(std::string& out, char32_t code_point)
{
	auto put = [&](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
	std::uint32_t c = code_point;
	if (c < 0x80) {
		put(c);
	} else if (c < 0x800) {
		put(0xC0 | (c >> 6));
		put(0x80 | (c & 0x3F));
	} else {
		// The code page holds nothing beyond the Basic Multilingual Plane.
		put(0xE0 | (c >> 12));
		put(0x80 | ((c >> 6) & 0x3F));
		put(0x80 | (c & 0x3F));
	}
}

void append_escaped(std::string& out, unsigned char byte)
{
	switch (byte) {
	case '\t': out += "\\t"; return;
	case '\n': out += "\\n"; return;
	case '\r': out += "\\r"; return;
	default: break;
	}
	constexpr char hex[] = "0123456789abcdef";
	out += "\\x";
	out.push_back(hex[byte >> 4]);
	out.push_back(hex[byte & 0x0F]);
}

void append_byte(std::string& out, unsigned char byte)
{
	if (is_control(byte))
		append_escaped(out, byte);
	else
		append_utf8(out, cp437_code_point(byte));
}

} // namespace

char32_t cp437_code_point(unsigned char byte)
{
	return byte < 0x80 ? byte : code_page_437_high[byte - 0x80];
}

void append_cp437(std::string& out, std::span<const unsigned char> text)
{
	for (unsigned char byte : text)
		append_byte(out, byte);
}

void append_cp437_unescaped(std::string& out, std::span<const unsigned char> text)
{
	for (unsigned char byte : text)
		append_utf8(out, cp437_code_point(byte));
}

void append_cp437_screen(std::string& out, std::span<const unsigned char> screen)
{
	for (std::size_t i = 0; i < screen.size(); ++i) {
		if (screen[i] == cr && i + 1 < screen.size() && screen[i + 1] == lf) {
			out.push_back('\n');
			++i;
			continue;
		}
		append_byte(out, screen[i]);
	}
}

std::string quoted_message(std::span<const unsigned char> text)
{
	std::string out = "\"";
	append_cp437(out, text);
	out += '"';
	return out;
}

std::string quoted_message(std::string_view text)
{
	return quoted_message(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

} // namespace yrt
