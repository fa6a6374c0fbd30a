// SPDX-License-Identifier: MIT
#pragma once
// The bulletin screen: an empty line and a 15-line box of 80-byte lines
// (78 characters and CR LF) drawn with CP437 double-line characters, 1202
// bytes in all, with the fields written over it at fixed byte offsets.

#include "dates.h"
#include "settings.h"
#include "standings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace yrt {

enum class BulletinKind { all_time, monthly };

inline constexpr std::size_t screen_line_size = 80;   // 78 characters and CR LF
inline constexpr std::size_t screen_box_lines = 15;
inline constexpr std::size_t screen_size = 2 + screen_box_lines * screen_line_size;

// ---- The layout of the screen ------------------------------------------
//
// The file opens with an empty line (CR LF); box line k then takes the 80
// bytes from screen_offset(k, 0): a blank, the left border, 75 characters
// inside the box, the right border, CR LF.

inline constexpr std::size_t screen_line_width = 78;
inline constexpr std::size_t screen_interior_width = 75;
inline constexpr unsigned char screen_cr = 0x0D;
inline constexpr unsigned char screen_lf = 0x0A;

constexpr std::size_t screen_offset(std::size_t line, std::size_t column)
{
	return 2 + line * screen_line_size + column;
}

// CP437 double-line box characters.
inline constexpr unsigned char box_top_left = 0xC9;      // ╔
inline constexpr unsigned char box_horizontal = 0xCD;    // ═
inline constexpr unsigned char box_top_right = 0xBB;     // ╗
inline constexpr unsigned char box_vertical = 0xBA;      // ║
inline constexpr unsigned char box_tee_left = 0xCC;      // ╠
inline constexpr unsigned char box_tee_right = 0xB9;     // ╣
inline constexpr unsigned char box_bottom_left = 0xC8;   // ╚
inline constexpr unsigned char box_bottom_right = 0xBC;  // ╝

// One box line of the template: its two border characters and the 75
// characters between them; a rule line has no text and is drawn with ═.
struct TemplateLine {
	unsigned char left = box_vertical;
	unsigned char right = box_vertical;
	std::string_view interior;   // 75 characters; empty for a rule
};

inline constexpr TemplateLine template_top{box_top_left, box_top_right, {}};
inline constexpr TemplateLine template_rule{box_tee_left, box_tee_right, {}};
inline constexpr TemplateLine template_bottom{box_bottom_left, box_bottom_right, {}};
inline constexpr TemplateLine template_blank{
    box_vertical, box_vertical,
    "                                                                           "};
inline constexpr TemplateLine template_places_1_2{
    box_vertical, box_vertical,
    " 1) ................................   2) ................................ "};
inline constexpr TemplateLine template_places_3_4{
    box_vertical, box_vertical,
    " 3) ................................   4) ................................ "};
inline constexpr TemplateLine template_places_5_6{
    box_vertical, box_vertical,
    " 5) ................................   6) ................................ "};
inline constexpr TemplateLine template_places_7_8{
    box_vertical, box_vertical,
    " 7) ................................   8) ................................ "};
inline constexpr TemplateLine template_places_9_10{
    box_vertical, box_vertical,
    " 9) ................................  10) ................................ "};
inline constexpr TemplateLine template_all_time_totals{
    box_vertical, box_vertical,
    "  Total Msgs.:                            Note #1:                         "};
inline constexpr TemplateLine template_monthly_totals{
    box_vertical, box_vertical,
    "  Total Msgs.:                            Last #1:                         "};
inline constexpr TemplateLine template_all_time_slogan{
    box_vertical, box_vertical,
    "         Congratulations All!<G>...See the Bulletins for Awards.           "};
inline constexpr TemplateLine template_monthly_slogan{
    box_vertical, box_vertical,
    "         Win Something Extra!<G>...See the Bulletins for Awards.           "};
inline constexpr TemplateLine template_counter{
    box_vertical, box_vertical,
    "      There are Now                                                        "};
inline constexpr TemplateLine template_credit{
    box_vertical, box_vertical,
    "                                                Bulletin Tool by Vendraxo  "};

// The places: place k (1 to 10) stands on box line 3 + (k - 1) / 2, odd
// places on the left, even ones on the right, each in a field of 32 dots.
// The name starts on the first dot; the count ends on the last dot, or one
// or two columns before it with the shift (see place_count_shift).
inline constexpr std::size_t screen_places = 10;
static_assert(screen_places == standings_slots, "the standings keep an entry for each place");
inline constexpr std::size_t place_field_width = 32;
inline constexpr std::size_t first_place_line = 3;
inline constexpr std::size_t left_place_column = 6;
inline constexpr std::size_t right_place_column = 44;

constexpr std::size_t place_name_position(std::size_t place)
{
	return screen_offset(first_place_line + (place - 1) / 2,
	                     place % 2 == 1 ? left_place_column : right_place_column);
}

constexpr std::size_t place_count_end(std::size_t place)
{
	return place_name_position(place) + place_field_width - 1;
}

// How many columns before the count end a count starts: 0 below 10
// (negative counts included), 1 for 10 to 99, 2 from 100 on.
constexpr std::size_t place_count_shift(std::int32_t count)
{
	return count < 10 ? 0 : count < 100 ? 1 : 2;
}

// The fields written after the places.
inline constexpr std::size_t header_position = screen_offset(1, 13);
inline constexpr std::size_t month_line_position = screen_offset(1, 52);
inline constexpr std::size_t all_time_total_position = screen_offset(9, 19);
inline constexpr std::size_t monthly_total_position = screen_offset(9, 17);
inline constexpr std::size_t all_time_date_position = screen_offset(9, 26);
inline constexpr std::size_t monthly_date_position = screen_offset(9, 22);
inline constexpr std::size_t first_place_field_position = screen_offset(9, 53);
inline constexpr std::size_t day_counter_position = screen_offset(12, 22);
inline constexpr std::size_t counter_text_position = screen_offset(12, 27);
inline constexpr std::size_t credit_line_position = screen_offset(13, 3);
inline constexpr std::string_view date_field_label = "Date: ";

// The total field of each kind runs from its position to the date field.
inline constexpr std::size_t all_time_total_width = all_time_date_position - all_time_total_position;
inline constexpr std::size_t monthly_total_width = monthly_date_position - monthly_total_position;

// What a field shows.
enum class ScreenField {
	header,          // the settings' header text
	month_line,      // the month and year of the date field's day
	total,           // the standings' total, unsigned, at most what its field holds
	date,            // "Date: " and the date text
	top_name,        // the name of the first place's entry
	last_winner,     // the settings' last winner text
	day_counter,     // the days to the reference date
	counter_text,    // the settings' text behind the day counter
	credit_line,     // the settings' credit line
};

struct FieldAt {
	ScreenField field;
	std::size_t position;
};

// Everything in which the two kinds of screen differ.
struct ScreenLayout {
	TemplateLine totals_line;    // box line 9
	TemplateLine slogan_line;    // box line 11
	// The monthly screen ends its places at a first place with count 0,
	// without writing that count; the all-time screen writes it and goes on.
	bool zero_first_place_ends_places;
	// The columns of the total field, before the date field.
	std::size_t total_width;
	// The fields after the places, in the order they are written: a later
	// field wins where two overlap.
	std::array<FieldAt, 8> fields;
	std::size_t field_count;
};

inline constexpr ScreenLayout all_time_layout{
    template_all_time_totals,
    template_all_time_slogan,
    false,
    all_time_total_width,
    {{{ScreenField::header, header_position},
      {ScreenField::total, all_time_total_position},
      {ScreenField::date, all_time_date_position},
      {ScreenField::top_name, first_place_field_position},
      {ScreenField::day_counter, day_counter_position},
      {ScreenField::counter_text, counter_text_position},
      {ScreenField::credit_line, credit_line_position}}},
    7};

inline constexpr ScreenLayout monthly_layout{
    template_monthly_totals,
    template_monthly_slogan,
    true,
    monthly_total_width,
    {{{ScreenField::total, monthly_total_position},
      {ScreenField::date, monthly_date_position},
      {ScreenField::month_line, month_line_position},
      {ScreenField::last_winner, first_place_field_position},
      {ScreenField::day_counter, day_counter_position},
      {ScreenField::counter_text, counter_text_position},
      {ScreenField::credit_line, credit_line_position},
      {ScreenField::header, header_position}}},
    8};

constexpr const ScreenLayout& screen_layout(BulletinKind kind)
{
	return kind == BulletinKind::all_time ? all_time_layout : monthly_layout;
}

// The largest number of `width` decimal digits (at most 9).
constexpr std::uint32_t largest_of_width(std::size_t width)
{
	std::uint32_t largest = 0;
	for (std::size_t i = 0; i < width; ++i)
		largest = largest * 10 + 9;
	return largest;
}

// The total as the screen of `kind` shows it: whole when its digits fit the
// total field, and otherwise the largest number the field holds, so that no
// digit runs into the date field and a board's callers never read a cut
// number as the total (105393 as 10539).
constexpr std::uint32_t screen_total(BulletinKind kind, std::uint32_t total)
{
	std::uint32_t largest = largest_of_width(screen_layout(kind).total_width);
	return total < largest ? total : largest;
}

// The 15 box lines of a kind's template, top to bottom.
constexpr std::array<TemplateLine, screen_box_lines> screen_template(BulletinKind kind)
{
	const ScreenLayout& layout = screen_layout(kind);
	return {template_top,         template_blank,        template_rule,
	        template_places_1_2,  template_places_3_4,   template_places_5_6,
	        template_places_7_8,  template_places_9_10,  template_rule,
	        layout.totals_line,   template_rule,         layout.slogan_line,
	        template_counter,     template_credit,       template_bottom};
}

// The whole bulletin file, composed in memory and written in one piece.
struct BulletinScreen {
	std::array<unsigned char, screen_size> bytes{};
};

// The two days a screen shows: the date field's and the day counter's (two
// readings of the clock, a moment apart).
struct ScreenDates {
	LocalDate date_field;
	LocalDate day_counter;
};

// Composes the screen of `kind` from the sorted standings, the settings texts
// and the two dates: the template first, then the ten places, then the other
// fields in the kind's order, a later write winning where two overlap.
void compose_bulletin_screen(BulletinScreen& screen, BulletinKind kind,
                             const Standings& standings, const Settings& settings,
                             const ScreenDates& dates);

// The same, with both dates read from the clock.
void write_bulletin_screen(BulletinScreen& screen, BulletinKind kind, const Standings& standings,
                           const Settings& settings);

} // namespace yrt
