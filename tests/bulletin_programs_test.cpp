// SPDX-License-Identifier: MIT
// yrtall and yrtmonth, run whole on real files with the clock set to
// 23 December 2026, their screens compared byte for byte with screens drawn
// here by hand.

#include "screen_picture.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace yrt {
namespace {

using test::all_time_picture;
using test::Bytes;
using test::cp437_of;
using test::monthly_picture;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;

constexpr std::string_view test_time = "2026-12-23 12:00:00";
constexpr std::string_view test_date_field = "Date: Dec 23, 26 ";
constexpr std::string_view test_month_line = "December, 2026";

using test::ExpectedScreen;

class BulletinProgram : public test::ScratchDir {
protected:
	// The settings file: the lines as given, each ended by CR LF.
	void settings(std::initializer_list<std::string_view> lines)
	{
		std::string text;
		for (std::string_view line : lines) {
			text += line;
			text += "\r\n";
		}
		test::write_file(path("yrt_post.cfg"), text);
	}

	void users(std::span<const RecordFields> user_records)
	{
		test::write_file(path("USERS.DAT"), test::user_file_of(user_records));
	}

	test::Run run(std::string_view program) { return test::run_program(program, dir(), test_time); }

	Bytes bulletin(std::string_view name) const { return test::read_file(path(name)); }
};

// ------------------------------------------------------------ a typical board

struct BoardUser {
	const char* name;
	const char* total;       // stored total digits
	std::uint16_t counter;   // month counter
	unsigned char status = 0;
};

// Fourteen users: the sysop is excluded, a few stay below the all-time
// threshold of 10, four posted nothing this month, one name fills 30 of the
// 32 columns of its place, and the totals of both screens pass 65535.
constexpr BoardUser lantern_room[] = {
    {"Orla Fenwick", "1520", 42},
    {"Tamsin Grey", "40000", 40000},
    {"Basil Thorncroft", "987", 7},
    {"Sysop", "99999", 999, 0x08},
    {"Idris Calloway-Pennington-Rhys", "123", 64},
    {"Mina Oduya", "10", 0},
    {"Ferris Lowe", "9", 0},
    {"Quill Harrow", "7777", 315},
    {"Juno Abernathy", "456", 0},
    {"Pell Marsh", "88", 30000},
    {"Rory Tillman", "345", 19},
    {"Ada Kestrel", "61000", 3},
    {"Noel Brandt", "12", 5},
    {"Vera Quist", "5", 0},
};

class TypicalBoard : public BulletinProgram {
protected:
	void SetUp() override
	{
		BulletinProgram::SetUp();
		std::vector<RecordFields> user_records;
		for (const BoardUser& u : lantern_room)
			user_records.push_back({.name = u.name, .stored_total = rolled_total(u.total),
			                 .month_counter = u.counter, .status = u.status});
		users(user_records);
		settings({"USERS.DAT", "bull/monthly.asc", "Top Posters of December", "Wren Halloway",
		          "Call The Lantern Room today!", "The Lantern Room - All-Time Top Ten Posters",
		          "01,01,2027", "days until the New Year"});
		std::filesystem::create_directory(path("bull"));
	}
};

TEST_F(TypicalBoard, AllTime)
{
	test::Run r = run("yrtall");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(all_time_picture);
	s.at(3, 6, "Ada Kestrel").at(3, 35, "61000");    // five digits run two past the dots
	s.at(3, 44, "Tamsin Grey").at(3, 73, "40000");   // ... over the right border
	s.at(4, 6, "Quill Harrow").at(4, 35, "7777");
	s.at(4, 44, "Orla Fenwick").at(4, 73, "1520");
	s.at(5, 6, "Basil Thorncroft").at(5, 35, "987");
	s.at(5, 44, "Juno Abernathy").at(5, 73, "456");
	s.at(6, 6, "Rory Tillman").at(6, 35, "345");
	s.at(6, 44, "Idris Calloway-Pennington-Rhys").at(6, 73, "123");   // covers the name's "s"
	s.at(7, 6, "Pell Marsh").at(7, 36, "88");
	s.at(7, 44, "Noel Brandt").at(7, 74, "12");      // Mina Oduya's 10 is 11th
	s.at(1, 13, "The Lantern Room - All-Time Top Ten Posters");
	s.at(9, 19, "112332");                            // all but the sysop, below 10 too
	s.at(9, 26, test_date_field);
	s.at(9, 53, "Ada Kestrel");
	s.at(12, 22, "9");
	s.at(12, 27, "days until the New Year");
	s.at(13, 3, "Call The Lantern Room today!");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("bull/yrt_all.asc")));
	EXPECT_FALSE(std::filesystem::exists(path("bull/monthly.asc")));
}

TEST_F(TypicalBoard, Monthly)
{
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(monthly_picture);
	s.at(3, 6, "Tamsin Grey").at(3, 35, "40000");    // unsigned, not -25536
	s.at(3, 44, "Pell Marsh").at(3, 73, "30000");
	s.at(4, 6, "Quill Harrow").at(4, 35, "315");
	s.at(4, 44, "Idris Calloway-Pennington-Rhys").at(4, 74, "64");
	s.at(5, 6, "Orla Fenwick").at(5, 36, "42");
	s.at(5, 44, "Rory Tillman").at(5, 74, "19");
	s.at(6, 6, "Basil Thorncroft").at(6, 37, "7");
	s.at(6, 44, "Noel Brandt").at(6, 75, "5");
	s.at(7, 6, "Ada Kestrel").at(7, 37, "3");
	// Place 10 would show a user with no message this month: the places end.
	s.at(9, 17, "70455");
	s.at(9, 22, test_date_field);
	s.at(1, 52, test_month_line);
	s.at(9, 53, "Wren Halloway");
	s.at(12, 22, "9");
	s.at(12, 27, "days until the New Year");
	s.at(13, 3, "Call The Lantern Room today!");
	s.at(1, 13, "Top Posters of December");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("bull/monthly.asc")));
	EXPECT_FALSE(std::filesystem::exists(path("bull/yrt_all.asc")));
}

TEST_F(TypicalBoard, OldBulletinIsReplacedWhole)
{
	// A longer file from before: nothing of it survives past the new screen.
	test::write_file(path("bull/monthly.asc"), Bytes(5000, 'x'));
	test::write_file(path("bull/yrt_all.asc"), bytes_of("short"));
	ASSERT_EQ(run("yrtmonth").status, 0);
	ASSERT_EQ(run("yrtall").status, 0);
	EXPECT_EQ(bulletin("bull/monthly.asc").size(), 1202u);
	EXPECT_EQ(bulletin("bull/yrt_all.asc").size(), 1202u);
	EXPECT_EQ(bulletin("bull/monthly.asc")[2], 0x20);
}

// A settings file cut after the CR of its last CR LF gives the screens that
// the whole file gives: the CR never reaches the caller's screen.
TEST_F(TypicalBoard, LoneCrAtTheEndOfTheSettingsFile)
{
	const Bytes settings_file = test::read_file(path("yrt_post.cfg"));
	ASSERT_EQ(settings_file.back(), '\n');
	const Bytes cut(settings_file.begin(), settings_file.end() - 1);
	for (std::string_view program : {"yrtall", "yrtmonth"}) {
		SCOPED_TRACE(program);
		std::string_view name = program == "yrtall" ? "bull/yrt_all.asc" : "bull/monthly.asc";
		test::write_file(path("yrt_post.cfg"), settings_file);
		ASSERT_EQ(run(program).status, 0);
		Bytes whole = bulletin(name);
		std::filesystem::remove(path(name));

		test::write_file(path("yrt_post.cfg"), cut);
		test::Run r = run(program);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output, "");
		EXPECT_TRUE(test::same_bytes(whole, bulletin(name)));
	}
}

// ------------------------------------------------------------ empty boards

TEST_F(BulletinProgram, AllTimeEmptyBoard)
{
	users({});
	// No directory on line 2 (a drive prefix is no directory): the bulletin
	// goes to the current directory. The header is kept to its first 64
	// characters, up to the right border.
	settings({"USERS.DAT", "C:ALLTIME.ASC", "", "", "",
	          "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789", "12,01,2026",
	          ""});
	test::Run r = run("yrtall");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(all_time_picture);
	s.at(3, 37, "0");   // place 1 shows the count 0 of the empty slot; the rest stay dotted
	s.at(1, 13, "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123");
	s.at(9, 19, "0");
	s.at(9, 26, test_date_field);
	s.at(12, 22, "-22");   // the reference date has passed
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_all.asc")));
}

TEST_F(BulletinProgram, MonthlyNobodyPosted)
{
	const RecordFields user_records[] = {
	    {.name = "Sysop", .month_counter = 50, .status = 0xFF},
	    {.name = "Lone Reader", .month_counter = 0},
	};
	users(user_records);
	settings({"USERS.DAT", "yrt_month.asc", "Quiet Month", "Nobody yet", "", "", "12,23,2026",
	          "is today"});
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(monthly_picture);
	s.at(3, 6, "Lone Reader");   // the name of place 1 without its count 0; the rest dotted
	s.at(9, 17, "0");
	s.at(9, 22, test_date_field);
	s.at(1, 52, test_month_line);
	s.at(9, 53, "Nobody yet");
	s.at(12, 22, "0");
	s.at(12, 27, "is today");
	s.at(1, 13, "Quiet Month");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_month.asc")));
}

TEST_F(BulletinProgram, MonthlyEmptyBoard)
{
	users({});
	settings({"USERS.DAT", "yrt_month.asc", "", "", "", "", "12,24,2026", ""});
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(monthly_picture);
	s.at(9, 17, "0");
	s.at(9, 22, test_date_field);
	s.at(1, 52, test_month_line);
	s.at(12, 22, "1");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_month.asc")));
}

// ------------------------------------------------------------ busy boards

struct Star {
	const char* name;
	std::uint16_t count;
};

// Ten users who lead, and one just behind them.
constexpr Star stars[] = {
    {"Hazel Morrow", 9001}, {"Cato Wilde", 8500}, {"Elsa Brenner", 8123}, {"Gideon Holt", 7990},
    {"Lark Ellison", 7000}, {"Mose Tran", 6543},  {"Nadia Roe", 6001},    {"Otto Varga", 5555},
    {"Pia Lund", 5432},     {"Silas Crane", 5010}, {"Tess Ward", 5009},
};

// The ten places of the stars on either screen: the four-digit counts end one
// column past the dots.
void put_star_places(ExpectedScreen& s)
{
	s.at(3, 6, "Hazel Morrow").at(3, 35, "9001");
	s.at(3, 44, "Cato Wilde").at(3, 73, "8500");
	s.at(4, 6, "Elsa Brenner").at(4, 35, "8123");
	s.at(4, 44, "Gideon Holt").at(4, 73, "7990");
	s.at(5, 6, "Lark Ellison").at(5, 35, "7000");
	s.at(5, 44, "Mose Tran").at(5, 73, "6543");
	s.at(6, 6, "Nadia Roe").at(6, 35, "6001");
	s.at(6, 44, "Otto Varga").at(6, 73, "5555");
	s.at(7, 6, "Pia Lund").at(7, 35, "5432");
	s.at(7, 44, "Silas Crane").at(7, 73, "5010");
}

// 900 ordinary users with the counts base to base + 899, 40 with small
// counts, and the stars spread among them, several far behind the point
// where the table first fills. `count` stores a count in the record.
std::vector<RecordFields> busy_board(unsigned base, auto count, std::uint32_t& sum_from_ten)
{
	std::vector<RecordFields> user_records;
	sum_from_ten = 0;
	for (unsigned i = 0; i < 900; ++i) {
		user_records.push_back(count("User " + std::to_string(i), static_cast<std::uint16_t>(base + i)));
		sum_from_ten += base + i;
	}
	for (unsigned i = 0; i < 40; ++i)
		user_records.push_back(count("Lurker " + std::to_string(i), static_cast<std::uint16_t>(i % 10)));
	std::size_t at = 0;
	for (const Star& star : stars) {
		at += 85;
		user_records.insert(user_records.begin() + static_cast<std::ptrdiff_t>(at), count(star.name, star.count));
		sum_from_ten += star.count;
	}
	return user_records;
}

TEST_F(BulletinProgram, AllTimeBusyBoardOverflowsTwice)
{
	std::uint32_t sum_from_ten = 0;
	auto user_records = busy_board(100, [](std::string name, std::uint16_t n) {
		return RecordFields{.name = std::move(name), .stored_total = rolled_total(std::to_string(n))};
	}, sum_from_ten);
	users(user_records);
	settings({"USERS.DAT", "", "", "", "", "Busy Board", "01,01,2027", ""});
	test::Run r = run("yrtall");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	std::uint32_t lurkers = 4 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
	ExpectedScreen s(all_time_picture);
	put_star_places(s);
	s.at(1, 13, "Busy Board");
	s.at(9, 19, std::to_string(sum_from_ten + lurkers));   // every user's stored total
	s.at(9, 26, test_date_field);
	s.at(9, 53, "Hazel Morrow");
	s.at(12, 22, "9");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_all.asc")));
}

TEST_F(BulletinProgram, MonthlyBusyBoardOverflowsTwice)
{
	std::uint32_t sum_from_ten = 0;
	auto user_records = busy_board(10, [](std::string name, std::uint16_t n) {
		return RecordFields{.name = std::move(name), .month_counter = n};
	}, sum_from_ten);
	users(user_records);
	settings({"USERS.DAT", "yrt_month.asc", "Busy Month", "", "", "", "01,01,2027", ""});
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(monthly_picture);
	put_star_places(s);
	// After the rescan the total counts only the users with 10 or more. Its
	// six digits don't fit the field's five columns before the date field:
	// it shows as the largest number the field holds.
	ASSERT_GT(sum_from_ten, 99999u);
	s.at(9, 17, "99999");
	s.at(9, 22, test_date_field);
	s.at(1, 52, test_month_line);
	s.at(12, 22, "9");
	s.at(1, 13, "Busy Month");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_month.asc")));
}

// A total of eight digits on the all-time screen: its field holds seven
// columns before the date field, and shows the largest number they hold.
TEST_F(BulletinProgram, AllTimeTotalWiderThanItsFieldShowsTheLargestItHolds)
{
	std::vector<RecordFields> user_records;
	std::uint32_t total = 0;
	for (unsigned place = 1; place <= 10; ++place) {
		std::uint16_t count = static_cast<std::uint16_t>(65536 - place);
		user_records.push_back({.name = "Leader " + std::to_string(place),
		                        .stored_total = rolled_total(std::to_string(count))});
		total += count;
	}
	for (unsigned i = 0; i < 160; ++i) {
		user_records.push_back({.name = "Regular " + std::to_string(i), .stored_total = rolled_total("60000")});
		total += 60000;
	}
	ASSERT_GT(total, 9999999u);
	users(user_records);
	settings({"USERS.DAT", "", "", "", "", "", "01,01,2027", ""});
	test::Run r = run("yrtall");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(all_time_picture);
	for (unsigned place = 1; place <= 10; ++place) {
		int line = 3 + static_cast<int>(place - 1) / 2;
		int column = place % 2 == 1 ? 6 : 44;
		s.at(line, column, "Leader " + std::to_string(place));
		s.at(line, column + 29, std::to_string(65536 - place));   // five digits, two past the dots
	}
	s.at(9, 19, "9999999");
	s.at(9, 26, test_date_field);
	s.at(9, 53, "Leader 1");
	s.at(12, 22, "9");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_all.asc")));
}

// ------------------------------------------------------------ failures

struct FailureCase {
	const char* name;
	const char* program;
	const char* settings;        // nullptr: no settings file
	std::string_view message;
};

class BulletinFailures : public BulletinProgram,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BulletinFailures, PrintTheMessageAndExitOne)
{
	const FailureCase& c = GetParam();
	std::filesystem::create_directory(path("bull"));
	if (c.settings)
		test::write_file(path("yrt_post.cfg"), c.settings);
	const RecordFields user_records[] = {{.name = "Orla Fenwick", .stored_total = rolled_total("50"),
	                             .month_counter = 50}};
	users(user_records);

	test::Run r = run(c.program);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, c.message);
	// No bulletin was created anywhere.
	std::set<std::string> left;
	for (const auto& entry : std::filesystem::directory_iterator(dir()))
		left.insert(entry.path().filename().string());
	std::set<std::string> expected = {"USERS.DAT", "bull"};
	if (c.settings)
		expected.insert("yrt_post.cfg");
	EXPECT_EQ(left, expected);
	EXPECT_TRUE(std::filesystem::is_empty(path("bull")));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BulletinFailures,
    ::testing::Values(
        FailureCase{"all_time_no_settings", "yrtall", nullptr, " Can't open file yrt_post.cfg\n"},
        FailureCase{"monthly_no_settings", "yrtmonth", nullptr, " Can't open file yrt_post.cfg\n"},
        FailureCase{"all_time_directory_missing", "yrtall", "USERS.DAT\r\nnodir/monthly.asc\r\n",
                    " Can't open nodir/yrt_all.asc"},
        FailureCase{"monthly_directory_missing", "yrtmonth", "USERS.DAT\r\nnodir/monthly.asc\r\n",
                    " Can't open nodir/monthly.asc"},
        FailureCase{"monthly_empty_line_2", "yrtmonth", "USERS.DAT\r\n\r\n", " Can't open "},
        FailureCase{"monthly_bulletin_is_a_directory", "yrtmonth", "USERS.DAT\r\nbull\r\n",
                    " Can't open bull"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bulletin path that leads to the user file itself, by its own name or by
// a hard or symbolic link, is refused: the screen would replace the board's
// user file.
TEST_F(BulletinProgram, BulletinThatIsTheUserFileIsRefused)
{
	enum class Link { none, hard, symbolic };
	struct Case {
		const char* program;
		const char* user_file;
		const char* line_2;
		std::string_view message;
		Link link = Link::none;   // line 2 names a link to the user file
	};
	for (Case c : {Case{"yrtmonth", "USERS.DAT", "USERS.DAT", " Can't open USERS.DAT"},
	               Case{"yrtmonth", "USERS.DAT", "./USERS.DAT", " Can't open ./USERS.DAT"},
	               Case{"yrtall", "yrt_all.asc", "monthly.asc", " Can't open yrt_all.asc"},
	               Case{"yrtmonth", "USERS.DAT", "HARD.ASC", " Can't open HARD.ASC", Link::hard},
	               Case{"yrtmonth", "USERS.DAT", "SOFT.ASC", " Can't open SOFT.ASC", Link::symbolic}}) {
		const RecordFields user_records[] = {{.name = "Orla Fenwick", .stored_total = rolled_total("50"),
		                             .month_counter = 50}};
		Bytes before = test::user_file_of(user_records);
		test::write_file(path(c.user_file), before);
		if (c.link == Link::hard)
			std::filesystem::create_hard_link(path(c.user_file), path(c.line_2));
		if (c.link == Link::symbolic)
			std::filesystem::create_symlink(c.user_file, path(c.line_2));
		settings({c.user_file, c.line_2, "", "", "", "", "01,01,2027", ""});
		test::Run r = run(c.program);
		EXPECT_EQ(r.status, 1) << c.program << " " << c.line_2;
		EXPECT_EQ(r.output, c.message) << c.program << " " << c.line_2;
		EXPECT_TRUE(test::same_bytes(before, test::read_file(path(c.user_file))))
		    << c.program << " " << c.line_2;
		std::filesystem::remove(path(c.user_file));
		if (c.link != Link::none)
			std::filesystem::remove(path(c.line_2));
	}
}

// When the user file can't be opened the board keeps showing the bulletin it
// had; a bulletin that didn't exist yet, which the program created, is
// removed again: a failed run leaves no empty bulletin behind.
TEST_F(BulletinProgram, MissingUserFileKeepsTheOldBulletin)
{
	struct Case {
		const char* program;
		const char* bulletin;
	};
	for (Case c : {Case{"yrtall", "yrt_all.asc"}, Case{"yrtmonth", "yrt_month.asc"}}) {
		settings({"MISSING.DAT", "yrt_month.asc", "", "", "", "", "01,01,2027", ""});
		test::write_file(path(c.bulletin), bytes_of("\r\n the old screen \xC9\xCD\xBB\r\n"));
		Bytes before = bulletin(c.bulletin);
		test::Run r = run(c.program);
		EXPECT_EQ(r.status, 1) << c.program;
		EXPECT_EQ(r.output, "Can't open MISSING.DAT ") << c.program;
		EXPECT_TRUE(test::same_bytes(before, bulletin(c.bulletin))) << c.program;

		std::filesystem::remove(path(c.bulletin));
		r = run(c.program);
		EXPECT_EQ(r.status, 1) << c.program;
		EXPECT_EQ(r.output, "Can't open MISSING.DAT ") << c.program;
		EXPECT_FALSE(std::filesystem::exists(path(c.bulletin))) << c.program;
	}
}

// A device is no bulletin: /dev/full, which fails every write, is refused
// at the open already (a full disk and a file-size limit, which fail the
// write of a real bulletin, are in file_safety_test.cpp).
TEST_F(BulletinProgram, DeviceAsBulletinIsRefused)
{
	if (!std::filesystem::exists("/dev/full") || test::windows_programs())
		GTEST_SKIP() << "no /dev/full here";
	users({});
	settings({"USERS.DAT", "/dev/full", "", "", "", "", "01,01,2027", ""});
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, " Can't open /dev/full");
}

} // namespace
} // namespace yrt
