// SPDX-License-Identifier: MIT
#include "settings.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace yrt {
namespace {

using test::bytes_of;

// Reads a settings file made of `content` as program `use` does.
class SettingsFileTest : public test::ScratchDir {
protected:
	// Writes the content as yrt_post.cfg in the scratch directory and reads it back through
	// read_settings(). The result of the read goes to ok_, and the settings are returned even when
	// it failed, so tests check ok_ before they trust the texts.
	Settings read(std::string_view content, SettingsUse use)
	{
		test::write_file(path("yrt_post.cfg"), content);
		// read_settings() takes no path and looks in the current directory. That directory belongs
		// to the whole process, so it is put back before the function returns.
		std::filesystem::path old = std::filesystem::current_path();
		std::filesystem::current_path(dir());
		Settings settings;
		ok_ = read_settings(use, settings);
		std::filesystem::current_path(old);
		return settings;
	}
	// Holds the outcome of the latest read() and is false until one succeeds.
	bool ok_ = false;
};

const char* const board_settings = "C:\\BBS\\USERS.DAT\r\n"
                                   "C:\\BBS\\BULL\\MONTHLY.ASC\r\n"
                                   "  Top Posters of the Month\r\n"
                                   "Last Winner\r\n"
                                   "Sysop Vendraxo\r\n"
                                   "All-Time Top Ten\r\n"
                                   "01,20,1997\r\n"
                                   "Days to the Picnic\r\n";

// The monthly program uses every line but the sixth, the header of the other bulletin. The leading
// blanks of its own header survive.
TEST_F(SettingsFileTest, MonthlyProgramTakesItsLines)
{
	Settings s = read(board_settings, SettingsUse::monthly);
	ASSERT_TRUE(ok_);
	EXPECT_EQ(s.user_file_path.text(), "C:\\BBS\\USERS.DAT");
	EXPECT_EQ(s.bulletin_path.text(), "C:\\BBS\\BULL\\MONTHLY.ASC");
	EXPECT_EQ(s.header_text.text(), "  Top Posters of the Month");
	EXPECT_EQ(s.last_winner_text.text(), "Last Winner");
	EXPECT_EQ(s.credit_line_text.text(), "Sysop Vendraxo");
	EXPECT_EQ(s.reference_date.month, 1);
	EXPECT_EQ(s.reference_date.day, 20);
	EXPECT_EQ(s.reference_date.year, 1997);
	EXPECT_EQ(s.counter_text.text(), "Days to the Picnic");
}

TEST_F(SettingsFileTest, AllTimeProgramTakesLineSixAsHeader)
{
	Settings s = read(board_settings, SettingsUse::all_time);
	ASSERT_TRUE(ok_);
	EXPECT_EQ(s.header_text.text(), "All-Time Top Ten");
	EXPECT_EQ(s.last_winner_text.text(), "");
}

TEST_F(SettingsFileTest, MaintenanceReadsLineOneOnly)
{
	// One line without a line end is a complete file for this program.
	Settings s = read("USERS.DAT", SettingsUse::maintenance);
	ASSERT_TRUE(ok_);
	EXPECT_EQ(s.user_file_path.text(), "USERS.DAT");
	EXPECT_EQ(s.bulletin_path.text(), "");
}

TEST_F(SettingsFileTest, MissingFileFails)
{
	Settings s;
	std::filesystem::path old = std::filesystem::current_path();
	std::filesystem::current_path(dir());
	// The scratch directory is still empty here. EXPECT is used and not ASSERT, because an early
	// return would leave the process in the wrong directory.
	EXPECT_FALSE(read_settings(SettingsUse::maintenance, s));
	// A directory of the right name exists but cannot be read as a file. On some platforms opening
	// it succeeds and only the read fails, so both steps have to count as failure.
	std::filesystem::create_directory("yrt_post.cfg");
	EXPECT_FALSE(read_settings(SettingsUse::maintenance, s));
	std::filesystem::current_path(old);
}

// The reader reads the file a piece at a time: a line that runs past the
// first piece goes on in the next, and a CR LF split between two pieces is
// still one line end.
TEST_F(SettingsFileTest, ALineRunsOnPastTheFirstRead)
{
	test::write_file(path("yrt_post.cfg"), std::string(511, 'x') + "\r\nbull\r\n" +
	                                           std::string(1500, 'y') + "\nz");
	std::filesystem::path old = std::filesystem::current_path();
	std::filesystem::current_path(dir());
	SettingsFile file;
	// The raw lines are needed here, with their lengths and line ends, which the fixture's read()
	// does not hand out.
	bool read = read_settings_file(file);
	std::filesystem::current_path(old);
	ASSERT_TRUE(read);
	// The length is that of the whole line, however little of it a caller later takes with text().
	EXPECT_EQ(file.line(1).length, 511u);
	EXPECT_EQ(file.line(1).end, LineEnd::cr_lf);
	EXPECT_EQ(test::text_of(file.line(2).text(10)), "bull");
	EXPECT_EQ(file.line(3).length, 1500u);
	EXPECT_EQ(file.line(3).end, LineEnd::lf);
	EXPECT_EQ(test::text_of(file.line(4).text(10)), "z");
	EXPECT_EQ(file.line(4).end, LineEnd::none);
	EXPECT_EQ(file.lines_present, 4);
	// A line behind the last may be asked for; it answers that it is not present.
	EXPECT_FALSE(file.line(5).present);
	EXPECT_FALSE(file.more_lines);
}

// The lines read once serve every program: each takes its own lines.
TEST(SettingsFor, EachProgramTakesItsLinesFromOneRead)
{
	// The lines come from memory, so this test needs neither a scratch directory nor a change of
	// the current one.
	SettingsFile file = settings_file_of(bytes_of(board_settings));
	EXPECT_EQ(file.lines_present, 8);
	Settings monthly = settings_for(SettingsUse::monthly, file);
	Settings all_time = settings_for(SettingsUse::all_time, file);
	Settings maintenance = settings_for(SettingsUse::maintenance, file);
	EXPECT_EQ(monthly.header_text.text(), "  Top Posters of the Month");
	EXPECT_EQ(monthly.last_winner_text.text(), "Last Winner");
	EXPECT_EQ(all_time.header_text.text(), "All-Time Top Ten");
	EXPECT_EQ(all_time.last_winner_text.text(), "");
	EXPECT_EQ(all_time.reference_date.day, 20);
	EXPECT_EQ(maintenance.user_file_path.text(), "C:\\BBS\\USERS.DAT");
	EXPECT_EQ(maintenance.bulletin_path.text(), "");
	EXPECT_EQ(maintenance.reference_date.year, 0);
	EXPECT_EQ(settings_lines_read(SettingsUse::maintenance), 1);
	EXPECT_EQ(settings_lines_read(SettingsUse::monthly), 8);
	// With a limit of 1 the second line is not kept, and more_lines tells that the content went
	// on. A caller can thus tell a short file from a read that stopped early.
	EXPECT_FALSE(settings_file_of(bytes_of("a\nb\n"), 1).line(2).present);
	EXPECT_TRUE(settings_file_of(bytes_of("a\nb\n"), 1).more_lines);
}

// A view made from a plain literal ends at the first NUL, so content with a NUL inside would need
// the sv suffix.
struct LineCase {
	const char* name;
	std::string_view content;   // the whole file
	SettingsUse use;
	std::string_view line1;     // user_file_path
	std::string_view line2;     // bulletin_path
	std::string_view header;    // header_text
};

// The fixture brings its own base class, so the parameter is added through WithParamInterface and
// not through TestWithParam.
class SettingsLines : public SettingsFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SettingsLines, ValuesAsTheProgramTakesThem)
{
	const LineCase& c = GetParam();
	Settings s = read(c.content, c.use);
	ASSERT_TRUE(ok_);
	EXPECT_EQ(s.user_file_path.text(), c.line1);
	EXPECT_EQ(s.bulletin_path.text(), c.line2);
	EXPECT_EQ(s.header_text.text(), c.header);
}

const std::string forty(40, 'x');
const std::string seventy(70, 'h');

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLines,
    ::testing::Values(
        LineCase{"cr_lf", "users\r\nbull\r\n", SettingsUse::maintenance, "users", "", ""},
        LineCase{"lf_only", "users\nbull\n", SettingsUse::monthly, "users", "bull", ""},
        LineCase{"last_line_without_end", "users", SettingsUse::maintenance, "users", "", ""},
        LineCase{"empty_line", "\r\nbull\r\n", SettingsUse::monthly, "", "bull", ""},
        LineCase{"lone_lf", "\nbull\n", SettingsUse::monthly, "", "bull", ""},
        LineCase{"lone_cr_kept", "us\rers\n", SettingsUse::maintenance, "us\rers", "", ""},
        LineCase{"cr_at_end_of_file_dropped", "users\r", SettingsUse::maintenance, "users", "", ""},
        LineCase{"crs_at_end_of_file_one_dropped", "users\r\r", SettingsUse::maintenance,
                 "users\r", "", ""},
        LineCase{"cr_at_end_of_line_two_dropped", "users\r\nbull\r", SettingsUse::monthly,
                 "users", "bull", ""},
        LineCase{"blanks_and_tabs_kept", " \tusers \r\n", SettingsUse::maintenance, " \tusers ",
                 "", ""},
        LineCase{"exactly_the_maximum", "1234567890123456789012345678901234\r\n",
                 SettingsUse::maintenance, "1234567890123456789012345678901234", "", ""},
        LineCase{"cut_to_the_maximum_without_shifting",
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\nbull\r\n", SettingsUse::monthly,
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "bull", ""},
        LineCase{"over_ninety_four_bytes_does_not_shift",
                 "u\r\n"
                 "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
                 "bbbbbbbbbbbbbbbbbbbb\r\nheader\r\n",
                 SettingsUse::monthly, "u", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "header"},
        LineCase{"missing_lines_are_empty", "users\r\nbull\r\n", SettingsUse::all_time, "users",
                 "bull", ""},
        LineCase{"all_time_header_cut_at_64",
                 "u\r\nb\r\n3\r\n4\r\n5\r\n"
                 "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh\r\n",
                 SettingsUse::all_time, "u", "b",
                 "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"
                 "hhhhhhhh"},
        LineCase{"monthly_header_cut_at_38",
                 "u\r\nb\r\nmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\r\n", SettingsUse::monthly,
                 "u", "b", "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
        LineCase{"bytes_kept_as_they_are", "\xC9\xCD\xBB\x01\xFF\r\n", SettingsUse::maintenance,
                 "\xC9\xCD\xBB\x01\xFF", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, TextsCutToTheirMaximums)
{
	std::string content = "u\r\nb\r\n3\r\n" + std::string(30, 'w') + "\r\n" +
	                      std::string(50, 'c') + "\r\n6\r\n01,20,1997\r\n" +
	                      std::string(50, 'k') + "\r\n";
	Settings s = read(content, SettingsUse::monthly);
	EXPECT_EQ(s.last_winner_text.text(), std::string(20, 'w'));
	EXPECT_EQ(s.credit_line_text.text(), std::string(44, 'c'));
	EXPECT_EQ(s.counter_text.text(), std::string(42, 'k'));
}

// A part that the line does not supply is expected as 0.
struct DateCase {
	const char* name;
	std::string_view line;
	int month, day, year;
};

class ReferenceDateLine : public ::testing::TestWithParam<DateCase> {};

// The places are fixed by the first comma: the month is in the two characters before it, the day
// in the two after it, and the year starts four places behind it. The character between day and
// year is skipped unread.
TEST_P(ReferenceDateLine, ReadsMonthDayYearAroundTheFirstComma)
{
	ReferenceDate d = parse_reference_date(bytes_of(GetParam().line));
	EXPECT_EQ(d.month, GetParam().month);
	EXPECT_EQ(d.day, GetParam().day);
	EXPECT_EQ(d.year, GetParam().year);
}

// In "01,5,1997" the day is read from "5,", the next character, the 1, is skipped as the
// separator, and the year becomes 997. In "1201,20,1997" only the "01" counts as the month. Ranges
// are not checked, so month 13 and day 0 pass through, and without a comma all three are 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReferenceDateLine,
    ::testing::Values(DateCase{"plain", "01,20,1997", 1, 20, 1997},
                      DateCase{"blank_for_leading_zero", " 1,20,1997", 1, 20, 1997},
                      DateCase{"text_after_year_ignored", "12,31,1997 and more", 12, 31, 1997},
                      DateCase{"two_digit_year", "01,20,97", 1, 20, 97},
                      DateCase{"one_digit_day_shifts_year", "01,5,1997", 1, 5, 997},
                      DateCase{"no_comma", "01201997", 0, 0, 0},
                      DateCase{"empty", "", 0, 0, 0},
                      DateCase{"comma_first", ",20,1997", 0, 20, 1997},
                      DateCase{"comma_second", "1,20,1997", 1, 20, 1997},
                      DateCase{"only_two_before_comma", "1201,20,1997", 1, 20, 1997},
                      DateCase{"second_comma_not_looked_for", "01,20;1997", 1, 20, 1997},
                      DateCase{"out_of_range_taken_as_given", "13,00,1997", 13, 0, 1997},
                      DateCase{"short_line", "02,3", 2, 3, 0},
                      DateCase{"signs", "-1,+2,-100", -1, 2, -100}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt

namespace yrt {
namespace {

// An empty after can stand for failure because a successful result contains at least the new text.
struct LineReplaceCase {
	const char* name;
	std::string_view before;
	std::string_view after;   // empty: the file has too few lines
};

// One line's text changes; its line end and every other byte stay.
TEST(SettingsWithLine, OnlyTheTextOfTheLineChanges)
{
	using namespace std::string_view_literals;
	const LineReplaceCase cases[] = {
	    {"CR LF", "U\r\nB\r\nH\r\nOld One\r\nC\r\n", "U\r\nB\r\nH\r\nNew\r\nC\r\n"},
	    {"LF", "U\nB\nH\nOld One\nC\n", "U\nB\nH\nNew\nC\n"},
	    {"mixed ends", "U\r\nB\nH\r\nOld\nC\r\nA\n7\r\n8\nmore\r\n", "U\r\nB\nH\r\nNew\nC\r\nA\n7\r\n8\nmore\r\n"},
	    {"the last line, no end", "U\nB\nH\nOld", "U\nB\nH\nNew"},
	    {"the last line, a CR alone", "U\r\nB\r\nH\r\nOld\r", "U\r\nB\r\nH\r\nNew\r"},
	    {"an empty line 4", "U\r\nB\r\nH\r\n\r\nC\r\n", "U\r\nB\r\nH\r\nNew\r\nC\r\n"},
	    {"a CR inside the line is text", "U\nB\nH\nOld\rOne\n", "U\nB\nH\nNew\n"},
	    {"two CRs before the LF: the first is text", "U\nB\nH\nOld\r\r\nC\n", "U\nB\nH\nNew\r\nC\n"},
	    {"NUL and CP437 bytes kept", "U\0\xCD\nB\nH\nOld\n\xBA\0\n"sv, "U\0\xCD\nB\nH\nNew\n\xBA\0\n"sv},
	    {"three lines", "U\r\nB\r\nH\r\n", ""},
	    {"three lines, the last without end", "U\r\nB\r\nH", ""},
	    {"empty", "", ""},
	};
	for (const LineReplaceCase& c : cases) {
		SCOPED_TRACE(c.name);
		// The output starts with a stray byte, so a call that appends to old content or leaves it
		// in place on failure is noticed: for a refused file the result must be empty.
		std::vector<unsigned char> replaced = {'x'};
		bool done = settings_with_line(bytes_of(c.before), last_winner_line, bytes_of("New"), replaced);
		EXPECT_EQ(done, !c.after.empty());
		EXPECT_TRUE(test::same_bytes(bytes_of(c.after), replaced));
	}
}

} // namespace
} // namespace yrt
