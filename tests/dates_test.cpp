// SPDX-License-Identifier: MIT
#include "dates.h"

#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace yrt {
namespace {

namespace chr = std::chrono;

// Checks day numbering, the day counter and the English date texts. Day numbers are compared with
// fixed values, with each other across month and year ends, and with a reference computed by
// <chrono>, which shares no code with the function under test. The counter tests build on that
// numbering: a counter is the reference date's day number less that of a fixed "today", so results
// don't depend on the clock. This helper narrows plain ints to the 16-bit arguments, which lets
// the tests pass zero, negative and too large months and days.
std::int32_t dn(int month, int day, int year)
{
	return day_number(static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
	                  static_cast<std::int16_t>(year));
}

// The independent reference: days since 1 January 1970 by <chrono>, moved so
// that 1 January of year 0 is day 1 (1970-01-01 is 719528 days after it).
std::int32_t reference_day(int year, unsigned month, unsigned day)
{
	chr::year_month_day date{chr::year{year}, chr::month{month}, chr::day{day}};
	// For 1 January 1970 the count is 0, so the result is 719529, the same value the table of
	// known days expects.
	return static_cast<std::int32_t>(chr::sys_days{date}.time_since_epoch().count()) + 719529;
}

// The last day of a month, by the same reference calendar.
unsigned days_in_month(int year, unsigned month)
{
	return static_cast<unsigned>(
	    chr::year_month_day_last{chr::year{year}, chr::month_day_last{chr::month{month}}}.day());
}

bool is_leap(int year)
{
	// 1900 divides by 100 but not by 400, so it is a common year; 2000 divides by 400 and is a
	// leap year.
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// ---- day_number: known values -------------------------------------------

struct KnownDay {
	// Becomes part of the test's name, so it must be unique in the table and hold just letters,
	// digits and underscores.
	const char* name;
	int month, day, year;
	std::int32_t value;
};

class DayNumberKnown : public ::testing::TestWithParam<KnownDay> {};

TEST_P(DayNumberKnown, GivesTheSerialDay)
{
	const KnownDay& c = GetParam();
	EXPECT_EQ(dn(c.month, c.day, c.year), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DayNumberKnown,
    ::testing::Values(
        KnownDay{"jan_1_year_0", 1, 1, 0, 1},
        KnownDay{"jan_2_year_0", 1, 2, 0, 2},
        KnownDay{"mar_1_year_0_after_leap_day", 3, 1, 0, 61},
        KnownDay{"dec_31_year_0", 12, 31, 0, 366},
        KnownDay{"jan_1_year_1", 1, 1, 1, 367},
        KnownDay{"jan_1_1970", 1, 1, 1970, 719529},
        KnownDay{"jan_20_1997", 1, 20, 1997, 729410},
        KnownDay{"jan_1_2000", 1, 1, 2000, 730486},
        KnownDay{"dec_31_9999", 12, 31, 9999, 3652425},
        // Carried values.
        KnownDay{"all_zero_gives_minus_31", 0, 0, 0, -31},
        KnownDay{"day_0_of_year_0", 1, 0, 0, 0},
        KnownDay{"month_0_of_year_0_is_dec_of_year_minus_1", 0, 1, 0, -30}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- day_number: leap years and year lengths ----------------------------

struct LeapCase {
	int year;
	bool leap;
};

class DayNumberLeap : public ::testing::TestWithParam<LeapCase> {};

TEST_P(DayNumberLeap, StepsOverTheEndOfFebruary)
{
	const LeapCase& c = GetParam();
	// In a leap year 29 February lies between the two dates, which makes the step 2 instead of 1.
	EXPECT_EQ(dn(3, 1, c.year) - dn(2, 28, c.year), c.leap ? 2 : 1);
	if (c.leap) {
		EXPECT_EQ(dn(3, 1, c.year) - dn(2, 29, c.year), 1);
	}
}

TEST_P(DayNumberLeap, YearHasItsLength)
{
	const LeapCase& c = GetParam();
	EXPECT_EQ(dn(1, 1, c.year + 1) - dn(1, 1, c.year), c.leap ? 366 : 365);
	// One less than the year's length, because both ends lie within the same year.
	EXPECT_EQ(dn(12, 31, c.year) - dn(1, 1, c.year), c.leap ? 365 : 364);
}

INSTANTIATE_TEST_SUITE_P(
    Years, DayNumberLeap,
    ::testing::Values(LeapCase{0, true}, LeapCase{1, false}, LeapCase{4, true},
                      LeapCase{100, false}, LeapCase{400, true}, LeapCase{1600, true},
                      LeapCase{1700, false}, LeapCase{1800, false}, LeapCase{1900, false},
                      LeapCase{1996, true}, LeapCase{1997, false}, LeapCase{2000, true},
                      LeapCase{2001, false}, LeapCase{2024, true}, LeapCase{2026, false},
                      LeapCase{2100, false}, LeapCase{2400, true}, LeapCase{9996, true}),
    [](const auto& info) { return "year_" + std::to_string(info.param.year); });

// ---- day_number: carried months and days --------------------------------

TEST(DayNumberCarry, DaysPastTheMonthRunIntoTheNext)
{
	EXPECT_EQ(dn(2, 30, 1997), dn(3, 2, 1997));   // 2 March in a common year
	EXPECT_EQ(dn(2, 30, 1996), dn(3, 1, 1996));   // 1 March in a leap year
	EXPECT_EQ(dn(4, 31, 2026), dn(5, 1, 2026));
	// Day 32 of December carries over the year's end as well as the month's.
	EXPECT_EQ(dn(12, 32, 2026), dn(1, 1, 2027));
}

TEST(DayNumberCarry, DayZeroIsTheLastDayOfTheMonthBefore)
{
	EXPECT_EQ(dn(3, 0, 1997), dn(2, 28, 1997));
	EXPECT_EQ(dn(3, 0, 2000), dn(2, 29, 2000));
	EXPECT_EQ(dn(3, 0, 1900), dn(2, 28, 1900));
	EXPECT_EQ(dn(5, 0, 2026), dn(4, 30, 2026));
	EXPECT_EQ(dn(1, 0, 2026), dn(12, 31, 2025));
}

TEST(DayNumberCarry, MonthZeroIsDecemberOfTheYearBefore)
{
	EXPECT_EQ(dn(0, 1, 1997), dn(12, 1, 1996));
	EXPECT_EQ(dn(0, 31, 2026), dn(12, 31, 2025));
	// Both carries apply: month 0 of 2026 is December 2025, and day 0 of that is 30 November.
	EXPECT_EQ(dn(0, 0, 2026), dn(11, 30, 2025));
}

TEST(DayNumberCarry, MonthsPastDecemberAreInTheYearAfter)
{
	EXPECT_EQ(dn(13, 1, 1997), dn(1, 1, 1998));
	// The month is carried before the day is counted, so February has the length it has in 2000,
	// not in 1999.
	EXPECT_EQ(dn(14, 29, 1999), dn(2, 29, 2000));
	EXPECT_EQ(dn(15, 1, 1999), dn(3, 1, 2000));
}

TEST(DayNumberCarry, DaysFromZeroToFortyMatchTheCalendar)
{
	// <chrono> carries a day past the month's end (or day 0) the same way
	// when the year and month are valid.
	for (int year : {1900, 1996, 1997, 2000, 2026}) {
		for (unsigned month = 1; month <= 12; ++month) {
			// Day 40 is beyond the end of every month, so each month is tested on both sides of
			// its range.
			for (unsigned day = 0; day <= 40; ++day) {
				chr::year_month_day date{chr::year{year}, chr::month{month}, chr::day{day}};
				std::int32_t expected = static_cast<std::int32_t>(
				    (chr::sys_days{date}).time_since_epoch().count()) + 719529;
				ASSERT_EQ(dn(static_cast<int>(month), static_cast<int>(day), year), expected)
				    << year << "-" << month << "-" << day;
			}
		}
	}
}

TEST(DayNumberCarry, StepsAreSixteenBitUnsigned)
{
	// A negative day enters as its unsigned 16-bit value.
	EXPECT_EQ(dn(1, -1, 2000), dn(1, 1, 2000) + 65534);
	// The day -1 enters as 65535, which is 65534 days past day 1: 730486 + 65534 = 796020.
	EXPECT_EQ(dn(1, -1, 2000), 796020);
	// Month -10 wraps to 65535 before the division by 12.
	EXPECT_EQ(dn(-10, 1, 2000), dn(6, 1, 7460));
	// 65535 / 12 is 5461 with 3 left over. Counting months from March, 3 is June, and the 5461
	// years carry the date from 2000 to 7460.
	EXPECT_EQ(dn(-10, 1, 2000), 2724862);
	// The shifted year wraps below year -399.
	EXPECT_EQ(dn(1, 1, -399), -145730);
	// Year -399 is still in order: it lies one 400-year cycle of 146097 days before year 1, and
	// 367 - 146097 = -145730. One year earlier the result jumps to a large positive number instead
	// of getting smaller.
	EXPECT_EQ(dn(1, 1, -400), 23790436);
}

// ---- day_number: against an independent calendar -----------------------

TEST(DayNumberReference, EveryDayOfSomeYearsMatchesChrono)
{
	// The years sit on both sides of century and 400-year ends. <chrono> extends the Gregorian
	// rules backwards, so 1582 has no missing days in the reference.
	for (int year : {0, 1, 99, 100, 399, 400, 1582, 1899, 1900, 1999, 2000, 2026, 2100, 9999}) {
		for (unsigned month = 1; month <= 12; ++month) {
			unsigned last = days_in_month(year, month);
			for (unsigned day = 1; day <= last; ++day)
				ASSERT_EQ(dn(static_cast<int>(month), static_cast<int>(day), year),
				          reference_day(year, month, day))
				    << year << "-" << month << "-" << day;
		}
	}
}

TEST(DayNumberReference, RandomDatesInYearsOneToNineThousandNineHundredNinetyNine)
{
	// A fixed seed repeats the same dates at every run with the same library, so a failure can be
	// reproduced.
	std::mt19937 random(19970120u);
	std::uniform_int_distribution<int> years(1, 9999);
	std::uniform_int_distribution<unsigned> months(1, 12);
	std::uniform_int_distribution<unsigned> days(1, 31);
	for (int i = 0; i < 200000; ++i) {
		int year = years(random);
		unsigned month = months(random);
		unsigned last = days_in_month(year, month);
		// Folds a draw of 1 to 31 into the month's length, so the date is always valid: 31 in a
		// 30-day month gives 30 % 30 + 1 = 1.
		unsigned day = (days(random) - 1) % last + 1;
		ASSERT_EQ(dn(static_cast<int>(month), static_cast<int>(day), year),
		          reference_day(year, month, day))
		    << year << "-" << month << "-" << day;
	}
}

TEST(DayNumberReference, DistancesBetweenRandomDatesMatchChrono)
{
	std::mt19937 random(20261223u);
	std::uniform_int_distribution<int> years(1, 9999);
	std::uniform_int_distribution<unsigned> months(1, 12);
	// Stopping at 28 keeps every date valid in every month without looking up the month's length.
	std::uniform_int_distribution<unsigned> days(1, 28);
	for (int i = 0; i < 20000; ++i) {
		int y1 = years(random), y2 = years(random);
		unsigned m1 = months(random), m2 = months(random);
		unsigned d1 = days(random), d2 = days(random);
		chr::sys_days a{chr::year_month_day{chr::year{y1}, chr::month{m1}, chr::day{d1}}};
		chr::sys_days b{chr::year_month_day{chr::year{y2}, chr::month{m2}, chr::day{d2}}};
		// The second date may be the earlier one, so the distances compared here are signed.
		ASSERT_EQ(dn(static_cast<int>(m2), static_cast<int>(d2), y2) -
		              dn(static_cast<int>(m1), static_cast<int>(d1), y1),
		          (b - a).count());
	}
}

TEST(DayNumberReference, LeapRuleOverAllYears)
{
	// The last step also needs 1 January of year 10000, one year past the range of the other
	// reference tests.
	for (int year = 0; year <= 9999; ++year)
		ASSERT_EQ(dn(1, 1, year + 1) - dn(1, 1, year), is_leap(year) ? 366 : 365) << year;
}

// ---- day counter ----------------------------------------------------------

const LocalDate today{2026, 12, 23};

std::string counter(int month, int day, int year, const LocalDate& on = today)
{
	// Fields are passed on as they are, so a test can count to a date that is not on the calendar.
	ReferenceDate reference{static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
	                        static_cast<std::int16_t>(year)};
	return std::string(day_counter_text(reference, on).text());
}

TEST(DayCounter, ZeroOnTheDayItself)
{
	EXPECT_EQ(counter(12, 23, 2026), "0");
}

TEST(DayCounter, DaysAheadArePlain)
{
	EXPECT_EQ(counter(12, 24, 2026), "1");
	// 8 days to 31 December and 1 more to New Year's Day.
	EXPECT_EQ(counter(1, 1, 2027), "9");
	EXPECT_EQ(counter(12, 23, 2027), "365");
	// 365 + 366 days, because 29 February 2028 falls in the second year.
	EXPECT_EQ(counter(12, 23, 2028), "731");
}

TEST(DayCounter, DaysPastHaveAMinusSign)
{
	EXPECT_EQ(counter(12, 22, 2026), "-1");
	EXPECT_EQ(counter(1, 20, 1997), "-10929");
	EXPECT_EQ(counter(2, 28, 2024, LocalDate{2024, 3, 1}), "-2");
}

TEST(DayCounter, TwoDigitYearIsTheYearItSays)
{
	// 2000 years of 365 days and 485 leap days.
	EXPECT_EQ(counter(12, 23, 26), "-730485");
	std::string far = counter(1, 20, 97);
	// A minus sign and six digits: year 97 is taken as it stands, not as 1997, which would give
	// "-10929".
	ASSERT_EQ(far.size(), 7u);
	EXPECT_EQ(far[0], '-');
}

TEST(DayCounter, ZeroDateCountsFromMinus31)
{
	std::int32_t t = reference_day(2026, 12, 23);
	// An all-zero date has day number -31, so the counter is -31 - t, written here as a minus sign
	// before t + 31.
	EXPECT_EQ(counter(0, 0, 0), "-" + std::to_string(t + 31));
}

TEST(DayCounter, CarriedReferenceDates)
{
	EXPECT_EQ(counter(2, 30, 2027, LocalDate{2027, 3, 2}), "0");
	// Month 13 of 2026 is January 2027, so this is the same 9 days as to 1 January 2027.
	EXPECT_EQ(counter(13, 1, 2026), "9");
}

// ---- date text and month line --------------------------------------------

struct DateTextCase {
	const char* name;
	LocalDate date;
	std::string_view date_text;
	std::string_view month_line;
};

class DateTexts : public ::testing::TestWithParam<DateTextCase> {};

TEST_P(DateTexts, FormatsInEnglish)
{
	const DateTextCase& c = GetParam();
	EXPECT_EQ(date_text(c.date).text(), c.date_text);
	EXPECT_EQ(month_line_text(c.date).text(), c.month_line);
	// The length includes the trailing blank and is the same for every date, since day and year
	// are padded to two digits: 5 June 2026 is "Jun 05, 26 ".
	EXPECT_EQ(date_text(c.date).length, 11u);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateTexts,
    ::testing::Values(
        DateTextCase{"december", {2026, 12, 23}, "Dec 23, 26 ", "December, 2026"},
        DateTextCase{"fifth_of_a_month", {2026, 6, 5}, "Jun 05, 26 ", "June, 2026"},
        DateTextCase{"year_ending_in_05", {2005, 3, 15}, "Mar 15, 05 ", "March, 2005"},
        DateTextCase{"september_is_longest", {2026, 9, 30}, "Sep 30, 26 ", "September, 2026"},
        DateTextCase{"first_of_january", {2000, 1, 1}, "Jan 01, 00 ", "January, 2000"},
        DateTextCase{"year_1997", {1997, 2, 28}, "Feb 28, 97 ", "February, 1997"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateTexts, EveryMonthName)
{
	const char* abbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
	                       "July",    "August",   "September", "October", "November", "December"};
	// Months count from 1 and the arrays from 0, hence the month - 1 below.
	for (int month = 1; month <= 12; ++month) {
		LocalDate d{2026, month, 1};
		EXPECT_EQ(date_text(d).text(), std::string(abbreviations[month - 1]) + " 01, 26 ");
		EXPECT_EQ(month_line_text(d).text(), std::string(names[month - 1]) + ", 2026");
	}
}

} // namespace
} // namespace yrt
