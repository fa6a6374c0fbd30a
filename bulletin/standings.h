// SPDX-License-Identifier: MIT
#pragma once
// The standings: the ranked table of one bulletin run. Each qualifying user
// counts as one entry, a StandingsEntry: a text line that holds the count as
// decimal text in a leading column and the user's name behind it; the sort
// and the screen read the count back out of that text. The screen shows ten
// places, so the table keeps the text of the ten entries with the largest
// values and only counts the others.

#include "user_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace yrt {

inline constexpr std::size_t standings_slots = 10;     // one for each place of the screen
inline constexpr std::size_t entry_size = 80;          // 79 characters and a NUL
inline constexpr std::size_t entry_max_length = entry_size - 1;
inline constexpr std::size_t entry_count_column = 10;  // ten blanks before the count text
inline constexpr std::size_t entry_name_column = 21;   // with a count text of up to 11 characters
inline constexpr std::size_t entry_value_width = 20;   // the value is read from these characters

// All-time standings rank the stored totals, monthly ones the month counters.
inline constexpr std::uint16_t all_time_threshold = 10;
inline constexpr std::uint16_t all_time_raised_threshold = 100;
inline constexpr std::size_t all_time_max_entries = 450;
inline constexpr std::uint16_t monthly_threshold = 0;
inline constexpr std::uint16_t monthly_raised_threshold = 10;
inline constexpr std::size_t monthly_max_entries = 451;
// The first five characters of the stored-total text are the tested value.
inline constexpr std::size_t tested_value_width = 5;

// One line of text, NUL-terminated; an empty slot is all zero bytes.
struct StandingsEntry {
	std::array<unsigned char, entry_size> text{};
};

struct Standings {
	std::array<StandingsEntry, standings_slots> slots{};
	std::size_t count = 0;       // entries in the table; the first placed_entries slots hold the largest
	std::uint32_t total = 0;     // the message total shown as "Total Msgs."
	std::uint16_t threshold = 0; // a user qualifies with a value of at least this
};

// How many slots hold an entry: the count, at most the ten slots.
std::size_t placed_entries(const Standings& standings);

// Empties every slot and sets count and total to 0; the threshold stays.
void standings_clear(Standings& standings);

// Counts one more entry, laid out from a count text and a name, and keeps its
// text in a slot when its value is among the ten largest counted: a free slot
// while there is one, afterwards the slot of the smallest value when its own
// is larger. An equal value takes no slot from an entry already there. An
// entry that would pass 79 characters is cut to 79.
void standings_add(Standings& standings, std::span<const unsigned char> count_text,
                   std::span<const unsigned char> name);

// Sorts the entries in the slots by entry_value, largest first. Equal values
// come out in no defined order. Empty slots are not touched.
void standings_sort(Standings& standings);

// The number that the entry's first 20 characters spell, as a 32-bit value;
// an empty slot reads 0.
std::int32_t entry_value(const StandingsEntry& entry);

// The entry from position 21 to its NUL; empty for an empty slot.
std::span<const unsigned char> entry_name(const StandingsEntry& entry);

// The all-time tested value of a stored-total text: its first five
// characters read as a number, unsigned 16-bit. A user qualifies for the
// all-time table when it reaches the threshold.
std::uint16_t tested_value(std::span<const unsigned char> total_text);

// Walks the user file once, from its first record to its end, and fills the
// table, unsorted, by stored total (scan_all_time) or month counter
// (scan_month). A table that overflows at the starting threshold is emptied
// and counted again from the first record at the raised one; the scan gets
// the same table in its one pass by counting at both thresholds at once, and
// ends with the table of the raised threshold when the first overflowed.
void scan_all_time(SharedUserFile& user_file, Standings& standings);
void scan_month(SharedUserFile& user_file, Standings& standings);

} // namespace yrt
