// SPDX-License-Identifier: MIT
#pragma once
// The calendar texts of the screens: the date field, the month line and the
// day counter towards the reference date of the settings file.

#include "clock.h"
#include "fixed_text.h"
#include "settings.h"

#include <cstdint>

namespace yrt {

// The serial day of the proleptic Gregorian calendar: 1 January of year 0 is
// day 1, 1 January of year 1 is day 367. Any values are accepted; months and
// days outside their range carry over (month 13 is January of the next year,
// day 0 the last day of the month before).
std::int32_t day_number(std::int16_t month, std::int16_t day, std::int16_t year);

// "Dec 23, 26 ": the English month abbreviation, the day and the year's last
// two digits with leading zeros, and a trailing blank; 11 characters.
FixedText<11> date_text(const LocalDate& today);

// "December, 2026": the full English month name and the year.
FixedText<15> month_line_text(const LocalDate& today);

// The days from today to the reference date: "0" on the day, the number of
// days while it is ahead, "-" and the number once it has passed.
FixedText<11> day_counter_text(const ReferenceDate& reference, const LocalDate& today);

} // namespace yrt
