// SPDX-License-Identifier: MIT
#include "standings.h"

#include "number.h"
#include "user_record.h"

#include <algorithm>

namespace yrt {

namespace {

// The entry's text up to its NUL.
std::span<const unsigned char> entry_text(const StandingsEntry& entry)
{
	auto nul = std::find(entry.text.begin(), entry.text.end(), static_cast<unsigned char>(0));
	return std::span(entry.text).first(static_cast<std::size_t>(nul - entry.text.begin()));
}

// Lays out one entry: ten blanks, the count text, blanks up to position 21
// (none when the count text is 11 characters or longer), the name, and the
// NUL. Whatever would pass position 78 is cut off, so that the entry is at
// most 79 characters and its NUL always fits the slot.
void make_entry(StandingsEntry& entry, std::span<const unsigned char> count_text,
                std::span<const unsigned char> name)
{
	entry.text.fill(0);
	std::size_t at = 0;
	auto put = [&](std::span<const unsigned char> part) {
		std::size_t n = std::min(part.size(), entry_max_length - at);
		std::copy_n(part.begin(), n, entry.text.begin() + static_cast<std::ptrdiff_t>(at));
		at += n;
	};
	static constexpr std::array<unsigned char, entry_name_column> blanks = [] {
		std::array<unsigned char, entry_name_column> b{};
		b.fill(' ');
		return b;
	}();
	put(std::span(blanks).first(entry_count_column));
	put(count_text);
	if (at < entry_name_column)
		put(std::span(blanks).first(entry_name_column - at));
	put(name);
}

// The all-time count text: the stored-total text up to its first 0xB0.
std::span<const unsigned char> all_time_count_text(std::span<const unsigned char> total_text)
{
	auto fill = std::find(total_text.begin(), total_text.end(), stored_total_fill);
	return total_text.first(static_cast<std::size_t>(fill - total_text.begin()));
}

// The stored-total text positions of a record, from offset 216 to the
// record's end. The all-time scan reads both its numbers from them in place:
// the number reader stops at the first byte that is no white space, sign or
// digit, and the NUL that ends the text and the 0xB0 that ends the count text
// are such bytes, so neither has to be found first, and nothing else is read
// from a record whose entry gets no slot.
std::span<const unsigned char> total_positions(const UserRecord& record)
{
	return std::span(record.bytes).subspan(stored_total_text_offset);
}

// The value of the entry for the count text in these positions: entry_value
// reads the entry's first 20 characters, the ten blanks, which the number
// reader skips, and the first ten characters of the count text, followed by a
// blank when the count text is shorter.
std::int32_t all_time_value(std::span<const unsigned char> total_positions)
{
	return read_i32(total_positions.first(entry_value_width - entry_count_column));
}

// The slot of the smallest value among the ten filled slots, remembered
// between records so that a record whose entry gets no slot costs one
// comparison, and the slots are read again only after one of them changed.
struct SmallestEntry {
	std::size_t slot = 0;
	std::int32_t value = 0;
};

SmallestEntry smallest_entry(const Standings& standings)
{
	SmallestEntry smallest{0, entry_value(standings.slots[0])};
	for (std::size_t i = 1; i < standings.slots.size(); ++i) {
		std::int32_t v = entry_value(standings.slots[i]);
		if (v < smallest.value)
			smallest = {i, v};
	}
	return smallest;
}

// Counts one more entry of `value`; when it gets a slot (see standings_add),
// `lay_out` writes its text there. Only then are its count text and name
// taken from the record.
void add_entry(Standings& standings, SmallestEntry& smallest, std::int32_t value, auto lay_out)
{
	std::size_t slot = placed_entries(standings);
	++standings.count;
	if (slot == standings_slots) {
		if (value <= smallest.value)
			return;
		slot = smallest.slot;
	}
	lay_out(standings.slots[slot]);
	if (placed_entries(standings) == standings_slots)
		smallest = smallest_entry(standings);
}

// The table of one threshold at which a scan can end, filled as the scan
// goes: every scan fills the table of its starting threshold and the one of
// its raised threshold from the same records.
struct ThresholdTable {
	Standings standings;
	SmallestEntry smallest;

	explicit ThresholdTable(std::uint16_t threshold) { standings.threshold = threshold; }
	void add(std::int32_t value, auto lay_out) { add_entry(standings, smallest, value, lay_out); }
};

// Ends a scan: a table that holds more than `max_entries` at the starting
// threshold overflowed, and the scan ends with the table of the raised one.
// That table holds at most `max_entries` too: once it is full again, each
// further qualifying user still counts in its total and takes a slot only
// from a smaller value, so its ten slots hold the largest values of all
// qualifying users and it ends with `max_entries` entries. (Starting that
// table over at the same threshold would fill it the same way and never end.)
void end_scan(const ThresholdTable& start, const ThresholdTable& raised, std::size_t max_entries,
              Standings& standings)
{
	standings = start.standings.count > max_entries ? raised.standings : start.standings;
	standings.count = std::min(standings.count, max_entries);
}

// The month counter written as the monthly count text, unsigned decimal.
struct CounterText {
	std::array<unsigned char, 10> digits{};
	std::size_t length = 0;
	std::span<const unsigned char> view() const { return std::span(digits).first(length); }
};

CounterText counter_text(std::uint16_t counter)
{
	CounterText text;
	text.length = write_decimal(counter, text.digits);
	return text;
}

} // namespace

std::uint16_t tested_value(std::span<const unsigned char> total_text)
{
	return read_u16(total_text.first(std::min(total_text.size(), tested_value_width)));
}

std::size_t placed_entries(const Standings& standings)
{
	return std::min(standings.count, standings_slots);
}

void standings_clear(Standings& standings)
{
	for (StandingsEntry& slot : standings.slots)
		slot.text.fill(0);
	standings.count = 0;
	standings.total = 0;
}

void standings_add(Standings& standings, std::span<const unsigned char> count_text,
                   std::span<const unsigned char> name)
{
	StandingsEntry entry;
	make_entry(entry, count_text, name);
	SmallestEntry smallest;
	if (placed_entries(standings) == standings_slots)
		smallest = smallest_entry(standings);
	add_entry(standings, smallest, entry_value(entry), [&](StandingsEntry& slot) { slot = entry; });
}

void standings_sort(Standings& standings)
{
	auto first = standings.slots.begin();
	std::sort(first, first + static_cast<std::ptrdiff_t>(placed_entries(standings)),
	          [](const StandingsEntry& a, const StandingsEntry& b) {
		          return entry_value(a) > entry_value(b);
	          });
}

std::int32_t entry_value(const StandingsEntry& entry)
{
	std::span<const unsigned char> text = entry_text(entry);
	return read_i32(text.first(std::min(text.size(), entry_value_width)));
}

std::span<const unsigned char> entry_name(const StandingsEntry& entry)
{
	std::span<const unsigned char> text = entry_text(entry);
	if (text.size() <= entry_name_column)
		return {};
	return text.subspan(entry_name_column);
}

// yrtall: every user who is not excluded adds the tested value to the total,
// qualifying or not; one whose tested value reaches the threshold (10) gets an
// entry. A 451st qualifying user overflows the table: it is then the table of
// the users with 100 or more, and its total, which again counts every user, is
// the same. If that table fills up too, see end_scan.
void scan_all_time(SharedUserFile& user_file, Standings& standings)
{
	ThresholdTable start(all_time_threshold);
	ThresholdTable raised(all_time_raised_threshold);
	while (const UserRecord* next = next_user_record(user_file)) {
		const UserRecord& record = *next;
		if (is_excluded(record))
			continue;
		std::span<const unsigned char> positions = total_positions(record);
		std::uint16_t tested = tested_value(positions);
		start.standings.total += tested;
		raised.standings.total += tested;
		if (tested < all_time_threshold)
			continue;
		std::int32_t value = all_time_value(positions);
		auto lay_out = [&](StandingsEntry& entry) {
			make_entry(entry, all_time_count_text(stored_total_text(record)), user_name(record));
		};
		start.add(value, lay_out);
		if (tested >= all_time_raised_threshold)
			raised.add(value, lay_out);
	}
	end_scan(start, raised, all_time_max_entries, standings);
}

// yrtmonth: every user who is not excluded qualifies at the starting
// threshold 0; a qualifying user adds the month counter to the total and gets
// an entry. A 452nd user who is not excluded overflows the table, whatever
// the counter: it is then the table of the users with 10 or more, and its
// total counts only them. If that table fills up too, see end_scan.
void scan_month(SharedUserFile& user_file, Standings& standings)
{
	ThresholdTable start(monthly_threshold);
	ThresholdTable raised(monthly_raised_threshold);
	while (const UserRecord* next = next_user_record(user_file)) {
		const UserRecord& record = *next;
		if (is_excluded(record))
			continue;
		std::uint16_t counter = month_counter(record);
		auto lay_out = [&](StandingsEntry& entry) {
			make_entry(entry, counter_text(counter).view(), user_name(record));
		};
		for (ThresholdTable* table : {&start, &raised}) {
			if (counter < table->standings.threshold)
				continue;
			table->standings.total += counter;
			table->add(counter, lay_out);
		}
	}
	end_scan(start, raised, monthly_max_entries, standings);
}

} // namespace yrt
