// SPDX-License-Identifier: MIT
#include "standings.h"

#include "number.h"
#include "user_record.h"

#include <algorithm>
#include <cstring>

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


// The slot of the entry with the smallest value, remembered between records
// so that a full table is searched again only after one of its entries has
// been replaced.
struct SmallestEntry {
	std::size_t slot = 0;
	std::int32_t value = 0;
	bool known = false;
};

void find_smallest(const Standings& standings, SmallestEntry& smallest)
{
	smallest.slot = 0;
	smallest.value = entry_value(standings.slots[0]);
	for (std::size_t i = 1; i < standings.count; ++i) {
		std::int32_t v = entry_value(standings.slots[i]);
		if (v < smallest.value) {
			smallest.slot = i;
			smallest.value = v;
		}
	}
	smallest.known = true;
}

// A further overflow during the rescan: the threshold has been raised once
// and the table is full again. Another rescan at the same threshold would fill
// the table the same way and never end, so the scan goes on instead and keeps
// the largest values: each further qualifying user's entry takes the slot of
// the entry with the smallest value when its own value is larger, and is
// dropped otherwise (an equal value keeps the entry already there). The table
// then ends holding the highest counts of all qualifying users, so the top ten
// after the sort are the right ones. Nothing is allocated: the candidate is
// laid out in a local entry.
void keep_if_larger(Standings& standings, SmallestEntry& smallest,
                    std::span<const unsigned char> count_text, std::span<const unsigned char> name)
{
	if (standings.count == 0)
		return;
	StandingsEntry candidate;
	make_entry(candidate, count_text, name);
	if (!smallest.known)
		find_smallest(standings, smallest);
	if (entry_value(candidate) > smallest.value) {
		standings.slots[smallest.slot] = candidate;
		smallest.known = false;
	}
}

// Empties the table, raises the threshold and starts the scan again from the
// first record of the same open file.
void start_rescan(SharedUserFile& user_file, Standings& standings, std::uint16_t raised)
{
	standings_clear(standings);
	standings.threshold = raised;
	rewind_user_file(user_file);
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
	if (standings.count >= standings_slots)
		return;
	make_entry(standings.slots[standings.count], count_text, name);
	++standings.count;
}

void standings_sort(Standings& standings)
{
	auto first = standings.slots.begin();
	std::sort(first, first + static_cast<std::ptrdiff_t>(standings.count),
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
// entry. A qualifying user who finds 450 entries in the table starts the
// rescan at the threshold 100, which counts the total anew. If the rescan
// fills the table again, see keep_if_larger.
void scan_all_time(SharedUserFile& user_file, Standings& standings)
{
	standings_clear(standings);
	standings.threshold = all_time_threshold;
	bool raised = false;
	SmallestEntry smallest;
	while (const UserRecord* next = next_user_record(user_file)) {
		const UserRecord& record = *next;
		if (is_excluded(record))
			continue;
		std::span<const unsigned char> total_text = stored_total_text(record);
		std::uint16_t tested = tested_value(total_text);
		standings.total += tested;
		if (tested < standings.threshold)
			continue;
		if (standings.count >= all_time_max_entries) {
			if (!raised) {
				raised = true;
				start_rescan(user_file, standings, all_time_raised_threshold);
			} else {
				keep_if_larger(standings, smallest, all_time_count_text(total_text), user_name(record));
			}
			continue;
		}
		standings_add(standings, all_time_count_text(total_text), user_name(record));
	}
}

// yrtmonth: every user who is not excluded qualifies at the starting
// threshold 0; a qualifying user adds the month counter to the total and gets
// an entry. A user who is not excluded and finds 451 entries in the table
// starts the rescan at the threshold 10 before the counter is tested. If the
// rescan fills the table again, each further qualifying user still adds to
// the total and is kept only as keep_if_larger says.
void scan_month(SharedUserFile& user_file, Standings& standings)
{
	standings_clear(standings);
	standings.threshold = monthly_threshold;
	bool raised = false;
	SmallestEntry smallest;
	while (const UserRecord* next = next_user_record(user_file)) {
		const UserRecord& record = *next;
		if (is_excluded(record))
			continue;
		bool full = standings.count >= monthly_max_entries;
		if (full && !raised) {
			raised = true;
			start_rescan(user_file, standings, monthly_raised_threshold);
			continue;
		}
		std::uint16_t counter = month_counter(record);
		if (counter < standings.threshold)
			continue;
		standings.total += counter;
		CounterText count_text = counter_text(counter);
		if (full)
			keep_if_larger(standings, smallest, count_text.view(), user_name(record));
		else
			standings_add(standings, count_text.view(), user_name(record));
	}
}

} // namespace yrt
