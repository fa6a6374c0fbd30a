// SPDX-License-Identifier: MIT
#pragma once
// What the date line of the settings file gives the day counter, and how it
// differs from what the sysop wrote.

#include "settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace yrt {

// A day of the proleptic Gregorian calendar; the year may be 0 or negative.
struct CivilDate {
	std::int64_t year = 0;
	int month = 0;
	int day = 0;

	friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The calendar day of a day number: the inverse of day_number for every day
// number it can give.
CivilDate civil_date(std::int32_t day_number);

// "1997-01-20": the year with at least four digits, a minus sign before a
// year below 0.
std::string iso_date(const CivilDate& date);

// The date line as the bulletin programs read it, beside the three fields
// that its commas separate.
struct DateLineReading {
	ReferenceDate read;             // what the programs take
	bool has_comma = false;
	// The line has a second comma, so the sysop's own three fields can be
	// told: the month before the first comma, the day between the two, the
	// year after the second.
	bool has_fields = false;
	ReferenceDate written;
	// The day the counter counts to, and whether `read` names that very day
	// (a month or day out of range carries over into another one).
	CivilDate counted;
	bool on_calendar = false;
	// The digits of the year field as the sysop wrote it: after the second
	// comma, or, without one, in the four characters the year is read from.
	std::size_t year_digits = 0;
};

DateLineReading read_date_line(std::span<const unsigned char> line);

// "01,05,1997": a date line in the form the reader expects, with two digits
// for month and day; empty when a field doesn't fit that form.
std::string date_line_for(const ReferenceDate& date);

// The days that a date line written in another common form may mean, when it
// has no comma: "1997-05-01" and "1997/05/01" put the year first, so they
// mean one day; "01/05/1997", "01-05-1997" and "01.05.1997" put it last, and
// then month and day may stand either way round unless one reading isn't on
// the calendar. The year takes four digits, month and day one or two; blanks
// around the date are allowed. No day when the line is no such date.
struct DatesMeant {
	std::size_t count = 0;
	std::array<ReferenceDate, 2> dates{};
};

DatesMeant dates_meant(std::span<const unsigned char> line);

// The day of a date line that names its month in English words, as
// "January 1, 2027", "Jan 1 2027" or "1 January 2027": the month's name or
// its first three letters in any case, a day of one or two digits (an
// ending "st", "nd", "rd" or "th" allowed), a year of four digits, with
// blanks, commas or dots between. No day when the line is no such date.
DatesMeant date_in_words(std::span<const unsigned char> line);

} // namespace yrt
