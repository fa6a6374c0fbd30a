// SPDX-License-Identifier: MIT
// yrtcheck's reading of the date line: what the programs read from it, what
// to write instead, and the dates a line in another form may mean.

#include "date_check.h"

#include "dates.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace yrt {
namespace {

using test::bytes_of;

// Checks how a date line is read, written and, when it is in another form, interpreted. The first
// test turns dates into day numbers and back; the later ones feed lines to the reader and compare
// the fields, flags and digit counts it returns. Dates go back through the line writer, both to
// prove that a written line parses to the same date and to show the dates meant by a foreign form
// as lines to write.
TEST(DateCheck, CivilDateUndoesDayNumber)
{
	const std::vector<CivilDate> dates = {
	    {0, 1, 1},    {0, 2, 29},   {1, 1, 1},    {1900, 2, 28}, {1900, 3, 1},
	    {1997, 1, 20}, {2000, 2, 29}, {2026, 12, 31}, {9999, 12, 31}, {-1, 11, 30},
	};
	for (const CivilDate& date : dates) {
		SCOPED_TRACE(iso_date(date));
		std::int32_t n = day_number(static_cast<std::int16_t>(date.month),
		                            static_cast<std::int16_t>(date.day),
		                            static_cast<std::int16_t>(date.year));
		EXPECT_EQ(civil_date(n), date);
	}
	// Day 1 is 1 January of year 0. That year is a leap year of 366 days, so 1 January of year 1
	// is day 1 + 366 = 367.
	EXPECT_EQ(civil_date(1), (CivilDate{0, 1, 1}));
	EXPECT_EQ(civil_date(367), (CivilDate{1, 1, 1}));
}

TEST(DateCheck, ReadingAndWritingTheDateLine)
{
	struct Case {
		std::string line;
		// The two dates differ when a short field shifts the columns: "01,5,1997" is read as year
		// 997 but was written as 1997.
		ReferenceDate read;
		ReferenceDate written;
		// A date off the calendar keeps its fields: 31 April comes back as month 4, day 31, with
		// just this flag false.
		bool on_calendar;
	};
	const std::vector<Case> cases = {
	    {"01,20,1997\r\n", {1, 20, 1997}, {1, 20, 1997}, true},
	    {" 1,20,1997", {1, 20, 1997}, {1, 20, 1997}, true},
	    {"01,5,1997", {1, 5, 997}, {1, 5, 1997}, true},
	    {"04,31,1997", {4, 31, 1997}, {4, 31, 1997}, false},
	    {"13,01,1997", {13, 1, 1997}, {13, 1, 1997}, false},
	    {"12,31,1997 and more", {12, 31, 1997}, {12, 31, 1997}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		DateLineReading reading = read_date_line(bytes_of(c.line));
		EXPECT_TRUE(reading.has_comma);
		EXPECT_TRUE(reading.has_fields);
		EXPECT_EQ(reading.read.month, c.read.month);
		EXPECT_EQ(reading.read.day, c.read.day);
		EXPECT_EQ(reading.read.year, c.read.year);
		EXPECT_EQ(reading.written.month, c.written.month);
		EXPECT_EQ(reading.written.day, c.written.day);
		EXPECT_EQ(reading.written.year, c.written.year);
		EXPECT_EQ(reading.on_calendar, c.on_calendar);
	}
	EXPECT_FALSE(read_date_line(bytes_of("01201997")).has_comma);
	// One comma is not enough for the fields: the second separator here is a blank.
	EXPECT_FALSE(read_date_line(bytes_of("01,20 1997")).has_fields);

	EXPECT_EQ(date_line_for({1, 5, 1997}), "01,05,1997");
	EXPECT_EQ(date_line_for({12, 31, 97}), "12,31,97");
	// A month of three digits has no line, and the writer answers with an empty string.
	EXPECT_EQ(date_line_for({100, 1, 1997}), "");
	for (const ReferenceDate& date : {ReferenceDate{1, 5, 1997}, ReferenceDate{12, 31, 97}}) {
		std::string line = date_line_for(date);
		ReferenceDate read = parse_reference_date(bytes_of(line));
		EXPECT_EQ(read.month, date.month) << line;
		EXPECT_EQ(read.day, date.day) << line;
		EXPECT_EQ(read.year, date.year) << line;
	}
}

TEST(DateCheck, TheYearFieldsDigits)
{
	// Blanks and a sign before the year don't count as digits, so " +1997" gives 4. The count
	// doesn't depend on the second comma either: "01,20 1997" also gives 4.
	const std::vector<std::pair<std::string, std::size_t>> cases = {
	    {"01,20,1997", 4}, {"01,20,97", 2}, {"01,20, +1997", 4}, {"1,1,2027", 4},
	    {"01,20,", 0},     {"01,20 1997", 4}, {"01,20", 0},     {"01,20,19970", 5},
	};
	for (const auto& [line, digits] : cases)
		EXPECT_EQ(read_date_line(bytes_of(line)).year_digits, digits) << line;
}

TEST(DateCheck, DatesWrittenInAnotherForm)
{
	struct Case {
		std::string line;
		std::vector<std::string> lines_to_write;
	};
	// Where both orders are possible, the month-first date comes before the day-first one.
	// 31.12.1997 fits one order, and 05-05-1997 is the same date in both, so each gives one line.
	// Mixed separators, trailing text and two-digit years give none.
	const std::vector<Case> cases = {
	    {"1997-05-01", {"05,01,1997"}},
	    {"1997/5/1", {"05,01,1997"}},
	    {"01/05/1997", {"01,05,1997", "05,01,1997"}},
	    {"05-05-1997", {"05,05,1997"}},
	    {"31.12.1997", {"12,31,1997"}},
	    {"12/31/1997", {"12,31,1997"}},
	    {" 02/29/2000\t", {"02,29,2000"}},
	    {"02/30/1997", {}},
	    {"13/13/1997", {}},
	    {"1997-05-01x", {}},
	    {"01/05-1997", {}},
	    {"01/05/97", {}},
	    {"01/05/19970", {}},
	    {"001/05/1997", {}},
	    {"01,05,1997", {}},
	    {"01 05 1997", {}},
	    {"", {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		DatesMeant meant = dates_meant(bytes_of(c.line));
		std::vector<std::string> lines;
		for (std::size_t i = 0; i < meant.count; ++i)
			lines.push_back(date_line_for(meant.dates[i]));
		EXPECT_EQ(lines, c.lines_to_write);
	}
}

} // namespace
} // namespace yrt
