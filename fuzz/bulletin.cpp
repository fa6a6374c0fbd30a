// SPDX-License-Identifier: MIT
// Fuzz target: the standings scan and the screen of both bulletin programs on
// any user file bytes, any settings file and any dates. The input holds, in
// order: the tiling byte of the user file, the length of the settings file
// (two bytes, low first), the two dates (year as two bytes, month, day; the
// date field's and the day counter's), the settings file, and the user file.
//
// The standings are checked against a count of the records worked out here
// on its own: the message total, how many entries the table holds, that it
// is sorted, and that its first ten entries are the ten highest counts. The
// screen is checked against its template: every byte that no field can reach
// is the template's, and every line keeps its CR LF unless a name or count
// that runs past the end of a line reaches it.

#include "fuzz_support.h"
#include "screen.h"
#include "settings.h"
#include "standings.h"
#include "user_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace {

using yrt::fuzz::require;
using Bytes = std::span<const unsigned char>;

// The record layout as the board knows it, apart from the kit's constants.
constexpr std::size_t record_size = 1016;
constexpr std::size_t total_text_at = 216;
constexpr std::size_t status_at = 435;
constexpr std::size_t counter_at = 448;

// A text that runs from `at` to the first NUL or the end of the record.
Bytes up_to_nul(Bytes record, std::size_t at)
{
	Bytes rest = record.subspan(at);
	return rest.first(static_cast<std::size_t>(std::find(rest.begin(), rest.end(), 0) - rest.begin()));
}

// What one record brings to each kind of standings.
struct Poster {
	bool excluded;
	std::uint16_t tested;       // all-time: first five characters of the stored-total text
	std::int32_t all_time;      // all-time: the value its entry shows
	std::uint16_t counter;      // monthly: the month counter, shown as it is
};

std::vector<Poster> posters_of(Bytes file)
{
	std::vector<Poster> posters;
	for (std::size_t p = 0; p + record_size <= file.size(); p += record_size) {
		Bytes record = file.subspan(p, record_size);
		Bytes text = up_to_nul(record, total_text_at);
		Bytes count_text = text.first(
		    static_cast<std::size_t>(std::find(text.begin(), text.end(), 0xB0) - text.begin()));
		posters.push_back({
		    (record[status_at] & 0x08) != 0,
		    static_cast<std::uint16_t>(yrt::fuzz::number_in(text.first(std::min<std::size_t>(text.size(), 5)))),
		    // The entry's value is read from its first 20 characters: ten
		    // blanks and the first ten of the count text.
		    static_cast<std::int32_t>(yrt::fuzz::number_in(count_text.first(std::min<std::size_t>(count_text.size(), 10)))),
		    static_cast<std::uint16_t>(record[counter_at] | record[counter_at + 1] << 8),
		});
	}
	return posters;
}

// The standings the scan must come to: the total, the number of entries and
// the values of the first ten, largest first.
struct Expected {
	std::uint32_t total = 0;
	std::size_t count = 0;
	std::vector<std::int32_t> top;
};

Expected top_of(std::vector<std::int32_t> values, std::size_t max_entries, std::uint32_t total)
{
	std::sort(values.begin(), values.end(), std::greater<>());
	Expected e;
	e.total = total;
	e.count = std::min(values.size(), max_entries);
	values.resize(std::min<std::size_t>(values.size(), 10));
	e.top = values;
	return e;
}

// All-time: every user who is not excluded adds the tested value to the
// total; users with a tested value of 10 or more have entries, and when more
// than 450 have, only those with 100 or more.
Expected expected_all_time(const std::vector<Poster>& posters)
{
	std::uint32_t total = 0;
	std::size_t at_ten = 0;
	for (const Poster& p : posters)
		if (!p.excluded) {
			total += p.tested;
			at_ten += p.tested >= 10;
		}
	std::uint16_t threshold = at_ten > 450 ? 100 : 10;
	std::vector<std::int32_t> values;
	for (const Poster& p : posters)
		if (!p.excluded && p.tested >= threshold)
			values.push_back(p.all_time);
	return top_of(values, 450, total);
}

// Monthly: every user who is not excluded has an entry and adds the counter;
// when more than 451 are not excluded, only those with 10 or more messages.
Expected expected_month(const std::vector<Poster>& posters)
{
	std::size_t listed = 0;
	for (const Poster& p : posters)
		listed += !p.excluded;
	std::uint16_t threshold = listed > 451 ? 10 : 0;
	std::uint32_t total = 0;
	std::vector<std::int32_t> values;
	for (const Poster& p : posters)
		if (!p.excluded && p.counter >= threshold) {
			total += p.counter;
			values.push_back(p.counter);
		}
	return top_of(values, 451, total);
}

void check_standings(const yrt::Standings& s, const Expected& e)
{
	require(s.total == e.total, "the message total");
	require(s.count == e.count, "the number of entries");
	require(s.count <= 451, "never more than 451 entries");
	for (std::size_t i = 0; i < yrt::standings_slots; ++i) {
		const auto& text = s.slots[i].text;
		if (i < s.count)
			require(std::find(text.begin(), text.end(), 0) != text.end(), "an entry ends in NUL");
		else
			require(std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == 0; }),
			        "every slot from count on is empty");
		if (i > 0 && i < s.count)
			require(yrt::entry_value(s.slots[i - 1]) >= yrt::entry_value(s.slots[i]),
			        "the entries are sorted, largest first");
	}
	for (std::size_t i = 0; i < e.top.size(); ++i)
		require(yrt::entry_value(s.slots[i]) == e.top[i], "the first ten are the ten highest counts");
}

// The template of a kind, built from its lines.
std::array<unsigned char, yrt::screen_size> template_of(yrt::BulletinKind kind)
{
	std::array<unsigned char, yrt::screen_size> t{};
	t[0] = '\r';
	t[1] = '\n';
	std::size_t at = 2;
	for (const yrt::TemplateLine& line : yrt::screen_template(kind)) {
		t[at] = ' ';
		t[at + 1] = line.left;
		for (std::size_t i = 0; i < 75; ++i)
			t[at + 2 + i] = line.interior.empty() ? 0xCD : static_cast<unsigned char>(line.interior[i]);
		t[at + 77] = line.right;
		t[at + 78] = '\r';
		t[at + 79] = '\n';
		at += 80;
	}
	return t;
}

std::size_t decimal_length(std::int64_t v)
{
	std::size_t n = v < 0 ? 2 : 1;
	for (std::uint64_t m = static_cast<std::uint64_t>(v < 0 ? -v : v); m >= 10; m /= 10)
		++n;
	return n;
}

// Which bytes of the screen a field may write: a generous bound (every place
// counted as written, every text at its whole length), so that a byte
// outside it must be the template's.
struct Reach {
	std::array<bool, yrt::screen_size> bytes{};
	void add(std::size_t at, std::size_t length)
	{
		for (std::size_t i = at; i < at + length && i < bytes.size(); ++i)
			bytes[i] = true;
	}
};

Reach reach_of(yrt::BulletinKind kind, const yrt::Standings& s, const yrt::Settings& settings,
               const yrt::ScreenDates& dates)
{
	Reach r;
	for (std::size_t place = 1; place <= 10; ++place) {
		const yrt::StandingsEntry& entry = s.slots[place - 1];
		r.add(yrt::place_name_position(place), yrt::entry_name(entry).size());
		std::int32_t count = yrt::entry_value(entry);
		r.add(yrt::place_count_end(place) - yrt::place_count_shift(count), decimal_length(count));
	}
	bool all_time = kind == yrt::BulletinKind::all_time;
	r.add(95, settings.header_text.length);
	r.add(all_time ? 741 : 739, decimal_length(s.total));
	r.add(all_time ? 748 : 744, 6 + yrt::date_text(dates.date_field).length);
	if (!all_time)
		r.add(134, yrt::month_line_text(dates.date_field).length);
	r.add(775, all_time ? yrt::entry_name(s.slots[0]).size() : settings.last_winner_text.length);
	r.add(984, yrt::day_counter_text(settings.reference_date, dates.day_counter).length);
	r.add(989, settings.counter_text.length);
	r.add(1045, settings.credit_line_text.length);
	return r;
}

void check_screen(const yrt::BulletinScreen& screen, yrt::BulletinKind kind, const Reach& reach)
{
	const auto plain = template_of(kind);
	for (std::size_t i = 0; i < screen.bytes.size(); ++i)
		if (!reach.bytes[i])
			require(screen.bytes[i] == plain[i], "a byte no field reaches is the template's");
	// The settings texts are cut to fit their rooms, so only a long name or
	// count can reach a line end; every other line end is CR LF.
	require(screen.bytes[0] == '\r' && screen.bytes[1] == '\n', "the screen opens with CR LF");
	for (std::size_t line = 0; line < 15; ++line) {
		std::size_t cr = 2 + 80 * line + 78;
		if (!reach.bytes[cr] && !reach.bytes[cr + 1])
			require(screen.bytes[cr] == '\r' && screen.bytes[cr + 1] == '\n', "a line ends in CR LF");
	}
}

std::uint16_t u16_at(Bytes input, std::size_t at)
{
	return static_cast<std::uint16_t>(input[at] | input[at + 1] << 8);
}

yrt::LocalDate date_at(Bytes input, std::size_t at)
{
	return {static_cast<std::int16_t>(u16_at(input, at)), static_cast<std::int8_t>(input[at + 2]),
	        static_cast<std::int8_t>(input[at + 3])};
}

constexpr std::size_t header_size = 3 + 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < header_size)
		return 0;
	const Bytes input(data, size);
	const std::size_t settings_size = std::min<std::size_t>(u16_at(input, 1), size - header_size);
	const yrt::ScreenDates dates{date_at(input, 3), date_at(input, 7)};
	const Bytes settings_file = input.subspan(header_size, settings_size);
	std::vector<unsigned char> tiling_input{input[0]};
	tiling_input.insert(tiling_input.end(), input.begin() + static_cast<std::ptrdiff_t>(header_size + settings_size),
	                    input.end());
	const std::vector<unsigned char> user_file = yrt::fuzz::tiled_file(tiling_input);
	yrt::fuzz::write_whole(yrt::fuzz::scratch_file(), user_file);
	const std::vector<Poster> posters = posters_of(user_file);

	struct Kind {
		yrt::BulletinKind kind;
		yrt::SettingsUse use;
		void (*scan)(yrt::SharedUserFile&, yrt::Standings&);
		Expected (*expected)(const std::vector<Poster>&);
	};
	static constexpr Kind kinds[] = {
	    {yrt::BulletinKind::all_time, yrt::SettingsUse::all_time, yrt::scan_all_time, expected_all_time},
	    {yrt::BulletinKind::monthly, yrt::SettingsUse::monthly, yrt::scan_month, expected_month},
	};
	for (const Kind& k : kinds) {
		yrt::Standings standings;
		yrt::SharedUserFile file;
		require(yrt::open_user_file_shared(yrt::fuzz::scratch_file().c_str(), file), "the user file opens");
		k.scan(file, standings);
		yrt::standings_sort(standings);
		check_standings(standings, k.expected(posters));

		const yrt::Settings settings = yrt::fuzz::settings_from(k.use, settings_file);
		yrt::BulletinScreen screen;
		yrt::compose_bulletin_screen(screen, k.kind, standings, settings, dates);
		check_screen(screen, k.kind, reach_of(k.kind, standings, settings, dates));
	}
	return 0;
}
