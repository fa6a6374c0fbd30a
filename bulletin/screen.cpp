// SPDX-License-Identifier: MIT
#include "screen.h"

#include "number.h"

#include <algorithm>
#include <span>

namespace yrt {

namespace {

// The layout as the board's callers know it, offset by offset.
static_assert(screen_size == 1202);
static_assert(place_name_position(1) == 248 && place_count_end(1) == 279);
static_assert(place_name_position(2) == 286 && place_count_end(2) == 317);
static_assert(place_name_position(9) == 568 && place_count_end(10) == 637);
static_assert(header_position == 95 && month_line_position == 134);
static_assert(all_time_total_position == 741 && monthly_total_position == 739);
static_assert(all_time_date_position == 748 && monthly_date_position == 744);
static_assert(first_place_field_position == 775);
static_assert(all_time_total_width == 7 && monthly_total_width == 5);
static_assert(screen_total(BulletinKind::all_time, 4294967295u) == 9999999);
static_assert(screen_total(BulletinKind::monthly, 4294967295u) == 99999);
static_assert(day_counter_position == 984 && counter_text_position == 989);
static_assert(credit_line_position == 1045);

// An empty interior marks a rule line and passes. Any other must be exactly 75 bytes, because
// put_template copies it without padding: a shorter one would leave bytes before the right border
// unwritten.
constexpr bool template_lines_fit()
{
	for (BulletinKind kind : {BulletinKind::all_time, BulletinKind::monthly})
		for (const TemplateLine& line : screen_template(kind))
			if (!line.interior.empty() && line.interior.size() != screen_interior_width)
				return false;
	return true;
}
static_assert(template_lines_fit(), "every template line holds 75 characters inside the box");

using Screen = std::span<unsigned char, screen_size>;

// Writes `text` over the bytes from `position`, exactly as many as it has;
// what would run past the end of the screen is dropped, so the file keeps
// its length.
void put(Screen screen, std::size_t position, std::span<const unsigned char> text)
{
	// Must come before the subtraction below, which is unsigned and would wrap to a huge length
	// for a position past the end.
	if (position >= screen.size())
		return;
	std::size_t n = std::min(text.size(), screen.size() - position);
	std::copy_n(text.begin(), n, screen.begin() + static_cast<std::ptrdiff_t>(position));
}

void put(Screen screen, std::size_t position, std::string_view text)
{
	put(screen, position,
	    std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// "%u"
void put_unsigned(Screen screen, std::size_t position, std::uint32_t value)
{
	// Ten digits hold the largest value, 4294967295. Only the digits written are copied, so the
	// template shows through behind a short number.
	std::array<unsigned char, 10> digits{};
	put(screen, position, std::span(digits).first(write_decimal(value, digits)));
}

// "%d"
void put_signed(Screen screen, std::size_t position, std::int32_t value)
{
	// Eleven characters hold the longest value, -2147483648 with its sign.
	std::array<unsigned char, 11> text{};
	put(screen, position, std::span(text).first(write_signed_decimal(value, text)));
}

// Writes all 1202 bytes, 2 for the empty line and 15 * 80 for the box, so nothing of the buffer's
// earlier contents survives.
void put_template(Screen screen, BulletinKind kind)
{
	screen[0] = screen_cr;
	screen[1] = screen_lf;
	std::size_t line_number = 0;
	for (const TemplateLine& line : screen_template(kind)) {
		std::size_t at = screen_offset(line_number++, 0);
		screen[at] = ' ';
		screen[at + 1] = line.left;
		if (line.interior.empty())
			std::fill_n(screen.begin() + static_cast<std::ptrdiff_t>(at + 2),
			            screen_interior_width, box_horizontal);
		else
			put(screen, at + 2, line.interior);
		// Column 77 takes the border, 78 and 79 the CR and LF.
		screen[at + screen_line_width - 1] = line.right;
		screen[at + screen_line_width] = screen_cr;
		screen[at + screen_line_width + 1] = screen_lf;
	}
}

// The shift stops at 2, so for place 1 a 7 stands at 279, 42 starts at 278 and 150 at 277, all
// ending at 279, while 1234 also starts at 277 and runs one column past the field.
void put_count(Screen screen, std::size_t place, std::int32_t count)
{
	put_signed(screen, place_count_end(place) - place_count_shift(count), count);
}

// Places 1 to 10 from slots 0 to 9. A count of 0 ends the places at places
// 2 to 10, before anything of that place is written; at place 1 only the
// monthly screen ends there, after the name.
void put_places(Screen screen, const ScreenLayout& layout, const Standings& standings)
{
	for (std::size_t place = 1; place <= screen_places; ++place) {
		const StandingsEntry& entry = standings.slots[place - 1];
		const std::int32_t count = entry_value(entry);
		if (place == 1) {
			put(screen, place_name_position(place), entry_name(entry));
			if (count == 0 && layout.zero_first_place_ends_places)
				return;
			// Written after the name, so a name that reaches the end of the field loses its tail
			// there and the count stays readable.
			put_count(screen, place, count);
			continue;
		}
		if (count == 0)
			return;
		put(screen, place_name_position(place), entry_name(entry));
		put_count(screen, place, count);
	}
}

void put_field(Screen screen, BulletinKind kind, const FieldAt& at, const Standings& standings,
               const Settings& settings, const ScreenDates& dates)
{
	switch (at.field) {
	case ScreenField::header:
		put(screen, at.position, settings.header_text.view());
		break;
	case ScreenField::month_line:
		put(screen, at.position, month_line_text(dates.date_field).view());
		break;
	case ScreenField::total:
		// Capped to the field's width: a monthly total of 105393 shows as 99999.
		put_unsigned(screen, at.position, screen_total(kind, standings.total));
		break;
	case ScreenField::date:
		put(screen, at.position, date_field_label);
		put(screen, at.position + date_field_label.size(), date_text(dates.date_field).view());
		break;
	case ScreenField::top_name:
		put(screen, at.position, entry_name(standings.slots[0]));
		break;
	case ScreenField::last_winner:
		put(screen, at.position, settings.last_winner_text.view());
		break;
	case ScreenField::day_counter:
		// Only five columns lie between this position and the counter text. Both layouts write
		// that text later, so it covers whatever of a longer day count reaches it.
		put(screen, at.position,
		    day_counter_text(settings.reference_date, dates.day_counter).view());
		break;
	case ScreenField::counter_text:
		put(screen, at.position, settings.counter_text.view());
		break;
	case ScreenField::credit_line:
		put(screen, at.position, settings.credit_line_text.view());
		break;
	}
}

} // namespace

void compose_bulletin_screen(BulletinScreen& screen, BulletinKind kind,
                             const Standings& standings, const Settings& settings,
                             const ScreenDates& dates)
{
	const ScreenLayout& layout = screen_layout(kind);
	Screen bytes(screen.bytes);
	// Has to be first, as it overwrites the whole screen and would erase any place or field
	// already there.
	put_template(bytes, kind);
	put_places(bytes, layout, standings);
	// Bounded by field_count, not the array's size: the all-time layout fills 7 of 8 elements, and
	// the zeroed eighth would read as a header at position 0, over the opening CR LF.
	for (std::size_t i = 0; i < layout.field_count; ++i)
		put_field(bytes, kind, layout.fields[i], standings, settings, dates);
}

void write_bulletin_screen(BulletinScreen& screen, BulletinKind kind, const Standings& standings,
                           const Settings& settings)
{
	// The date field's day is read first, the day counter's a moment later,
	// so across midnight the two show consecutive days.
	ScreenDates dates;
	dates.date_field = local_today();
	dates.day_counter = local_today();
	compose_bulletin_screen(screen, kind, standings, settings, dates);
}

} // namespace yrt
