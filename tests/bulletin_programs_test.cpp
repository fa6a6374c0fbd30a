// yrtall and yrtmonth, run whole on real files with the clock set to
// 23 December 2026, their screens compared byte for byte with screens drawn
// here by hand.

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

using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;

constexpr std::string_view test_time = "2026-12-23 12:00:00";
constexpr std::string_view test_date_field = "Date: Dec 23, 26 ";
constexpr std::string_view test_month_line = "December, 2026";

// The two templates as the board shows them, in UTF-8 here for the eye; the
// file holds the same lines in CP437.
constexpr std::array<std::string_view, 15> all_time_picture = {
    " ╔═══════════════════════════════════════════════════════════════════════════╗",
    " ║                                                                           ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║ 1) ................................   2) ................................ ║",
    " ║ 3) ................................   4) ................................ ║",
    " ║ 5) ................................   6) ................................ ║",
    " ║ 7) ................................   8) ................................ ║",
    " ║ 9) ................................  10) ................................ ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║  Total Msgs.:                            Note #1:                         ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║         Congratulations All!<G>...See the Bulletins for Awards.           ║",
    " ║      There are Now                                                        ║",
    " ║                                                Bulletin Tool by Vendraxo  ║",
    " ╚═══════════════════════════════════════════════════════════════════════════╝",
};

constexpr std::array<std::string_view, 15> monthly_picture = {
    " ╔═══════════════════════════════════════════════════════════════════════════╗",
    " ║                                                                           ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║ 1) ................................   2) ................................ ║",
    " ║ 3) ................................   4) ................................ ║",
    " ║ 5) ................................   6) ................................ ║",
    " ║ 7) ................................   8) ................................ ║",
    " ║ 9) ................................  10) ................................ ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║  Total Msgs.:                            Last #1:                         ║",
    " ╠═══════════════════════════════════════════════════════════════════════════╣",
    " ║         Win Something Extra!<G>...See the Bulletins for Awards.           ║",
    " ║      There are Now                                                        ║",
    " ║                                                Bulletin Tool by Vendraxo  ║",
    " ╚═══════════════════════════════════════════════════════════════════════════╝",
};

// A line of the pictures in CP437: ASCII stays, the box characters become
// their single bytes.
Bytes cp437_of(std::string_view utf8)
{
	struct Box {
		std::string_view utf8;
		unsigned char cp437;
	};
	static constexpr Box boxes[] = {{"╔", 0xC9}, {"═", 0xCD}, {"╗", 0xBB}, {"║", 0xBA},
	                                {"╠", 0xCC}, {"╣", 0xB9}, {"╚", 0xC8}, {"╝", 0xBC}};
	Bytes out;
	for (std::size_t i = 0; i < utf8.size();) {
		bool boxed = false;
		for (const Box& b : boxes) {
			if (utf8.substr(i, b.utf8.size()) == b.utf8) {
				out.push_back(b.cp437);
				i += b.utf8.size();
				boxed = true;
				break;
			}
		}
		if (!boxed)
			out.push_back(static_cast<unsigned char>(utf8[i++]));
	}
	return out;
}

// The screen a run must leave: an empty line, the template, and the texts
// put over it by hand at a box line and a column.
class ExpectedScreen {
public:
	explicit ExpectedScreen(const std::array<std::string_view, 15>& picture)
	{
		bytes_ = {'\r', '\n'};
		for (std::string_view line : picture) {
			Bytes b = cp437_of(line);
			EXPECT_EQ(b.size(), 78u) << line;
			bytes_.insert(bytes_.end(), b.begin(), b.end());
			bytes_.push_back('\r');
			bytes_.push_back('\n');
		}
	}

	// Text that runs past its line goes on over the line end, as in the file.
	ExpectedScreen& put(std::size_t line, std::size_t column, std::string_view text)
	{
		std::size_t at = 2 + 80 * line + column;
		for (char c : text)
			bytes_.at(at++) = static_cast<unsigned char>(c);
		return *this;
	}

	const Bytes& bytes() const { return bytes_; }

private:
	Bytes bytes_;
};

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
	s.put(3, 6, "Ada Kestrel").put(3, 35, "61000");    // five digits run two past the dots
	s.put(3, 44, "Tamsin Grey").put(3, 73, "40000");   // ... over the right border
	s.put(4, 6, "Quill Harrow").put(4, 35, "7777");
	s.put(4, 44, "Orla Fenwick").put(4, 73, "1520");
	s.put(5, 6, "Basil Thorncroft").put(5, 35, "987");
	s.put(5, 44, "Juno Abernathy").put(5, 73, "456");
	s.put(6, 6, "Rory Tillman").put(6, 35, "345");
	s.put(6, 44, "Idris Calloway-Pennington-Rhys").put(6, 73, "123");   // covers the name's "s"
	s.put(7, 6, "Pell Marsh").put(7, 36, "88");
	s.put(7, 44, "Noel Brandt").put(7, 74, "12");      // Mina Oduya's 10 is 11th
	s.put(1, 13, "The Lantern Room - All-Time Top Ten Posters");
	s.put(9, 19, "112332");                            // all but the sysop, below 10 too
	s.put(9, 26, test_date_field);
	s.put(9, 53, "Ada Kestrel");
	s.put(12, 22, "9");
	s.put(12, 27, "days until the New Year");
	s.put(13, 3, "Call The Lantern Room today!");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("bull/yrt_all.asc")));
	EXPECT_FALSE(std::filesystem::exists(path("bull/monthly.asc")));
}

TEST_F(TypicalBoard, Monthly)
{
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	ExpectedScreen s(monthly_picture);
	s.put(3, 6, "Tamsin Grey").put(3, 35, "40000");    // unsigned, not -25536
	s.put(3, 44, "Pell Marsh").put(3, 73, "30000");
	s.put(4, 6, "Quill Harrow").put(4, 35, "315");
	s.put(4, 44, "Idris Calloway-Pennington-Rhys").put(4, 74, "64");
	s.put(5, 6, "Orla Fenwick").put(5, 36, "42");
	s.put(5, 44, "Rory Tillman").put(5, 74, "19");
	s.put(6, 6, "Basil Thorncroft").put(6, 37, "7");
	s.put(6, 44, "Noel Brandt").put(6, 75, "5");
	s.put(7, 6, "Ada Kestrel").put(7, 37, "3");
	// Place 10 would show a user with no message this month: the places end.
	s.put(9, 17, "70455");
	s.put(9, 22, test_date_field);
	s.put(1, 52, test_month_line);
	s.put(9, 53, "Wren Halloway");
	s.put(12, 22, "9");
	s.put(12, 27, "days until the New Year");
	s.put(13, 3, "Call The Lantern Room today!");
	s.put(1, 13, "Top Posters of December");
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
	s.put(3, 37, "0");   // place 1 shows the count 0 of the empty slot; the rest stay dotted
	s.put(1, 13, "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123");
	s.put(9, 19, "0");
	s.put(9, 26, test_date_field);
	s.put(12, 22, "-22");   // the reference date has passed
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
	s.put(3, 6, "Lone Reader");   // the name of place 1 without its count 0; the rest dotted
	s.put(9, 17, "0");
	s.put(9, 22, test_date_field);
	s.put(1, 52, test_month_line);
	s.put(9, 53, "Nobody yet");
	s.put(12, 22, "0");
	s.put(12, 27, "is today");
	s.put(1, 13, "Quiet Month");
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
	s.put(9, 17, "0");
	s.put(9, 22, test_date_field);
	s.put(1, 52, test_month_line);
	s.put(12, 22, "1");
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
	s.put(3, 6, "Hazel Morrow").put(3, 35, "9001");
	s.put(3, 44, "Cato Wilde").put(3, 73, "8500");
	s.put(4, 6, "Elsa Brenner").put(4, 35, "8123");
	s.put(4, 44, "Gideon Holt").put(4, 73, "7990");
	s.put(5, 6, "Lark Ellison").put(5, 35, "7000");
	s.put(5, 44, "Mose Tran").put(5, 73, "6543");
	s.put(6, 6, "Nadia Roe").put(6, 35, "6001");
	s.put(6, 44, "Otto Varga").put(6, 73, "5555");
	s.put(7, 6, "Pia Lund").put(7, 35, "5432");
	s.put(7, 44, "Silas Crane").put(7, 73, "5010");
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
	s.put(1, 13, "Busy Board");
	s.put(9, 19, std::to_string(sum_from_ten + lurkers));   // every user's stored total
	s.put(9, 26, test_date_field);
	s.put(9, 53, "Hazel Morrow");
	s.put(12, 22, "9");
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
	// six digits run one column into the date field, which is written later.
	s.put(9, 17, std::to_string(sum_from_ten));
	s.put(9, 22, test_date_field);
	s.put(1, 52, test_month_line);
	s.put(12, 22, "9");
	s.put(1, 13, "Busy Month");
	EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin("yrt_month.asc")));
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

// A bulletin path that names the user file itself is refused: the screen
// would replace the board's user file.
TEST_F(BulletinProgram, BulletinThatIsTheUserFileIsRefused)
{
	struct Case {
		const char* program;
		const char* user_file;
		const char* line_2;
		std::string_view message;
	};
	for (Case c : {Case{"yrtmonth", "USERS.DAT", "USERS.DAT", " Can't open USERS.DAT"},
	               Case{"yrtmonth", "USERS.DAT", "./USERS.DAT", " Can't open ./USERS.DAT"},
	               Case{"yrtall", "yrt_all.asc", "monthly.asc", " Can't open yrt_all.asc"}}) {
		const RecordFields user_records[] = {{.name = "Orla Fenwick", .stored_total = rolled_total("50"),
		                             .month_counter = 50}};
		Bytes before = test::user_file_of(user_records);
		test::write_file(path(c.user_file), before);
		settings({c.user_file, c.line_2, "", "", "", "", "01,01,2027", ""});
		test::Run r = run(c.program);
		EXPECT_EQ(r.status, 1) << c.program << " " << c.line_2;
		EXPECT_EQ(r.output, c.message) << c.program << " " << c.line_2;
		EXPECT_TRUE(test::same_bytes(before, test::read_file(path(c.user_file))))
		    << c.program << " " << c.line_2;
		std::filesystem::remove(path(c.user_file));
	}
}

// When the user file can't be opened the board keeps showing the bulletin it
// had; a bulletin that didn't exist yet is created empty.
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
		ASSERT_TRUE(std::filesystem::exists(path(c.bulletin))) << c.program;
		EXPECT_EQ(std::filesystem::file_size(path(c.bulletin)), 0u) << c.program;
	}
}

TEST_F(BulletinProgram, BulletinThatCannotBeWritten)
{
	if (!std::filesystem::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full here";
	users({});
	settings({"USERS.DAT", "/dev/full", "", "", "", "", "01,01,2027", ""});
	test::Run r = run("yrtmonth");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, " Can't write /dev/full");
}

} // namespace
} // namespace yrt
