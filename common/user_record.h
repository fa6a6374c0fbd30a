// SPDX-License-Identifier: MIT
#pragma once
// One record of the board's user file, as the kit sees it. The board owns the
// file and every byte of a record; the kit reads the name, the stored total,
// the status byte and the month counter, and writes only the stored total and
// the month counter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace yrt {

inline constexpr std::size_t record_size = 1016;

// The user name: from offset 1 up to the first NUL (the length byte at 0 is
// the board's and is not used).
inline constexpr std::size_t name_offset = 1;

// The stored total: a length position at 215 and 40 text positions 216-255.
// After a roll-over the length position holds a blank, the text positions the
// digits of the total and then the fill byte 0xB0 (CP437 light shade); after
// a roll-back the length position holds 0x00 and the text positions are kept.
inline constexpr std::size_t stored_total_offset = 215;
inline constexpr std::size_t stored_total_text_offset = 216;
inline constexpr std::size_t stored_total_size = 41;          // offsets 215-255
inline constexpr std::size_t stored_total_value_size = 50;    // offsets 215-264 are read as the value
inline constexpr unsigned char stored_total_fill = 0xB0;
inline constexpr unsigned char stored_total_rolled = 0x20;
inline constexpr unsigned char stored_total_emptied = 0x00;

// Status byte: bit 3 excludes the user from both bulletins.
inline constexpr std::size_t status_offset = 435;
inline constexpr unsigned char excluded_flag = 0x08;

// The month counter, unsigned 16-bit, low byte first, kept by the board.
inline constexpr std::size_t month_counter_offset = 448;
inline constexpr std::size_t month_counter_size = 2;

struct UserRecord {
	std::array<unsigned char, record_size> bytes{};
};

// The name up to its first NUL; a name with no NUL ends at the record's end.
std::span<const unsigned char> user_name(const UserRecord& record);

bool is_excluded(const UserRecord& record);

std::uint16_t month_counter(const UserRecord& record);

// The stored-total text as the all-time bulletin reads it: from offset 216 up
// to the first NUL, or to the record's end; the length position is ignored,
// so an emptied total still shows the digits the last roll-over wrote.
std::span<const unsigned char> stored_total_text(const UserRecord& record);

// The stored total as a number: the 50 bytes at offsets 215-264 read as a
// decimal text, modulo 65536. The blank of a rolled-over total is skipped, the
// 0x00 of an emptied one reads 0, and so does any real length byte.
std::uint16_t stored_total_value(std::span<const unsigned char, stored_total_value_size> field);
std::uint16_t stored_total_value(const UserRecord& record);

// The writers of the two fields the kit writes, each the one place where its
// form is made. A stored-total writer writes from the start of the 41 bytes
// at offsets 215-255 and returns how many of them it wrote; the others keep
// what they held.

// The rolled-over form: a blank, the plain unsigned digits of `total`, and
// 0xB0 up to offset 255 (all 41 bytes).
std::size_t write_rolled_total(std::uint16_t total, std::span<unsigned char, stored_total_size> field);

// The emptied form: 0x00 in the length position, the text positions kept
// (one byte).
std::size_t write_emptied_total(std::span<unsigned char, stored_total_size> field);

// The month counter, low byte first.
void write_month_counter(std::uint16_t counter, std::span<unsigned char, month_counter_size> field);

// Where the two fields stand in a record, for the writers above.
std::span<unsigned char, stored_total_size> stored_total_field(UserRecord& record);
std::span<unsigned char, month_counter_size> month_counter_field(UserRecord& record);

} // namespace yrt
