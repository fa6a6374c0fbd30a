// SPDX-License-Identifier: MIT
// yrtcheck, run whole on real boards in a scratch directory.

#include "board_check.h"
#include "close_journal.h"
#include "update_walk.h"
#include "user_file.h"
#include "cp437.h"
#include "fault_seam.h"
#include "files.h"
#include "locks.h"
#include "screen.h"
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;

// Every run of a board sees the same day, so that the day counter and the
// date fields are known.
constexpr std::string_view today = "2026-12-23 12:00:00";

using SettingsLines = std::array<std::string, 8>;

const SettingsLines clean_lines = {
    "USERS",
    "bull/month.asc",
    "Top Ten Posters of the Month",
    "Sam Spade, the Champ",   // exactly its maximum: kept whole, no warning
    "Our board, since 1994",
    "All-Time Top Ten Posters",
    "12,31,2030",
    "days left until the big party!",
};

// The last line gets its line end too, so the default text ends in CR LF; the case without a final
// line end is made by cutting exactly those two characters off. Passing "\n" gives the eight LF
// line ends that the report then notes.
std::string settings_text(const SettingsLines& lines, std::string_view line_end = "\r\n")
{
	std::string text;
	for (const std::string& line : lines)
		text += line + std::string(line_end);
	return text;
}

// The clean board's settings with line `number` (1 to 8) replaced.
std::string with_line(int number, std::string_view text)
{
	// A copy is changed, so the shared table stays clean for the tests after this one. Because
	// text is a view with a length, a NUL byte inside it reaches the file as long as the caller
	// passes a counted string and not a bare literal.
	SettingsLines lines = clean_lines;
	lines[static_cast<std::size_t>(number - 1)] = std::string(text);
	return settings_text(lines);
}

// The expected figures come from these five. SYSOP, Sam Spade and Bob add up to the all-time
// total, 503 + 480 + 9 = 992, though Bob's 9 is under the threshold of 10. Hidden's status bit
// 0x08 excludes that record from both rankings. The month's messages are 12 + 40 + 3 + 7 = 62. The
// order counts as well: tests take index 0 for the sysop and change the users at 1 and 2.
std::vector<RecordFields> clean_users()
{
	return {
	    {.name = "SYSOP", .stored_total = rolled_total("503"), .month_counter = 12},
	    {.name = "Sam Spade", .stored_total = rolled_total("480"), .month_counter = 40},
	    {.name = "Bob", .stored_total = rolled_total("9"), .month_counter = 3},
	    {.name = "Hidden", .stored_total = rolled_total("900"), .month_counter = 99, .status = 0x08},
	    {.name = "Ann", .stored_total = {}, .month_counter = 7},
	};
}

// The first-of-month script that yrtfirst finds: a /bin/sh script, or on
// Windows a batch file.
std::string script_name()
{
	return test::windows_programs() ? "yrt_1st.bat" : "yrt_1st";
}

// The bulletin refresh's name, as the board's system looks for it.
std::string refresh_name()
{
	return test::windows_programs() ? "yrt_refresh.bat" : "yrt_refresh";
}

// yrtfirst's line of the report on a board with its script, in the middle
// of a month without a record of --catch-up yet.
std::string yrtfirst_line()
{
	return "  yrtfirst runs as configured; on the next 1st of a month its --catch-up run runs \"" +
	       script_name() + "\"\n";
}

// Whether the programs under test run as root, which has a section of the
// report of its own.
bool root_run()
{
	// The effective user id of this test process stands for that of the programs it starts. The
	// report has an extra section in a run as root, so the expected text of the clean board
	// depends on this answer.
	return !test::windows_programs() && ::geteuid() == 0;
}

// The line of the report that names a program stopping with `message`.
std::string stop_line(std::string_view program, std::string_view message)
{
	// The message goes through the same quoting as the report, blanks at either end included. For
	// yrtroll and "Can't open USERS " the result is two blanks, then yrtroll stops with "Can't
	// open USERS ", then a line end. A message without its trailing blank would not be found.
	return "  " + std::string(program) + " stops with " +
	       quoted_message(bytes_of(message)) + "\n";
}

// Every file and directory below `dir`, with each file's bytes.
std::map<std::string, Bytes> snapshot(const std::filesystem::path& dir)
{
	// The result is keyed by path relative to dir, so two snapshots of one directory can be
	// compared entry by entry whatever order the iterator visits them in.
	std::map<std::string, Bytes> files;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
		std::string name = entry.path().lexically_relative(dir).string();
		// The slash keeps a directory apart from an empty file of the same name, which would have
		// the same empty bytes. An empty directory that a run created is therefore noticed too.
		if (entry.is_directory())
			files[name + "/"] = {};
		else
			files[name] = test::read_file(entry.path());
	}
	return files;
}

// The JSON report of a run, parsed back.
using Json = nlohmann::json;

Json parsed(const test::Run& r)
{
	// With exceptions switched off, text that is no JSON gives a discarded value in place of a
	// throw. The expectation below can then print what the program wrote, which says more than a
	// parse error would.
	Json json = Json::parse(r.output, nullptr, false);
	EXPECT_FALSE(json.is_discarded()) << r.output;
	return json;
}

// The fixture puts a board together in a scratch directory and runs programs on it. Its members
// are public because the tables hold functions that take a Yrtcheck&: the tests are classes
// derived from this one, and C++ doesn't let a derived class reach protected members through a
// reference to its base.
class Yrtcheck : public test::ScratchDir {
public:
	// The tables of boards below arrange each board through these.
	using ScratchDir::dir;
	using ScratchDir::path;

	// The text is the whole file, line ends included. That lets a test hand over a file cut short,
	// one with a byte-order mark or one in UTF-16, which a function taking eight lines could not
	// express.
	void settings(std::string_view text) { test::write_file(path("yrt_post.cfg"), text); }
	void users(std::span<const unsigned char> bytes) { test::write_file(path("USERS"), bytes); }

	// The clean board: the settings above, five users and the bulletin
	// directory, with no bulletin written yet.
	void clean_board()
	{
		// Settings, user file, bulletin folder and both scripts together leave yrtcheck without a
		// warning, so a warning in a test comes from what that test changed afterwards. Call this
		// first and make the changes after it, since it writes these files anew.
		settings(settings_text(clean_lines));
		std::vector<RecordFields> user_records = clean_users();
		users(test::user_file_of(user_records));
		// An existing directory is no error here, so tests may call clean_board again in the same
		// scratch directory. Nothing is removed by it, however: a test that renames files or adds
		// some must empty the directory itself before the next case.
		std::filesystem::create_directory(path("bull"));
		// The script has yrtroll between the two bulletins, so the monthly screen is written
		// before the month's counters are closed and the all-time screen after it.
		test::write_file(path(script_name()), "yrtmonth\nyrtroll\nyrtall\n");
		// The refresh runs the two bulletin programs without yrtroll, so it closes no month. The
		// order is what the report repeats as "yrtmonth then yrtall".
		test::write_file(path(refresh_name()), "yrtmonth\nyrtall\n");
	}

	// The arguments are an initializer_list, whose length is fixed where the call is written.
	// Tests with lists of varying length therefore branch on the size and spell out each form.
	test::Run check(std::initializer_list<std::string_view> arguments = {})
	{
		return test::run_program("yrtcheck", dir(), today, arguments);
	}
	// Runs one of the other programs on the same board and the same day as check(), so that a test
	// can hold the report against what the program then really does.
	test::Run run(std::string_view program) { return test::run_program(program, dir(), today); }
};

// ---- A clean board -----------------------------------------------------------

TEST_F(Yrtcheck, CleanBoardGivesTheWholeReportAndExitStatusZero)
{
	// The report is compared as one string, so a changed word, blank line or order of sections
	// fails here, while the tests below search for single lines. A deliberate change of the
	// report's wording has to be made in this text as well.
	clean_board();
	test::Run r = check();
	EXPECT_EQ(r.status, 0);
	// Some figures count the excluded user and some don't. The file has 5 * 1016 = 5080 bytes; 4
	// totals are rolled over and 5 month counters are above 0, Hidden among them both times. The
	// 62 messages and the two rankings leave Hidden out. The monthly ranking has 4 users but the
	// text shows its first three places, so Bob with 3 messages is counted and not listed.
	EXPECT_EQ(r.output,
	          "yrtcheck: what the kit will do in this directory\n"
	          "\n"
	          "Settings file yrt_post.cfg\n"
	          "  line 1, user file (yrtall, yrtmonth, yrtroll, yrtback): \"USERS\"\n"
	          "  line 2, bulletin path (yrtall, yrtmonth): \"bull/month.asc\"\n"
	          "  line 3, monthly header (yrtmonth): \"Top Ten Posters of the Month\"\n"
	          "  line 4, text after \"Last #1:\" (yrtmonth): \"Sam Spade, the Champ\"\n"
	          "  line 5, credit line (yrtall, yrtmonth): \"Our board, since 1994\"\n"
	          "  line 6, all-time header (yrtall): \"All-Time Top Ten Posters\"\n"
	          "  line 7, reference date (yrtall, yrtmonth): \"12,31,2030\"\n"
	          "  line 8, text after the day counter (yrtall, yrtmonth): \"days left until the big "
	          "party!\"\n"
	          "\n"
	          "Reference date, line 7\n"
	          "  read as month 12, day 31, year 2030: 2030-12-31\n"
	          "  today is 2026-12-23; the day counter on today's screens: \"1469\"\n"
	          "\n"
	          "Bulletin files, line 2\n"
	          "  yrtall writes \"bull/yrt_all.asc\": it can be created\n"
	          "  yrtmonth writes \"bull/month.asc\": it can be created\n" +
	              std::string(root_run() ? "\n"
	                                       "Run as root\n"
	                                       "  every file the programs open passes the checks of a "
	                                       "run as root\n"
	                                     : "") +
	              "\n"
	              "User file, line 1: \"USERS\"\n"
	          "  5080 bytes: 5 whole records\n"
	          "  excluded users: 1\n"
	          "  stored totals: 4 rolled over (yrtroll added a month in), 0 emptied (yrtback took "
	          "it back out), 1 untouched (neither has written it)\n"
	          "  month counters above 0: 5; messages this month: 62, excluded users not counted\n"
	          "\n"
	          "Month close\n"
	          "  no close is running, and none was left unfinished\n"
	          "\n"
	          "Standings\n"
	          "  yrtall, by stored total: 2 users with 10 or more; Total Msgs. 992\n"
	          "    1. 503  SYSOP\n"
	          "    2. 480  Sam Spade\n"
	          "  yrtmonth, by month counter: 4 users, everyone not excluded; Total Msgs. 62\n"
	          "    1. 40  Sam Spade\n"
	          "    2. 12  SYSOP\n"
	          "    3. 7  Ann\n"
	          "\n"
	          "First-of-month script\n"
	          "  on the 1st of a month yrtfirst runs \"" + script_name() + "\": it is there and can be read\n"
	          "  \"yrt_1st.done\": none yet; yrtfirst --catch-up starts on the next 1st of a month (or, "
	          "if this month was closed by hand, after --mark-done)\n"
	          "  yrtcheck can't see the schedule: it takes yrtfirst to run as yrtfirst --catch-up, as every "
	          "schedule the kit ships runs it\n"
	          "\n"
	          "Bulletin refresh\n"
	          "  \"" + refresh_name() + "\" is here; run now, it rebuilds both bulletins, yrtmonth then yrtall\n"
	          "\n"
	          "Programs\n"
	          "  yrtall runs as configured\n"
	          "  yrtmonth runs as configured\n"
	          "  yrtroll runs as configured\n"
	          "  yrtback runs as configured\n" +
	              yrtfirst_line() +
	              "Result: all five programs run as configured; no warnings\n");
}

// ---- One board per warning ------------------------------------------------------

struct FindingCase {
	std::string what;
	// The complete text of the settings file, not the one line under test.
	std::string settings;
	std::optional<Bytes> users;   // the clean board's when not given
	std::string line;             // a whole line the report must hold
};

// The tail counts as a partial record only below the size of a record. With 100 extra bytes the
// file is 5180 bytes long, five whole records and 100 bytes over; 1016 or more would add a whole
// record of 'x' bytes.
Bytes users_with_tail(std::size_t extra)
{
	std::vector<RecordFields> user_records = clean_users();
	Bytes bytes = test::user_file_of(user_records);
	bytes.insert(bytes.end(), extra, 'x');
	return bytes;
}

// The clean board's users and one whose total yrtback took back out: its
// digits are kept after the 0x00.
Bytes users_with_emptied()
{
	std::vector<RecordFields> user_records = clean_users();
	// The report must tell Eve from Ann, whose total was never written at all. Expected are 4
	// rolled over, 1 emptied and 1 untouched.
	user_records.push_back({.name = "Eve", .stored_total = test::emptied_total(rolled_total("55"))});
	return test::user_file_of(user_records);
}

// 452 users who are not excluded, three of them well ahead: both tables
// overflow and both scans start again at the raised threshold.
Bytes crowded_users()
{
	// The number 452 is chosen to pass both limits, 450 places in the all-time table and 451 in
	// the monthly one. The raised thresholds, 100 and 10, then leave the first three users. The
	// totals differ in kind: all-time it is 3 * 500 + 449 * 50 = 23950, the users below the
	// threshold included, while the monthly one is 3 * 20 = 60, those with 5 messages left out.
	std::vector<RecordFields> user_records;
	for (int i = 0; i < 452; ++i) {
		bool ahead = i < 3;
		user_records.push_back({.name = "U" + std::to_string(i),
		                 .stored_total = rolled_total(ahead ? "500" : "50"),
		                 .month_counter = static_cast<std::uint16_t>(ahead ? 20 : 5)});
	}
	return test::user_file_of(user_records);
}

// The clean board's users in records of `size` bytes, as another board
// keeps them: each record of 1016 bytes, then the rest filled with `fill`.
Bytes users_in_records_of(std::size_t size, unsigned char fill)
{
	// The size must be at least record_size, or the subtraction below wraps around to a huge
	// count. With 1024 bytes each record is followed by 8 fill bytes, so a reader that goes by
	// 1016 finds the first record right and each later one 8 bytes further off its true start, 32
	// bytes by the fifth. The 40 bytes left over make a partial record.
	std::vector<RecordFields> user_records = clean_users();
	Bytes bytes;
	for (const RecordFields& fields : user_records) {
		UserRecord record = test::make_record(fields);
		bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
		bytes.insert(bytes.end(), size - record_size, fill);
	}
	return bytes;
}

TEST_F(Yrtcheck, EachFindingHasItsLine)
{
	// Longer than what the reader keeps of a line. Of the 300 characters 42 are used, the warning
	// quotes the next 214, up to character 256, and the remaining 44 are given as a number alone.
	const std::string long_text(300, 'z');
	// The expected dates fit a reading by position: the day is the two characters after the first
	// comma, one character is passed over, and the rest is the year. "01,5,1997" so gives day "5,"
	// and year "997", and "01, 20, 1997" gives day 2 and a year starting at a comma, which is 0.
	// The day counter "-704889" has 7 characters, 2 over its room, which is therefore 5. Several
	// cases share one board because each entry looks for a single line.
	const std::vector<FindingCase> cases = {
	    {"a cut line, what was lost",
	     with_line(3, "Top Ten Posters of the Month, all of it!"), {},
	     "  warning: line 3 has 40 characters, over its maximum of 38: only the first 38 are "
	     "used, \"t!\" is lost"},
	    {"a line longer than the reader keeps",
	     with_line(8, long_text), {},
	     "  warning: line 8 has 300 characters, over its maximum of 42: only the first 42 are "
	     "used, \"" + std::string(214, 'z') + "\" and 44 more characters are lost"},
	    {"line 6 over 64 characters",
	     with_line(6, std::string(64, '=') + "ABCDEF"), {},
	     "  warning: line 6 has 70 characters, over its maximum of 64: only the first 64 are "
	     "used, \"ABCDEF\" is lost"},
	    {"fewer than eight lines",
	     "USERS\r\nbull/month.asc\r\nHeader\r\nSam\r\nCredits\r\n", {},
	     "  warning: the file has 5 lines, not 8: lines 6 to 8 read as empty"},
	    {"seven lines", settings_text(clean_lines).substr(0, settings_text(clean_lines).rfind("days")),
	     {}, "  warning: the file has 7 lines, not 8: line 8 reads as empty"},
	    {"an empty file", "", {}, "  warning: the file is empty: all eight lines read as empty"},
	    {"LF line ends", settings_text(clean_lines, "\n"), {},
	     "  note: 8 lines end in LF alone, not CR LF; that is fine, a LF alone ends a line too"},
	    {"no line end at the end",
	     settings_text(clean_lines).substr(0, settings_text(clean_lines).size() - 2), {},
	     "  note: line 8 has no line end; that is fine, nothing of it is lost"},
	    {"more than eight lines", settings_text(clean_lines) + "extra\r\n", {},
	     "  note: the file goes on after line 8; no program reads further"},
	    {"control bytes, escaped", with_line(5, "a\tb\x1b[1m"), {},
	     "  line 5, credit line (yrtall, yrtmonth): \"a\\tb\\x1b[1m\""},
	    {"control bytes, noted", with_line(5, "a\tb"), {},
	     "  note: line 5 holds control characters, shown escaped (\\t, \\x1b, ...)"},
	    {"CP437 text, converted", with_line(6, "\xB0\xB1\xB2 \xC9\xCD\xBB \x81"), {},
	     "  line 6, all-time header (yrtall): \"░▒▓ ╔═╗ ü\""},
	    {"no comma", with_line(7, "01201997"), {},
	     "  warning: line 7 has no comma: month, day and year read as 0, and the counter counts "
	     "to -0001-11-30"},
	    {"a month out of range", with_line(7, "13,01,1997"), {},
	     "  warning: month 13 is not a month: the counter counts to 1998-01-01; if 13 is the day, "
	     "write \"01,13,1997\" for 1997-01-13 (MM,DD,YYYY)"},
	    {"day 0", with_line(7, "03,00,1997"), {},
	     "  warning: day 0 is not a day of a month: the counter counts to 1997-02-28"},
	    {"day 32", with_line(7, "12,32,1997"), {},
	     "  warning: day 32 is not a day of a month: the counter counts to 1998-01-01"},
	    {"a date not on the calendar", with_line(7, "02,30,1997"), {},
	     "  warning: 1997-02-30 is not on the calendar: the counter counts to 1997-03-02"},
	    {"a one-digit day shifts the year", with_line(7, "01,5,1997"), {},
	     "  warning: line 7 reads year 997, not 1997: month and day take two characters each "
	     "(MM,DD,YYYY); write \"01,05,1997\""},
	    {"one-digit month and day", with_line(7, "1,5,1997"), {},
	     "  warning: line 7 reads year 997, not 1997: month and day take two characters each "
	     "(MM,DD,YYYY); write \"01,05,1997\""},
	    {"blanks after the commas", with_line(7, "01, 20, 1997"), {},
	     "  warning: line 7 reads day 2, not 20, year 0, not 1997: month and day take two "
	     "characters each (MM,DD,YYYY); write \"01,20,1997\""},
	    {"a date written with slashes, either way round", with_line(7, "01/05/1997"), {},
	     "  warning: line 7 has no comma: month, day and year read as 0, and the counter counts "
	     "to -0001-11-30; the line to write is \"01,05,1997\" for 1997-01-05 or \"05,01,1997\" for "
	     "1997-05-01 (MM,DD,YYYY)"},
	    {"a date written year first", with_line(7, "1997-05-01"), {},
	     "  warning: line 7 has no comma: month, day and year read as 0, and the counter counts "
	     "to -0001-11-30; the line to write is \"05,01,1997\" for 1997-05-01 (MM,DD,YYYY)"},
	    {"a date written with dots, day over 12", with_line(7, "25.12.1997"), {},
	     "  warning: line 7 has no comma: month, day and year read as 0, and the counter counts "
	     "to -0001-11-30; the line to write is \"12,25,1997\" for 1997-12-25 (MM,DD,YYYY)"},
	    {"a year without its century", with_line(7, "01,20,97"), {},
	     "  warning: year 97 is taken as it stands, no century is added: write all four digits "
	     "of the year"},
	    {"the day counter passes its room", with_line(7, "01,20,97"), {},
	     "  warning: the day counter has 7 characters, 2 more than its room on the screens: the "
	     "text of line 8 covers the last 2"},
	    {"the day counter of a year-97 date", with_line(7, "01,20,97"), {},
	     "  today is 2026-12-23; the day counter on today's screens: \"-704889\""},
	    {"both bulletins in one file", with_line(2, "bull/yrt_all.asc"), {},
	     "  warning: yrtall and yrtmonth both write \"bull/yrt_all.asc\": whichever runs later "
	     "replaces the other's screen"},
	    {"both bulletins in one file, spelt two ways", with_line(2, "bull/../bull/yrt_all.asc"), {},
	     "  warning: yrtall and yrtmonth both write \"bull/../bull/yrt_all.asc\": whichever runs "
	     "later replaces the other's screen"},
	    {"a partial record", settings_text(clean_lines), users_with_tail(100),
	     "  warning: a partial record of 100 bytes follows the last whole record; no program "
	     "uses it"},
	    {"no whole record", settings_text(clean_lines), Bytes(1015, 'x'),
	     "  warning: the user file holds no whole record: the bulletins will show nobody"},
	    {"the all-time table overflows", settings_text(clean_lines), crowded_users(),
	     "  note: more than 450 users have a stored total of 10 or more: the table overflows, "
	     "so yrtall ranks only users with 100 or more"},
	    {"the all-time rescan", settings_text(clean_lines), crowded_users(),
	     "  yrtall, by stored total: 3 users with 100 or more; Total Msgs. 23950"},
	    {"the monthly table overflows", settings_text(clean_lines), crowded_users(),
	     "  note: more than 451 users are not excluded: the table overflows, so yrtmonth ranks "
	     "only users with 10 or more messages this month"},
	    {"the monthly rescan", settings_text(clean_lines), crowded_users(),
	     "  yrtmonth, by month counter: 3 users with 10 or more; Total Msgs. 60"},
	    {"a byte-order mark", "\xEF\xBB\xBF" + settings_text(clean_lines), {},
	     "  warning: the file starts with a UTF-8 byte-order mark (EF BB BF): the programs read it as "
	     "the first characters of line 1, \"∩╗┐USERS\"; save the file as plain text without it (CP437 "
	     "or ASCII)"},
	    {"a dash saved as UTF-8", with_line(3, "Top Posters \xE2\x80\x93 December"), {},
	     "  warning: line 3 holds UTF-8 text, not CP437: callers see \"ΓÇô\" for \"–\"; write the "
	     "line in CP437 or in plain ASCII"},
	    {"a letter saved as UTF-8", with_line(5, "J\xC3\xBCrgen's board"), {},
	     "  warning: line 5 holds UTF-8 text, not CP437: callers see \"├╝\" for \"ü\"; write the "
	     "line in CP437 or in plain ASCII"},
	    {"line 1 with a blank at its end", with_line(1, "USERS "), {},
	     "  warning: there is no file \"USERS \", but there is \"USERS\": write line 1 as \"USERS\""},
	    {"line 1 in small letters", with_line(1, "users"), {},
	     "  warning: there is no file \"users\", but there is \"USERS\": write line 1 as \"USERS\""},
	    {"records of 1024 bytes, padded with zeros", settings_text(clean_lines), users_in_records_of(1024, 0),
	     "  warning: the records don't look like the board's 1016-byte user records: of the first 5 records, "
	     "1 has an empty name, 3 hold a stored total in the form a month close writes, but not at offset 215 "
	     "and 4 hold a letter in the status byte at offset 435; yrtroll and yrtback would write the stored total and the month "
	     "counter into other bytes of these records, and the bulletins rank what they find there: make sure "
	     "line 1 names the board's user file"},
	    {"line 2 with blanks at its end", with_line(2, "bull/month.asc  "), {},
	     "  warning: line 2 ends in 2 blanks: yrtmonth writes \"bull/month.asc  \", blanks and all, a file "
	     "that the board, showing \"bull/month.asc\", never shows; write line 2 as \"bull/month.asc\""},
	    {"an emptied total is not one never closed", settings_text(clean_lines), users_with_emptied(),
	     "  stored totals: 4 rolled over (yrtroll added a month in), 1 emptied (yrtback took it back "
	     "out), 1 untouched (neither has written it)"},
	};
	// One loop serves all findings, so a new warning or note needs a table entry and no code. Each
	// entry states what must be in the report, not that nothing else is.
	for (const FindingCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Windows finds a name whatever its case and without trailing
		// blanks: there such a line 1 names the file.
		if (test::windows_programs() && std::string_view(c.what).starts_with("line 1 "))
			continue;
		// Each case starts from an empty directory, so that no file of the case before can change
		// the report.
		std::filesystem::remove_all(dir());
		std::filesystem::create_directory(dir());
		clean_board();
		settings(c.settings);
		if (c.users)
			users(*c.users);
		test::Run r = check();
		// The line ends on both sides make this a match of a whole line. Without them a warning
		// with more text after the expected words, or one with a different start, would pass.
		EXPECT_NE(r.output.find("\n" + c.line + "\n"), std::string::npos) << r.output;
	}
}

// The records of the sample board and of a board whose users were deleted
// and renamed here and there are the board's: no sign of another layout is
// told for them.
TEST_F(Yrtcheck, TheBoardsOwnRecordsAreNotTakenForAnotherLayout)
{
	// make_user_file comes from the native set and is started through the shell directly,
	// whichever set of programs is under test.
	test::ProgramSet native = test::native_programs();
	clean_board();
	std::string make = native.path_of("make_user_file") + " " YRT_SOURCE_DIR "/sample/users.txt " +
	                   path("USERS").string();
	ASSERT_EQ(std::system(make.c_str()), 0);
	Json json = parsed(check({"--json"}));
	EXPECT_EQ(json.at("user_file").at("layout").at("other_layout"), false);
	// The check of the layout must have looked at all the sample's records, so that its "false"
	// rests on the whole file and not on the first few records.
	EXPECT_EQ(json.at("user_file").at("layout").at("looked_at"), json.at("user_file").at("records"));

	std::vector<RecordFields> user_records = clean_users();
	// Two odd names among five records, one empty and one with a control character in it, are what
	// deleting and renaming leave behind. Neither may bring up a warning.
	user_records[1].name = "";
	user_records[2].name = "Bob\x01";
	users(test::user_file_of(user_records));
	EXPECT_EQ(parsed(check({"--json"})).at("warnings"), Json::array());

	// A board whose users after the sysop were nearly all deleted.
	user_records = {clean_users()[0]};
	// Nine of ten names are empty here, so a check that went by the share of empty names would
	// take the file for another layout. The stored totals, still in their place and in the form a
	// close writes, speak for the board's own.
	for (int i = 0; i < 9; ++i)
		user_records.push_back({.name = "", .stored_total = rolled_total("3")});
	users(test::user_file_of(user_records));
	EXPECT_EQ(parsed(check({"--json"})).at("user_file").at("layout").at("other_layout"), false);

	// A board that fills its name fields with blanks, in every record, and
	// has never closed a month.
	user_records = clean_users();
	// Here the evidence of the case before is missing as well: with the stored totals cleared, no
	// record holds one in the form a month close writes. Names that run on in blanks must still
	// pass as names.
	for (RecordFields& fields : user_records) {
		fields.name += std::string(90, ' ');
		fields.stored_total = {};
	}
	users(test::user_file_of(user_records));
	EXPECT_EQ(parsed(check({"--json"})).at("user_file").at("layout").at("other_layout"), false);
}

// A DOS path copied over unchanged names one file of the current directory
// on POSIX: the warning says what the programs open and how to write it.
TEST_F(Yrtcheck, ADosPathOnLine1Or2IsNamedWithWhatTheProgramsOpen)
{
	if (test::windows_programs())
		GTEST_SKIP() << "on Windows a DOS path is a path";
	// The suggested path is as much of the end of the DOS path as fits what is there.
	// "C:\BBS\USERS" becomes "USERS", a file of the board; "C:\BBS\bull\BULL.ASC" keeps "bull/"
	// because that folder exists, while DISPLAY is dropped because it doesn't. For NOUSERS nothing
	// fits, so the folder stays in the example and the warning adds that no such file is there
	// yet.
	const std::vector<std::pair<std::string, std::string>> cases = {
	    {with_line(1, "C:\\BBS\\USERS"),
	     "  warning: line 1 \"C:\\BBS\\USERS\" is a DOS path: here \"\\\" and \"C:\" are part of a "
	     "file name, so yrtall, yrtmonth, yrtroll and yrtback open a file named \"C:\\BBS\\USERS\" in "
	     "the board's directory; write the path with \"/\" and no drive letter, e.g. \"USERS\" "
	     "from the board's directory"},
	    {with_line(1, "C:\\BBS\\NOUSERS"),
	     "  warning: line 1 \"C:\\BBS\\NOUSERS\" is a DOS path: here \"\\\" and \"C:\" are part of a "
	     "file name, so yrtall, yrtmonth, yrtroll and yrtback open a file named \"C:\\BBS\\NOUSERS\" in "
	     "the board's directory; write the path with \"/\" and no drive letter, e.g. \"BBS/NOUSERS\" "
	     "from the board's directory (no such file is there yet)"},
	    {with_line(2, "C:\\BBS\\DISPLAY\\BULL.ASC"),
	     "  warning: line 2 \"C:\\BBS\\DISPLAY\\BULL.ASC\" is a DOS path: here \"\\\" and \"C:\" are "
	     "part of a file name, so yrtall writes a file named \"C:\\BBS\\DISPLAY\\yrt_all.asc\" and "
	     "yrtmonth one named \"C:\\BBS\\DISPLAY\\BULL.ASC\" in the board's directory; write the path "
	     "with \"/\" and no drive letter, e.g. \"BULL.ASC\" from the board's directory"},
	    {with_line(2, "C:\\BBS\\bull\\BULL.ASC"),
	     "  warning: line 2 \"C:\\BBS\\bull\\BULL.ASC\" is a DOS path: here \"\\\" and \"C:\" are "
	     "part of a file name, so yrtall writes a file named \"C:\\BBS\\bull\\yrt_all.asc\" and "
	     "yrtmonth one named \"C:\\BBS\\bull\\BULL.ASC\" in the board's directory; write the path "
	     "with \"/\" and no drive letter, e.g. \"bull/BULL.ASC\" from the board's directory"},
	    {with_line(2, "bull\\month.asc"),
	     "  warning: line 2 \"bull\\month.asc\" is a DOS path: here \"\\\" and \"C:\" are part of a "
	     "file name, so yrtall writes a file named \"bull\\yrt_all.asc\" and yrtmonth one named "
	     "\"bull\\month.asc\" in the board's directory; write the path with \"/\" and no drive "
	     "letter, e.g. \"bull/month.asc\" from the board's directory"},
	    {with_line(1, "D:USERS"),
	     "  warning: line 1 \"D:USERS\" is a DOS path: here \"\\\" and \"C:\" are part of a file "
	     "name, so yrtall, yrtmonth, yrtroll and yrtback open a file named \"D:USERS\" in the board's "
	     "directory; write the path with \"/\" and no drive letter, e.g. \"USERS\" from the board's "
	     "directory"},
	};
	for (const auto& [settings_file, line] : cases) {
		SCOPED_TRACE(line);
		clean_board();
		settings(settings_file);
		test::Run r = check();
		EXPECT_NE(r.output.find("\n" + line + "\n"), std::string::npos) << r.output;
		Json json = parsed(check({"--json"}));
		// The DOS path has to be the first warning, ahead of others that the same line may cause,
		// such as a file that isn't found.
		EXPECT_EQ(json.at("warnings")[0].at("id"), "settings-dos-path");
		// Followed, the fix that names what is there makes the board run.
		std::size_t fix = line.find("e.g. \"") + 6;
		// The 6 is the length of the searched text, e.g. with its blank and the opening quote, so
		// fix points at the first character of the path and the path runs up to the next quote.
		std::string fixed = line.substr(fix, line.find('"', fix) - fix);
		if (line.find("(no such") != std::string::npos)
			continue;
		settings(with_line(settings_file.starts_with("USERS") ? 2 : 1, fixed));
		EXPECT_EQ(check().status, 0) << fixed << "\n" << check().output;
	}
}

// 600 users reach the raised threshold of both tables: the report counts
// them all and says that the table keeps the highest.
TEST_F(Yrtcheck, AFullTableSaysHowManyQualifyAndHowManyItKeeps)
{
	clean_board();
	std::vector<RecordFields> user_records;
	// Stored totals run from 100 to 699 and month counters from 10 to 609, so the lowest user
	// stands exactly on each raised threshold and still counts. The highest is U599 with 100 + 599
	// = 699, the first place checked at the end.
	for (int i = 0; i < 600; ++i)
		user_records.push_back({.name = "U" + std::to_string(i),
		                        .stored_total = rolled_total(std::to_string(100 + i)),
		                        .month_counter = static_cast<std::uint16_t>(10 + i)});
	users(test::user_file_of(user_records));
	test::Run r = check();
	// These are starts of lines, matched without a line end behind them: the sums after "Total
	// Msgs." are left open, as this test is about how many users qualify and how many are kept.
	for (std::string_view line :
	     {"  yrtall, by stored total: 600 users with 100 or more; Total Msgs. ",
	      "  note: the table is full again: 600 users qualify and yrtall keeps the 450 highest "
	      "stored totals",
	      "  yrtmonth, by month counter: 600 users with 10 or more; Total Msgs. ",
	      "  note: the table is full again: 600 users qualify and yrtmonth keeps the 451 highest "
	      "month counters"})
		EXPECT_NE(r.output.find("\n" + std::string(line)), std::string::npos) << line << "\n" << r.output;
	Json json = parsed(check({"--json"}));
	EXPECT_EQ(json.at("standings").at("yrtall").at("qualifying"), 600);
	EXPECT_EQ(json.at("standings").at("yrtall").at("kept"), 450);
	EXPECT_EQ(json.at("standings").at("yrtmonth").at("qualifying"), 600);
	EXPECT_EQ(json.at("standings").at("yrtmonth").at("kept"), 451);
	EXPECT_EQ(json.at("standings").at("yrtall").at("places")[0],
	          (Json{{"place", 1}, {"name", "U599"}, {"count", 699}}));
}

// The hint to write the year's four digits is about the year field itself:
// a year read short because month or day took one character too few gets
// the line to write instead.
TEST_F(Yrtcheck, TheCenturyHintOnlyForAYearOfFewerThanFourDigits)
{
	// The hint goes by how the year is written. "12,31" has no year at all and gets it, while
	// "1,1,2027" has four digits that are merely read from the wrong place and does not. "01,20
	// 1997" shows that a blank between day and year is enough to read the year whole.
	const std::vector<std::pair<std::string, bool>> cases = {
	    {"01,20,97", true},     {"01,20,197", true}, {"12,31", true},
	    {"1,1,2027", false},    {"01,5,1997", false}, {"01, 20, 1997", false},
	    {"01,20,1997", false},  {"01,20 1997", false},
	};
	clean_board();
	for (const auto& [date_line, hinted] : cases) {
		SCOPED_TRACE(date_line);
		settings(with_line(7, date_line));
		test::Run r = check();
		EXPECT_EQ(r.output.find("write all four digits of the year") != std::string::npos, hinted)
		    << r.output;
	}
}

// A date that is not the one written counts to another day: the length of
// that day's counter is no finding of its own. A date as written keeps it.
TEST_F(Yrtcheck, ABadDateIsNotAlsoADayCounterTooLong)
{
	// The start of the warning alone, so that a counter of any length would be found.
	const std::string too_long = "the day counter has ";
	const std::vector<std::pair<std::string, bool>> cases = {
	    {"01201997", false}, {"13,01,1997", false}, {"02,30,1997", false},
	    {"01,5,1997", false}, {"01,20,97", true},
	};
	clean_board();
	for (const auto& [date_line, told] : cases) {
		SCOPED_TRACE(date_line);
		settings(with_line(7, date_line));
		test::Run r = check();
		// Each of these dates must still bring up some warning. Without this check a report that
		// had lost its date findings would pass the cases where the counter's length is not to be
		// told.
		EXPECT_NE(r.output.find("  warning: "), std::string::npos) << r.output;
		EXPECT_EQ(r.output.find(too_long) != std::string::npos, told) << r.output;
	}
}

TEST_F(Yrtcheck, WarningsAloneLeaveTheExitStatusAtZero)
{
	clean_board();
	// This line is chosen because it is wrong in two ways at once: the one-digit day shifts the
	// fields, and the year is written with two digits.
	settings(with_line(7, "01,5,97"));
	users(users_with_tail(10));
	test::Run r = check();
	EXPECT_EQ(r.status, 0);
	// The date is not the one written, so the day counter's length is no
	// warning of its own: the shifted fields, the short year, the partial
	// record.
	EXPECT_NE(r.output.find("\nResult: all five programs run as configured; 3 warnings\n"),
	          std::string::npos)
	    << r.output;
}

// ---- Failures that make a program stop ------------------------------------------------

// Which program stops with which message, board by board, and that each
// program then does what the report said: see yrtcheck_promise_test.cpp.

// Permission bits bind only a user without privileges: these boards are
// opened to one, and yrtcheck and the programs run as it.
class YrtcheckUnprivileged : public Yrtcheck {
protected:
	// The clean board, which that user may read, with these permissions of
	// the user file and of the bulletin directory.
	void open_board(fs::perms users, fs::perms bull)
	{
		// The board is built before any permission is taken away, since building needs to write
		// into the directory. The parameter named users hides the member function of that name in
		// here; clean_board still calls the function.
		clean_board();
		// Added to what the directory has, so its owner keeps every right, and the other user may
		// list and enter it but not create files in it. A test whose month close should get
		// through must grant that write permission itself.
		fs::permissions(dir(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
		// The permissions given replace the old ones of the user file and, below, of the bulletin
		// folder, so a test states all the bits it wants.
		fs::permissions(path("USERS"), users);
		fs::permissions(path("bull"), bull);
	}
};

// Mode 0444. On the user file it lets the bulletin programs read while yrtroll and yrtback can't
// write.
constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// Mode 0666, for a user file that is not in the way of any program.
constexpr fs::perms read_write = read_only | fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write;
// Mode 0555, for a directory: the execute bits let a program reach the files in it, and without
// write bits no file can be added or removed.
constexpr fs::perms enterable = read_only | fs::perms::owner_exec | fs::perms::group_exec |
                                fs::perms::others_exec;

TEST_F(YrtcheckUnprivileged, AUserFileThatCantBeWrittenStopsTheMonthClose)
{
	// Of the two permissions only the user file's is tight. That yrtall still runs as configured
	// shows that a read-only user file stops the month close and not the bulletins.
	open_board(read_only, fs::perms::all);
	// The result is empty where no user without privileges can be used, and the test is then
	// skipped: run with root's rights, the permission bits would not bind and nothing would be
	// tested.
	std::optional<test::Run> r = test::run_unprivileged("yrtcheck", dir(), today);
	if (!r)
		GTEST_SKIP() << "no user without privileges can run the programs here";
	EXPECT_EQ(r->status, 1);
	EXPECT_NE(r->output.find("\n  can't be written: yrtroll and yrtback can't close the month\n"),
	          std::string::npos)
	    << r->output;
	EXPECT_NE(r->output.find(stop_line("yrtroll", "Can't open USERS ")), std::string::npos);
	EXPECT_NE(r->output.find(stop_line("yrtback", "Can't open USERS ")), std::string::npos);
	EXPECT_NE(r->output.find("  yrtall runs as configured\n"), std::string::npos) << r->output;
	// Should this second run fail to start, value_or gives an empty result, so the comparison
	// fails with a message and no empty optional is read.
	EXPECT_EQ(test::run_unprivileged("yrtroll", dir(), today).value_or(test::Run{}).output, "Can't open USERS ");
}

TEST_F(YrtcheckUnprivileged, ABulletinDirectoryThatCantBeWrittenStopsTheBulletins)
{
	// The reverse of the test before: the user file may be written and the bulletin folder may
	// not.
	open_board(read_write, enterable);
	// The month close creates its journal in the user file's folder: that
	// user may, so that only the bulletins are in the way.
	fs::permissions(dir(), fs::perms::others_write, fs::perm_options::add);
	std::optional<test::Run> r = test::run_unprivileged("yrtcheck", dir(), today);
	if (!r)
		GTEST_SKIP() << "no user without privileges can run the programs here";
	EXPECT_EQ(r->status, 1);
	EXPECT_NE(r->output.find("\n  yrtall writes \"bull/yrt_all.asc\": can't be created, this user "
	                         "may not add files to its directory\n"),
	          std::string::npos)
	    << r->output;
	// The messages are compared to the blank: the bulletin programs print one before "Can't", and
	// yrtroll and yrtback print one after the file's name.
	EXPECT_NE(r->output.find(stop_line("yrtall", " Can't open bull/yrt_all.asc")), std::string::npos);
	EXPECT_NE(r->output.find(stop_line("yrtmonth", " Can't open bull/month.asc")), std::string::npos);
	EXPECT_NE(r->output.find("  yrtroll runs as configured\n"), std::string::npos) << r->output;
	EXPECT_EQ(test::run_unprivileged("yrtmonth", dir(), today).value_or(test::Run{}).output, " Can't open bull/month.asc");
}

// The board's folder takes no new file from that user, who may write the
// user file and the bulletins: the month close can't create its journal,
// and yrtfirst --catch-up can't replace its record.
TEST_F(YrtcheckUnprivileged, AFolderThatTakesNoNewFileStopsTheCloseAndTheCatchUp)
{
	open_board(read_write, fs::perms::all);
	// With November recorded as done, the catch-up run in December is due and has to replace this
	// record. That makes the folder's permission matter to yrtfirst as well as to the month close.
	test::write_file(path("yrt_1st.done"), "2026-11 done\n");
	std::optional<test::Run> r = test::run_unprivileged("yrtcheck", dir(), today);
	if (!r)
		GTEST_SKIP() << "no user without privileges can run the programs here";
	// When this test doesn't run as root, the run without privileges is one by this same user, who
	// owns the scratch folder and may create files in it. The warnings expected below need a
	// folder of another owner.
	if (::geteuid() != 0)
		GTEST_SKIP() << "this user owns the board's folder";
	Json json = parsed(test::run_unprivileged("yrtcheck", dir(), today, {"--json"}).value_or(test::Run{}));
	std::string folder = json.at("month_close").at("journal_folder");
	std::array<char, 64> name{};
	// account_name fills the buffer and returns the length of the name, 0 when the account has
	// none. The string is then empty, the expected warning has no command at its end, and the part
	// below that follows the command is left out.
	std::string account(name.data(), account_name(65534, name));
	const std::string chown = "chown " + account + " " + json.at("directory").get<std::string>();
	for (const std::string& line : std::vector<std::string>{
	         "  warning: this user may not create a file in \"" + folder + "\", the user file's folder: "
	         "yrtroll and yrtback can't create the month close's journal there and stop before they "
	         "change a byte; let the board's account write in that folder",
	         "  warning: this user may not create \"yrt_1st.done.new\" in \"" + folder + "\": yrtfirst "
	         "--catch-up can't replace its record \"yrt_1st.done\" and exits 1 before it runs the script, "
	         "so the month is never closed; let the board's account create files in that folder" +
	             (account.empty() ? std::string() : ", as root: " + chown),
	         "  yrtroll stops with \"Can't write USERS \"",
	         "  yrtfirst stops (exit status 1) on its next --catch-up run: it can't write its record in "
	         "this directory"})
		EXPECT_NE(r->output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r->output;
	// The JSON report must give the permission in both places that depend on it, the month close's
	// journal and yrtfirst's record, though they are one and the same folder here.
	EXPECT_EQ(json.at("month_close").at("folder_writable"), false);
	EXPECT_EQ(json.at("first_of_month").at("catch_up").at("folder_writable"), false);
	EXPECT_EQ(test::run_unprivileged("yrtroll", dir(), today).value_or(test::Run{}).output, "Can't write USERS ");
	EXPECT_EQ(test::run_unprivileged("yrtfirst", dir(), today, {"--catch-up"}).value_or(test::Run{}).status, 1);

	// Followed as printed, the fix lets the catch-up run write its record.
	if (account.empty())
		return;
	// The command typed here is the one the warning was compared with above, so this tests the
	// printed advice itself. Owning the folder, the account can create both the journal and the
	// new record.
	ASSERT_EQ(std::system(chown.c_str()), 0);
	json = parsed(test::run_unprivileged("yrtcheck", dir(), today, {"--json"}).value_or(test::Run{}));
	EXPECT_EQ(json.at("warnings"), Json::array());
	// The programs stand in a fixed order in the report: yrtall, yrtmonth, yrtroll, yrtback,
	// yrtfirst. Index 4 is yrtfirst.
	EXPECT_EQ(json.at("programs")[4].at("stops"), false);
	// A script that does nothing and succeeds, so that the exit status of the next run depends on
	// writing the record and not on the bulletin programs.
	test::write_file(path("yrt_1st"), "exit 0\n");
	EXPECT_EQ(test::run_unprivileged("yrtfirst", dir(), today, {"--catch-up"}).value_or(test::Run{}).status, 0);
}

TEST_F(YrtcheckUnprivileged, AScriptThatCantBeReadIsAWarning)
{
	open_board(read_write, fs::perms::all);
	// The file stays where it is without any permission bit, so the report has to tell a script
	// that can't be read from one that is missing.
	fs::permissions(path(script_name()), fs::perms::none);
	std::optional<test::Run> r = test::run_unprivileged("yrtcheck", dir(), today);
	if (!r)
		GTEST_SKIP() << "no user without privileges can run the programs here";
	EXPECT_NE(r->output.find("\n  warning: \"" + script_name() +
	                         "\" is there, but this user may not read it: on the 1st of a month "
	                         "yrtfirst's run of it fails\n"),
	          std::string::npos)
	    << r->output;
}

// Run as root, the programs refuse a file that another account owns or may
// write; the report names each with its owner, and the programs stop as it
// says.
TEST_F(Yrtcheck, AsRootEachFileTheProgramsWouldRefuseIsNamedWithItsOwner)
{
	if (!root_run())
		GTEST_SKIP() << "only a run as root refuses files of other accounts";
	// The board grows worse in three steps, each kept for the next: first the user file's owner
	// and the bulletin folder's permission, then the script's owner, then the settings file's. The
	// settings file must come last, since without it the report has nothing to say about the files
	// it names.
	clean_board();
	constexpr std::uint32_t nobody = 65534;
	ASSERT_EQ(::chown(path("USERS").c_str(), nobody, nobody), 0);
	// The folder still belongs to root; the group's write permission alone is enough for a
	// refusal. The advice is therefore to take that permission away, whereas for a file of another
	// owner it is to run as the board's account.
	fs::permissions(path("bull"), fs::perms::group_write, fs::perm_options::add);
	test::Run r = check();
	EXPECT_EQ(r.status, 1);
	std::array<char, 64> name{};
	std::size_t length = account_name(nobody, name);
	// As the report writes an owner: the name with the number behind it, or the number alone on a
	// system that has no name for the account.
	std::string owner = length == 0 ? "uid 65534" : std::string(name.data(), length) + " (uid 65534)";
	for (const std::string& line : std::vector<std::string>{
	         "  warning: as root, yrtall would refuse \"bull/yrt_all.asc\": its folder is owned by root, but "
	      "its group or others may write in it; take group's and others' write permission away: chmod go-w bull",
	      "  warning: as root, yrtmonth would refuse \"bull/month.asc\": its folder is owned by root, but "
	      "its group or others may write in it; take group's and others' write permission away: chmod go-w bull",
	      "  warning: as root, yrtall, yrtmonth, yrtroll, yrtback would refuse \"USERS\": it is owned by " +
	          owner + "; run the kit as the board's account"})
		EXPECT_NE(r.output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.output;
	EXPECT_NE(r.output.find("\n  can't be opened for reading, a run as root refuses it, see above\n"),
	          std::string::npos);
	EXPECT_NE(r.output.find(stop_line("yrtall", " Can't open bull/yrt_all.asc")), std::string::npos);
	EXPECT_NE(r.output.find(stop_line("yrtroll", "Can't open USERS ")), std::string::npos);
	Json json = parsed(check({"--json"}));
	EXPECT_EQ(json.at("root").at("running_as_root"), true);
	// The size is asserted before the list is indexed. Three refusals are expected, one for each
	// bulletin and one for the user file, which all four programs share and which is listed once,
	// at index 2.
	ASSERT_EQ(json.at("root").at("refusals").size(), 3u);
	EXPECT_EQ(json.at("root").at("refusals")[2],
	          (Json{{"path", "USERS"},
	                {"programs", {"yrtall", "yrtmonth", "yrtroll", "yrtback"}},
	                {"reason", "it is owned by " + owner},
	                {"owner", nobody}}));
	// The real runs must end in the same messages that the report foretold. yrtall meets the
	// bulletin's refusal here and yrtroll the user file's.
	EXPECT_EQ(run("yrtroll").output, "Can't open USERS ");
	EXPECT_EQ(run("yrtall").output, " Can't open bull/yrt_all.asc");

	// A script of another account: yrtfirst refuses to run it.
	ASSERT_EQ(::chown(path(script_name()).c_str(), nobody, nobody), 0);
	r = check();
	EXPECT_NE(r.output.find("\n  warning: as root, yrtfirst would refuse \"yrt_1st\": it is owned by " +
	                        owner + "; run the kit as the board's account\n"),
	          std::string::npos)
	    << r.output;
	// The day is set to a 1st of the month because this run has no --catch-up; on the usual day of
	// these tests, the 23rd, the script would not be due.
	EXPECT_EQ(test::run_program("yrtfirst", dir(), "2026-12-01 12:00:00").status, 1);

	// The settings file of another account: no program gets further.
	ASSERT_EQ(::chown(path("yrt_post.cfg").c_str(), nobody, nobody), 0);
	r = check();
	EXPECT_NE(r.output.find("\nSettings file yrt_post.cfg: can't be opened, a run as root refuses it\n"
	                        "  warning: as root, yrtall, yrtmonth, yrtroll, yrtback would refuse "
	                        "\"yrt_post.cfg\": it is owned by " + owner +
	                        "; run the kit as the board's account\n"),
	          std::string::npos)
	    << r.output;
	EXPECT_NE(r.output.find(stop_line("yrtall", " Can't open file yrt_post.cfg\n")), std::string::npos);
	EXPECT_EQ(run("yrtback").output, " Can't open file yrt_post.cfg\n");
}

// Run as root, a symbolic link of another account on the path of line 1, to
// a root folder's user file: the report names the link's owner, and yrtroll
// refuses it as the report says.
TEST_F(Yrtcheck, AsRootALinkOfAnotherAccountOnThePathIsNamed)
{
	if (!root_run())
		GTEST_SKIP() << "only a run as root refuses files of other accounts";
	clean_board();
	constexpr std::uint32_t nobody = 65534;
	// The user file moves into a folder of root's and is reached through the link hop. File and
	// folder are in order for root, which leaves the link as the one thing to refuse.
	fs::create_directory(path("other"));
	fs::rename(path("USERS"), path("other/USERS"));
	fs::create_symlink("other", path("hop"));
	// lchown changes the link itself. chown would follow it and give away the folder, and the test
	// would then see a refusal for another reason.
	ASSERT_EQ(::lchown(path("hop").c_str(), nobody, nobody), 0);
	settings(with_line(1, "hop/USERS"));
	const Bytes before = test::read_file(path("other/USERS"));
	std::array<char, 64> name{};
	std::size_t length = account_name(nobody, name);
	std::string owner = length == 0 ? "uid 65534" : std::string(name.data(), length) + " (uid 65534)";
	test::Run r = check();
	EXPECT_NE(r.output.find("\n  warning: as root, yrtall, yrtmonth, yrtroll, yrtback would refuse "
	                        "\"hop/USERS\": a symbolic link on its path is owned by " + owner +
	                        "; run the kit as the board's account\n"),
	          std::string::npos)
	    << r.output;
	EXPECT_EQ(run("yrtroll").output, "Can't open hop/USERS ");
	// A refusal must come before the first write, so the file behind the link is compared byte for
	// byte with what it was.
	EXPECT_TRUE(test::same_bytes(before, test::read_file(path("other/USERS"))));
}

// ---- The month close and the first-of-month script ---------------------------------------

// While a close holds the user file's lock, the report says so, and the
// second close it foresees stops as the real one then does.
TEST_F(Yrtcheck, AMonthCloseRunningNowIsReported)
{
	if (test::windows_programs())
		GTEST_SKIP() << "the lock of a program under Wine is not the lock of this test program";
	clean_board();
	// The handle stays in scope to the end of the test, so the lock is held during the reports and
	// the real run of yrtroll alike. The board has to be written before it is taken.
	FileHandle held = open_update(path("USERS").string().c_str());
	ASSERT_EQ(lock_file(held, LockKind::exclusive, 0), LockTry::taken);
	test::Run r = check();
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.output.find("\nMonth close\n  warning: a month close is running now: yrtroll or "
	                        "yrtback holds the user file, so the figures above may be half written; "
	                        "yrtall and yrtmonth wait up to 60 seconds for it, a second yrtroll or "
	                        "yrtback stops at once\n"),
	          std::string::npos)
	    << r.output;
	EXPECT_NE(r.output.find(stop_line("yrtroll", "Can't lock USERS ")), std::string::npos) << r.output;
	EXPECT_NE(r.output.find(stop_line("yrtback", "Can't lock USERS ")), std::string::npos);
	Json json = parsed(check({"--json"}));
	EXPECT_EQ(json.at("month_close").at("running"), true);
	// A lock without a journal is a close that is running and has left nothing unfinished; the
	// report keeps the two apart.
	EXPECT_EQ(json.at("month_close").at("journal"), "none");
	EXPECT_EQ(json.at("warnings")[0].at("id"), "month-close-running");
	// The run comes last and with the lock still held. It must fail with the message that the
	// report gave for a second close.
	test::Run real = run("yrtroll");
	EXPECT_EQ(real.status, 1);
	EXPECT_EQ(real.output, "Can't lock USERS ");
}

// The bulletin refresh leaves the day alone while a month close holds the
// user file (the bulletin programs then name the close), and fails where
// only another process holds its lock. The programs wait a minute for the
// lock: the report alone is run here.
TEST_F(Yrtcheck, TheRefreshWhileTheUserFileIsLockedIsTheLockHoldersDoing)
{
	if (test::windows_programs())
		GTEST_SKIP() << "the lock of a program under Wine is not the lock of this test program";
	// The two cases differ in one lock and lead to opposite advice: "leave-alone" while a month
	// close is at work, "fail" when some other process has the file.
	struct LockCase {
		const char* holder;
		bool close_lock;
		const char* today;
		const char* reason;
	};
	for (const LockCase& c : {LockCase{"a month close", true, "leave-alone", "close-running"},
	                          LockCase{"another process", false, "fail", "lock-held"}}) {
		SCOPED_TRACE(c.holder);
		clean_board();
		// Opened anew for each case, after clean_board has written the user file. The handle's
		// scope is the loop's body, so the first case's locks don't reach into the second case's
		// set-up.
		FileHandle held = open_update(path("USERS").string().c_str());
		ASSERT_EQ(lock_file(held, LockKind::exclusive, 0), LockTry::taken);
		// The lock on the user file is taken in both cases. This second lock, taken on the same
		// handle, is what marks the holder as a month close.
		if (c.close_lock) {
			ASSERT_EQ(lock_month_close(held), LockTry::taken);
		}
		Json json = parsed(check({"--json"}));
		EXPECT_EQ(json.at("refresh").at("today"), c.today);
		EXPECT_EQ(json.at("refresh").at("reason"), c.reason);
	}
}

// A close stopped in its second span of records.
TEST_F(Yrtcheck, AnInterruptedMonthCloseIsInTheJsonReport)
{
	YRT_NEEDS_FAULT_SEAM();
	clean_board();
	std::vector<RecordFields> user_records;
	// One full span and 44 records more, so that the file needs a second span and the close can be
	// stopped inside it.
	for (std::size_t i = 0; i < records_per_span + 44; ++i)
		user_records.push_back({.name = "U" + std::to_string(i), .month_counter = 3});
	users(test::user_file_of(user_records));
	// Three writes make the journal, two close each record, one journals
	// the second span.
	std::size_t second_span = 3 + 2 * records_per_span + 1;
	// Whole seconds since the epoch, the unit of the start time in the report. The clock is read
	// before and after the run, and the start must lie between the two readings, both ends
	// included, since the run may begin and end within one second.
	auto now = [] {
		return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
		    .count();
	};
	std::int64_t before = now();
	// Counted from the write that journals the second span, the next four close its first two
	// records and the fifth is the first write of its third record. The close therefore ends in
	// the middle of a span, with one whole span behind it.
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(second_span + 5) + ",end").status,
	          fault_end_status);
	std::int64_t after = now();
	Json json = parsed(check({"--json"}));
	const Json& close = json.at("month_close");
	EXPECT_EQ(close.at("journal"), "interrupted");
	EXPECT_EQ(close.at("step"), "roll-over");
	// Records are counted from 1 here, so the second span starts at records_per_span + 1. The
	// first span is finished and no longer named.
	EXPECT_EQ(close.at("first_record"), records_per_span + 1);
	EXPECT_EQ(close.at("running"), false);
	// The close's start, as its journal keeps it.
	EXPECT_GE(close.at("started").get<std::int64_t>(), before);
	EXPECT_LE(close.at("started").get<std::int64_t>(), after);
	// Beside the file that the user file's path leads to, named after it.
	EXPECT_NE(close.at("journal_path").get<std::string>().find("/" + std::string(journal_prefix)), std::string::npos)
	    << close;
	EXPECT_EQ(json.at("warnings")[0].at("id"), "interrupted-close");
	// The bulletin programs refuse the half-closed file until a rerun.
	EXPECT_EQ(json.at("exit_status"), 1);
	// Index 0 is yrtall, which must not rank a half-closed file; index 2 is yrtroll, which is not
	// stopped because running it again is how the close gets finished.
	EXPECT_EQ(json.at("programs")[0].at("stops"), true);
	EXPECT_EQ(json.at("programs")[2].at("stops"), false);
}

// yrtfirst runs "yrt_1st", or "yrt_1st.sh" when there is no such file (on
// Windows cmd.exe finds yrt_1st.bat or yrt_1st.cmd); the report names the
// one it runs, and says when there is none.
TEST_F(Yrtcheck, TheFirstOfMonthScriptIsNamedAsYrtfirstFindsIt)
{
	const bool windows = test::windows_programs();
	const std::string first = windows ? "yrt_1st.bat" : "yrt_1st";
	const std::string second = windows ? "yrt_1st.cmd" : "yrt_1st.sh";
	struct Case {
		std::string what;
		// Changes the clean board, which has the first name already. The function gets the fixture
		// as an argument because the table is built before any board is.
		std::function<void(Yrtcheck&)> arrange;
		std::string script;   // empty: none
	};
	// The folder of the first name is the case that a plain test for existence would get wrong:
	// the name is taken, but the second one is the script to run. Where both are files the first
	// name wins.
	const std::vector<Case> cases = {
	    {"the first name", [](Yrtcheck&) {}, first},
	    {"the second name",
	     [&](Yrtcheck& t) {
		     fs::rename(t.path(first), t.path(second));
	     },
	     second},
	    {"both: the first",
	     [&](Yrtcheck& t) { test::write_file(t.path(second), "yrtall\n"); }, first},
	    {"a folder of the first name",
	     [&](Yrtcheck& t) {
		     fs::rename(t.path(first), t.path(second));
		     fs::create_directory(t.path(first));
	     },
	     second},
	    {"none", [&](Yrtcheck& t) { fs::remove(t.path(first)); }, ""},
	    // What /bin/sh is asked for, directly or through env, with an
	    // option or not, is what yrtfirst runs: no warning.
	    {"a #! line of /bin/sh with an option",
	     [&](Yrtcheck& t) { test::write_file(t.path(first), "#!/bin/sh -e\nyrtall\n"); }, first},
	    {"a #! line of sh through env",
	     [&](Yrtcheck& t) { test::write_file(t.path(first), "#! /usr/bin/env sh\nyrtall\n"); }, first},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Several cases rename the script, and clean_board would write the first name again beside
		// the second one left over. Without a fresh directory each later case could turn into
		// "both".
		fs::remove_all(dir());
		fs::create_directory(dir());
		clean_board();
		c.arrange(*this);
		test::Run r = check();
		Json json = parsed(check({"--json"}));
		// The names are listed in the order in which they are tried, whether or not a script is
		// found.
		EXPECT_EQ(json.at("first_of_month").at("looked_for"), (Json{first, second}));
		if (c.script.empty()) {
			EXPECT_NE(r.output.find("\nFirst-of-month script\n  warning: neither \"" + first +
			                        "\" nor \"" + second + "\" is in " +
			                        quoted_message(bytes_of(json.at("directory").get<std::string>())) +
			                        ": on the 1st of a month yrtfirst has no script to run, and the "
			                        "month is not closed; "),
			          std::string::npos)
			    << r.output;
			// It stops there, and yrtcheck's exit status leaves it out.
			EXPECT_NE(r.output.find("  yrtfirst stops (exit status 1) on the next 1st of a month: "
			                        "there is no script to run\n"),
			          std::string::npos);
			// A missing script shows as a stop of yrtfirst and as a warning, yet the exit status
			// is 0: it speaks for the other four programs.
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(json.at("programs")[4].at("stops"), true);
			EXPECT_TRUE(json.at("first_of_month").at("script").is_null());
			EXPECT_EQ(json.at("warnings")[0].at("id"), "first-of-month-script-missing");
		} else {
			EXPECT_NE(r.output.find("\nFirst-of-month script\n  on the 1st of a month yrtfirst runs \"" +
			                        c.script + "\": it is there and can be read\n"),
			          std::string::npos)
			    << r.output;
			EXPECT_EQ(json.at("first_of_month").at("script"), c.script);
			EXPECT_EQ(json.at("first_of_month").at("readable"), true);
			EXPECT_EQ(json.at("warnings"), Json::array());
		}
	}
}

// The record of yrtfirst --catch-up as yrtfirst reads it, and what its next
// run does: the report says it, and yrtfirst --catch-up then does it.
TEST_F(Yrtcheck, TheCatchUpRecordAndWhatTheNextCatchUpRunDoes)
{
	struct Case {
		std::string what;
		std::string day;
		// Without a value no record file is written. The texts in the table also vary the line
		// end, LF, CR LF or none, and each of the three has to be read as a valid record.
		std::optional<std::string> record;
		// The value of next_run in the JSON report. It is empty for a damaged record, and the loop
		// uses that to expect "damaged" rather than "valid".
		std::string next_run;
		std::string line;   // a whole line of the report
		bool runs;          // yrtfirst --catch-up then runs the script
		int status;         // and exits with
	};
	const std::string dec_1 = "2026-12-01 12:00:00";
	const std::vector<Case> cases = {
	    {"no record, mid-month", std::string(today), {}, "wait-for-the-first",
	     "  \"yrt_1st.done\": none yet; yrtfirst --catch-up starts on the next 1st of a month (or, "
	     "if this month was closed by hand, after --mark-done)", false, 0},
	    {"no record, the 1st", dec_1, {}, "run-job",
	     "  \"yrt_1st.done\": none yet; the next yrtfirst --catch-up runs the script for 2026-12",
	     true, 0},
	    {"last month done", std::string(today), "2026-11 done\n", "run-job",
	     "  \"yrt_1st.done\" says \"2026-11 done\"; the next yrtfirst --catch-up runs the script for "
	     "2026-12", true, 0},
	    {"this month done", std::string(today), "2026-12 done\r\n", "nothing",
	     "  \"yrt_1st.done\" says \"2026-12 done\"; yrtfirst --catch-up runs nothing more this month",
	     false, 0},
	    {"a job that did not finish", std::string(today), "2026-11 started\n", "unfinished",
	     "  warning: \"yrt_1st.done\" says \"2026-11 started\": that month's job did not finish, so "
	     "yrtfirst --catch-up runs nothing and exits 1; finish the month by hand, then run yrtfirst "
	     "--catch-up --mark-done", false, 1},
	    {"a month after today's", std::string(today), "2027-03 done", "future",
	     "  warning: \"yrt_1st.done\" says \"2027-03 done\", a month after today's (a clock set "
	     "back?): yrtfirst --catch-up runs nothing and exits 1", false, 1},
	    {"a damaged record", std::string(today), "2026-13 done\n", "",
	     "  warning: \"yrt_1st.done\" is not one line \"YYYY-MM started\" or \"YYYY-MM done\": "
	     "yrtfirst --catch-up runs nothing and exits 1 until it is mended", false, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(dir());
		fs::create_directory(dir());
		clean_board();
		// The clean board's script is replaced by one that leaves a file behind, so that the test
		// can see whether the job ran. The same line works for /bin/sh and in a batch file.
		test::write_file(path(script_name()), "echo ran> ran.txt\n");
		if (c.record)
			test::write_file(path("yrt_1st.done"), *c.record);
		test::Run r = test::run_program("yrtcheck", dir(), c.day);
		EXPECT_NE(r.output.find("\n" + c.line + "\n"), std::string::npos) << r.output;
		Json json = parsed(test::run_program("yrtcheck", dir(), c.day, {"--json"}));
		const Json& catch_up = json.at("first_of_month").at("catch_up");
		// Three states come from two fields of the case: no record gives "absent", an empty
		// next_run "damaged" and the rest "valid".
		EXPECT_EQ(catch_up.at("record"), !c.record ? "absent" : c.next_run.empty() ? "damaged" : "valid");
		EXPECT_EQ(catch_up.at("next_run"), c.next_run);

		// The real run must come after both reports, because it may change the record that they
		// describe. Its exit status and the file ran.txt then show whether the forecast held.
		test::Run real = test::run_program("yrtfirst", dir(), c.day, {"--catch-up"});
		EXPECT_EQ(real.status, c.status);
		EXPECT_EQ(fs::exists(path("ran.txt")), c.runs);
	}
}

// yrtfirst's line says what its next run does: with a record of
// --catch-up, that run; without one, the run on the next 1st. Where that run
// fails, the line says why, and yrtcheck's exit status stays 0.
TEST_F(Yrtcheck, YrtfirstsLineSaysWhatItsNextRunDoes)
{
	if (test::windows_programs())
		GTEST_SKIP() << "cmd.exe, not yrtfirst, finds the script on Windows";
	struct Case {
		std::string what;
		bool script;
		std::optional<std::string> record;
		std::string line;          // of the Programs section, without its indent
		std::string stops_because; // empty: it runs
	};
	// The script and the record vary independently. Without a record the line speaks of the next
	// 1st of a month, with one of the next --catch-up run. "No script" is given as the reason when
	// the month is due and the record itself is in order.
	const std::vector<Case> cases = {
	    {"the script, no record", true, {},
	     "yrtfirst runs as configured; on the next 1st of a month its --catch-up run runs \"yrt_1st\"", ""},
	    {"no script, no record", false, {},
	     "yrtfirst stops (exit status 1) on the next 1st of a month: there is no script to run", "no-script"},
	    {"last month done", true, "2026-11 done\n",
	     "yrtfirst runs as configured; its next --catch-up run runs \"yrt_1st\" for 2026-12", ""},
	    {"this month done", true, "2026-12 done\n",
	     "yrtfirst runs as configured; its next --catch-up run runs nothing this month", ""},
	    {"last month done, no script", false, "2026-11 done\n",
	     "yrtfirst stops (exit status 1) on its next --catch-up run: there is no script to run", "no-script"},
	    {"an unfinished month", true, "2026-11 started\n",
	     "yrtfirst stops (exit status 1) on its next --catch-up run: its record shows a month whose job "
	     "did not finish", "unfinished"},
	    {"a month after today's", true, "2027-03 done\n",
	     "yrtfirst stops (exit status 1) on its next --catch-up run: its record names a month after "
	     "today's", "future"},
	    {"a damaged record", true, "2026-13 done\n",
	     "yrtfirst stops (exit status 1) on its next --catch-up run: its record is damaged", "record-damaged"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(dir());
		fs::create_directory(dir());
		clean_board();
		if (!c.script)
			fs::remove(path(script_name()));
		if (c.record)
			test::write_file(path("yrt_1st.done"), *c.record);
		test::Run r = check();
		EXPECT_EQ(r.status, 0);
		EXPECT_NE(r.output.find("\n  " + c.line + "\n"), std::string::npos) << r.output;
		Json json = parsed(check({"--json"}));
		EXPECT_EQ(json.at("exit_status"), 0);
		EXPECT_EQ(json.at("programs")[4].at("stops"), !c.stops_because.empty());
		// Expected in each case, also where yrtfirst runs: its fate is told but doesn't enter
		// yrtcheck's exit status, which is 0 on all these boards.
		EXPECT_EQ(json.at("programs")[4].at("in_exit_status"), false);
		// A run that succeeds has null here and not an empty string.
		EXPECT_EQ(json.at("first_of_month").at("stops_because"),
		          c.stops_because.empty() ? Json() : Json(c.stops_because));
	}
}

// The fixes the report gives are commands that work when followed.
TEST_F(Yrtcheck, TheFixesOfTheScriptAndOfAJournalAreCommandsThatWork)
{
	YRT_NEEDS_FAULT_SEAM();
	if (test::windows_programs())
		GTEST_SKIP() << "the fixes are shell commands";
	clean_board();
	// A script with CR LF line ends: sed takes them off.
	test::write_file(path("yrt_1st"), "yrtmonth\r\nyrtall\r\n");
	test::Run r = check();
	// The text ends right where the command begins, so its length gives the command's start.
	const std::string crlf = "  warning: \"yrt_1st\" has CR LF line ends: /bin/sh takes each CR for part "
	                         "of a command, so on the 1st of a month its commands are not found or end in "
	                         "a syntax error; remove them: ";
	std::size_t at = r.output.find("\n" + crlf);
	ASSERT_NE(at, std::string::npos) << r.output;
	// at is the line end before the warning, hence the 1 added to reach the warning itself. What
	// is cut out runs from behind the fixed text up to the end of the line and is typed below
	// unchanged.
	std::string command = r.output.substr(at + 1 + crlf.size(), r.output.find('\n', at + 1) - at - 1 - crlf.size());
	EXPECT_EQ(command, "sed -i 's/\\r$//' yrt_1st");
	// The command names the script without a folder, so it has to be typed in the board's
	// directory.
	ASSERT_EQ(std::system(("cd " + dir().string() + " && " + command).c_str()), 0);
	EXPECT_EQ(test::text_of(test::read_file(path("yrt_1st"))), "yrtmonth\nyrtall\n");
	EXPECT_EQ(check().output.find("CR LF"), std::string::npos);

	// No script: the example the kit ships.
	fs::remove(path("yrt_1st"));
	r = check();
	EXPECT_NE(r.output.find("the month is not closed; start from the example the kit ships: cp " YRT_SOURCE_DIR
	                        "/examples/yrt_1st .\n"),
	          std::string::npos)
	    << r.output;
	fs::copy_file(YRT_SOURCE_DIR "/examples/yrt_1st", path("yrt_1st"));
	EXPECT_EQ(parsed(check({"--json"})).at("warnings"), Json::array());

	// A journal of another user file: the command removes it.
	fs::create_directory(path("other"));
	test::write_file(path("other/USERS"), test::read_file(path("USERS")));
	test::write_file(path("other/yrt_post.cfg"), settings_text(clean_lines));
	// Three writes make the journal and each record takes two, so the fifth write is the second
	// one of the first record. The close ends there and leaves its journal in the other folder.
	ASSERT_EQ(test::run_with_fault("yrtroll", path("other"), "write,5,end").status, fault_end_status);
	FileIdentity other, ours;
	ASSERT_TRUE(file_identity(open_shared_read(path("other/USERS").c_str()), other));
	ASSERT_TRUE(file_identity(open_shared_read(path("USERS").c_str()), ours));
	// The journal's name is formed from the user file's identity. Moving the other file's journal
	// to the name that belongs to ours gives a journal that is found for this board but was
	// written for another file.
	std::string journal = journal_path(journal_folder(path("USERS").c_str()), ours);
	fs::rename(journal_path(journal_folder(path("other/USERS").c_str()), other), journal);
	r = check();
	EXPECT_NE(r.output.find("\n  warning: the journal \"" + journal + "\" was left by a month close of "
	                        "another user file; unless that close is still to be finished through this "
	                        "name, remove it: rm \"" + journal + "\"\n"),
	          std::string::npos)
	    << r.output;
	// With the journal gone the exit status is 0 again, so following the advice removes what was
	// in the way of the programs.
	ASSERT_EQ(std::system(("rm \"" + journal + "\"").c_str()), 0);
	EXPECT_EQ(check().status, 0);
}

// Each fix the report prints, followed as printed (a command typed in the
// board's directory, or a settings line written as given), leaves a board
// with no warning left, and where it is about yrtfirst's script, the script
// then does its job on the 1st.
struct FixCase {
	std::string what;
	std::function<void(Yrtcheck&)> arrange;   // on the clean board
	// The warning is picked by its id, since the same change to a board may cause other warnings
	// too.
	std::string id;        // the warning whose fix is followed
	// A command: how it starts, as printed. A settings line: its number and
	// what the quoted line follows in the warning.
	std::string command;
	// 0 means that the fix is a command; 1 to 8 is the number of the settings line to write.
	int line = 0;
	std::string before_line;
	std::string fix;       // the command or line the warning must give; any when empty
	std::string after;     // after the fix: a file the script writes on the 1st
};

// The settings file as UTF-16, with a byte-order mark or, big end first,
// without one.
std::string utf16_settings(bool byte_order_mark)
{
	// Each character of the settings is ASCII, so its UTF-16 form is the byte itself and a zero.
	// "U" becomes 55 00 after the mark FF FE, the little-endian form, and 00 55 without a mark.
	std::string text = byte_order_mark ? "\xFF\xFE" : "";
	for (char c : settings_text(clean_lines))
		text += byte_order_mark ? std::string(1, c) + '\0' : std::string(1, '\0') + c;
	return text;
}

TEST_F(Yrtcheck, EachFixFollowedAsPrintedLeavesNoWarning)
{
	if (test::windows_programs())
		GTEST_SKIP() << "the fixes are shell commands and POSIX paths";
	// An entry leaves out the trailing fields it doesn't need, so a command's entry may end after
	// its first word. The bash scripts use [[ ]], which belongs to bash and not to plain sh, to
	// make the interpreter matter. The NUL case gives its length, 19, as 14 characters, the NUL
	// and 4 more, because a bare literal would end at the NUL.
	std::vector<FixCase> cases = {
	    {"the settings file's name in capitals",
	     [](Yrtcheck& t) { fs::rename(t.path("yrt_post.cfg"), t.path("YRT_POST.CFG")); },
	     "settings-file-name-differs", "mv ", 0, "", "mv YRT_POST.CFG yrt_post.cfg"},
	    {"settings saved as UTF-16 with a byte-order mark", [](Yrtcheck& t) { t.settings(utf16_settings(true)); },
	     "settings-utf16", "iconv "},
	    {"settings saved as UTF-16, big end first, without a byte-order mark",
	     [](Yrtcheck& t) { t.settings(utf16_settings(false)); }, "settings-utf16", "iconv "},
	    {"a script for bash",
	     [](Yrtcheck& t) {
		     test::write_file(t.path("yrt_1st"), "#!/bin/bash\nif [[ -f USERS ]]; then echo ran > ran.txt; fi\n");
	     },
	     "first-of-month-script-interpreter", "mv ", 0, "",
	     "mv yrt_1st yrt_1st.bash && echo 'exec /bin/bash ./yrt_1st.bash' > yrt_1st", "ran.txt"},
	    {"a script for bash through env",
	     [](Yrtcheck& t) {
		     test::write_file(t.path("yrt_1st"), "#! /usr/bin/env bash\r\n[[ -f USERS ]] && echo ran > ran.txt\n");
	     },
	     "first-of-month-script-interpreter", "mv ", 0, "", "", "ran.txt"},
	    {"no script: the example of this build's source tree", [](Yrtcheck& t) { fs::remove(t.path("yrt_1st")); },
	     "first-of-month-script-missing", "cp ", 0, "", "cp " YRT_SOURCE_DIR "/examples/yrt_1st ."},
	    {"a DOS path to a bulletin in a folder spelt in small letters here",
	     [](Yrtcheck& t) { t.settings(with_line(2, "C:\\BBS\\BULL\\MONTH.ASC")); }, "settings-dos-path", "", 2,
	     "e.g. \"", "bull/MONTH.ASC"},
	    {"a DOS path to a user file spelt in capitals here",
	     [](Yrtcheck& t) {
		     fs::rename(t.path("USERS"), t.path("USERS.DAT"));
		     t.settings(with_line(1, "C:\\BBS\\users.dat"));
	     },
	     "settings-dos-path", "", 1, "e.g. \"", "USERS.DAT"},
	    {"line 2 with blanks at its end", [](Yrtcheck& t) { t.settings(with_line(2, "bull/month.asc \t ")); },
	     "settings-bulletin-trailing-blanks", "", 2, "write line 2 as \"", "bull/month.asc"},
	    {"a NUL in line 2",
	     [](Yrtcheck& t) { t.settings(with_line(2, std::string("bull/month.asc\0.bak", 19))); },
	     "settings-bulletin-nul", "", 2, "write line 2 as \"", "bull/month.asc"},
	    {"a date with the month in words", [](Yrtcheck& t) { t.settings(with_line(7, "January 1, 2027")); },
	     "date-in-words", "", 7, "the line to write is \"", "01,01,2027"},
	    {"a date with the month in words, day first", [](Yrtcheck& t) { t.settings(with_line(7, "31st Dec. 2030")); },
	     "date-in-words", "", 7, "the line to write is \"", "12,31,2030"},
	};
	// Root's own board with a user file that its group may write: root's
	// file stays root's, only the permission goes.
	if (root_run())
		cases.push_back({"as root, a user file its group may write",
		                 [](Yrtcheck& t) {
			                 fs::permissions(t.path("USERS"), fs::perms::group_write, fs::perm_options::add);
		                 },
		                 "root-refusal", "chmod ", 0, "", "chmod go-w USERS"});
	// Each case on its own: a fix that can't be followed stops its case only.
	auto follow = [this](const FixCase& c) {
		fs::remove_all(dir());
		fs::create_directory(dir());
		clean_board();
		c.arrange(*this);
		Json json = parsed(check({"--json"}));
		std::string text;
		// The whole list is gone through, so of several warnings with this id the last one's text
		// is kept. An empty text afterwards means that the warning is missing.
		for (const Json& warning : json.at("warnings"))
			if (warning.at("id") == c.id)
				text = warning.at("text");
		ASSERT_FALSE(text.empty()) << json.at("warnings").dump();
		std::string fix;
		if (c.line == 0) {
			// The command stands at the end of the warning, so it is looked for from the back and
			// taken up to the end of the text. The blank before it keeps "cp " or "mv " from
			// matching the tail of another word; the 1 added below skips that blank.
			std::size_t at = text.rfind(" " + c.command);
			ASSERT_NE(at, std::string::npos) << text;
			fix = text.substr(at + 1);
			ASSERT_EQ(std::system(("cd " + dir().string() + " && " + fix).c_str()), 0) << fix;
		} else {
			// A settings line is quoted in the middle of the warning, so it is taken from behind
			// the words before it up to the closing quote. That works as long as the line itself
			// holds no quote.
			std::size_t at = text.find(c.before_line);
			ASSERT_NE(at, std::string::npos) << text;
			at += c.before_line.size();
			fix = text.substr(at, text.find('"', at) - at);
			settings(with_line(c.line, fix));
		}
		if (!c.fix.empty()) {
			EXPECT_EQ(fix, c.fix) << text;
		}
		test::Run r = check();
		EXPECT_EQ(r.status, 0) << fix << "\n" << r.output;
		// The exit status alone wouldn't do, since it is 0 on a board with nothing but warnings.
		EXPECT_NE(r.output.find("; no warnings\n"), std::string::npos) << fix << "\n" << r.output;
		if (!c.after.empty()) {
			// On a 1st of the month without a record the catch-up run is due at once. The file the
			// script writes proves that the mended script does its job and doesn't merely look
			// right to yrtcheck.
			test::Run job = test::run_program("yrtfirst", dir(), "2027-01-01 06:00:00", {"--catch-up"});
			EXPECT_EQ(job.status, 0) << job.errors;
			EXPECT_TRUE(fs::exists(path(c.after))) << job.errors;
		}
	};
	for (const FixCase& c : cases) {
		SCOPED_TRACE(c.what);
		follow(c);
	}
}

// A NUL byte in line 2 ends the name the system is given: the report names
// the files that are really written, and they are the ones written.
TEST_F(Yrtcheck, ANulInLine2NamesTheFilesReallyWritten)
{
	struct Case {
		std::string what;
		// Written with the s suffix in the table, so that the string goes on after the NUL.
		std::string line;
		std::string all_time;   // the files written
		std::string monthly;
		bool same_file;
	};
	using namespace std::string_literals;
	// yrtall puts its own name after the folder part, up to the last slash. For "bull/m.asc", NUL,
	// "/x.asc" that part includes the NUL, so both programs' names are cut to "bull/m.asc" and
	// they share one file. In the first case the NUL comes after the last slash, so yrtall's name
	// is not affected.
	const std::vector<Case> cases = {
	    {"in the file name", "bull/month.asc\0.old"s, "bull/yrt_all.asc", "bull/month.asc", false},
	    {"before the last slash", "bull/m.asc\0/x.asc"s, "bull/m.asc", "bull/m.asc", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(dir());
		fs::create_directory(dir());
		clean_board();
		settings(with_line(2, c.line));
		test::Run r = check();
		for (const std::string& line : {"  yrtall writes \"" + c.all_time + "\": it can be created",
		                                "  yrtmonth writes \"" + c.monthly + "\": it can be created",
		                                "  warning: line 2 holds a NUL byte after \"" + c.line.substr(0, c.line.find('\0')) +
		                                    "\": the system takes a file name to end there, so yrtall writes \"" +
		                                    c.all_time + "\" and yrtmonth \"" + c.monthly +
		                                    "\", not the files line 2 goes on to name; write line 2 as \"" +
		                                    c.line.substr(0, c.line.find('\0')) + "\""})
			EXPECT_NE(r.output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.output;
		Json json = parsed(check({"--json"}));
		EXPECT_EQ(json.at("bulletins").at("same_file"), c.same_file);
		std::string formed;
		append_cp437_unescaped(formed, bytes_of(c.line));
		// The field "formed" keeps the name as it was put together, with the NUL and what follows
		// it, while the text report shows the name that the system goes by.
		EXPECT_EQ(json.at("bulletins").at("yrtmonth").at("formed"), formed);
		// Each file is looked for right after its own program's run. In the second case both names
		// are the same, and the check after yrtall already covers that file.
		ASSERT_EQ(run("yrtall").status, 0);
		EXPECT_TRUE(fs::is_regular_file(path(c.all_time)));
		ASSERT_EQ(run("yrtmonth").status, 0);
		EXPECT_TRUE(fs::is_regular_file(path(c.monthly)));
	}
}

// The example the fix names is the one of the kit that runs: an install
// under another prefix names its own share/doc/yrt/examples.
TEST_F(Yrtcheck, TheMissingScriptsFixNamesTheExamplesOfTheRunningInstall)
{
	if (test::windows_programs())
		GTEST_SKIP() << "a Windows board copies yrt_1st.bat from the kit's own folder";
	// The blank in the name is on purpose: the printed command has to put quotes around the path
	// to work.
	const fs::path prefix = path("opt yrt");
	fs::create_directories(prefix / "bin");
	fs::create_directories(prefix / "share/doc/yrt/examples");
	// yrtcheck is copied together with the example, so the running program stands in an install of
	// its own and has to find the example from where it is.
	fs::copy_file(test::native_programs().path_of("yrtcheck"), prefix / "bin/yrtcheck");
	fs::copy_file(YRT_SOURCE_DIR "/examples/yrt_1st", prefix / "share/doc/yrt/examples/yrt_1st");
	fs::create_directory(path("board"));
	test::write_file(path("board/yrt_post.cfg"), settings_text(clean_lines));
	test::ProgramSet installed{(prefix / "bin").string(), "", ""};
	test::Run r = test::run_program(installed, "yrtcheck", path("board"), today);
	// The expected path is the canonical one, with symbolic links resolved, so the test also holds
	// where the scratch directory is reached through a link.
	const std::string copy = "cp '" + fs::canonical(prefix).string() + "/share/doc/yrt/examples/yrt_1st' .";
	EXPECT_NE(r.output.find("start from the example the kit ships: " + copy + "\n"), std::string::npos) << r.output;
	ASSERT_EQ(std::system(("cd " + path("board").string() + " && " + copy).c_str()), 0);
	EXPECT_EQ(test::read_file(path("board/yrt_1st")), test::read_file(YRT_SOURCE_DIR "/examples/yrt_1st"));
}

// ---- Nothing changes ---------------------------------------------------------------------

TEST_F(Yrtcheck, NoFileOfTheBoardChanges)
{
	// The boards cover the states in which a check for writing could leave a trace: bulletins
	// missing, bulletins there to be overwritten, and a folder that can't be found.
	const std::vector<std::pair<std::string, std::function<void(Yrtcheck&)>>> boards = {
	    {"no bulletins yet", [](Yrtcheck&) {}},
	    {"bulletins from an earlier run",
	     [](Yrtcheck& t) {
		     test::write_file(t.path("bull/yrt_all.asc"), "the old all-time screen\r\n");
		     test::write_file(t.path("bull/month.asc"), "the old monthly screen\r\n");
	     }},
	    {"a bulletin directory that doesn't exist",
	     [](Yrtcheck& t) { t.settings(with_line(2, "gone/month.asc")); }},
	    {"a user file with a partial record", [](Yrtcheck& t) { t.users(users_with_tail(7)); }},
	    {"no settings file", [](Yrtcheck& t) { std::filesystem::remove(t.path("yrt_post.cfg")); }},
	};
	for (const auto& [what, arrange] : boards) {
		SCOPED_TRACE(what);
		std::filesystem::remove_all(dir());
		std::filesystem::create_directory(dir());
		clean_board();
		arrange(*this);
		auto before = snapshot(dir());
		check();
		check({"--preview"});
		auto after = snapshot(dir());
		// Equal sizes, together with each old name found again below, rule out a file that was
		// added as well as one that was removed.
		EXPECT_EQ(before.size(), after.size());
		for (const auto& [name, bytes] : before) {
			SCOPED_TRACE(name);
			// This stops the test on a missing name. Otherwise the index in the next line would
			// quietly add an empty entry to the map.
			ASSERT_TRUE(after.count(name));
			EXPECT_TRUE(test::same_bytes(bytes, after[name]));
		}
	}
}

// ---- The preview -------------------------------------------------------------------------

TEST_F(Yrtcheck, PreviewShowsTheScreensTheBulletinProgramsThenWrite)
{
	clean_board();
	std::vector<RecordFields> user_records = clean_users();
	// In CP437 0x81 is ü and 0xE1 is ß, so the preview has to convert names as well as the header
	// line, and "Jürgen ß" is looked for below.
	user_records.push_back({.name = "J\x81rgen \xE1", .stored_total = rolled_total("77"), .month_counter = 21});
	users(test::user_file_of(user_records));
	settings(with_line(6, "\xB0\xB1 All-Time \xB1\xB0"));

	// The preview is made before the programs run, while no bulletin exists. It can't be a copy of
	// an old file and must come from the same figures the programs use.
	test::Run r = check({"--preview"});
	EXPECT_EQ(r.status, 0);
	ASSERT_EQ(run("yrtall").status, 0);
	ASSERT_EQ(run("yrtmonth").status, 0);

	const std::pair<std::string, std::string> screens[] = {
	    {"Preview of yrtall's screen, \"bull/yrt_all.asc\"\n", "bull/yrt_all.asc"},
	    {"Preview of yrtmonth's screen, \"bull/month.asc\"\n", "bull/month.asc"},
	};
	for (const auto& [heading, file] : screens) {
		SCOPED_TRACE(file);
		Bytes written = test::read_file(path(file));
		ASSERT_EQ(written.size(), 1202u);
		std::string converted;
		// The bytes the program wrote are converted for display and then compared as a whole
		// behind their heading, so a difference anywhere on the screen is found.
		append_cp437_screen(converted, written);
		EXPECT_NE(r.output.find("\n" + heading + converted), std::string::npos) << r.output;
	}
	EXPECT_NE(r.output.find("\n ╔═══"), std::string::npos);
	EXPECT_NE(r.output.find("Jürgen ß"), std::string::npos);
	EXPECT_NE(r.output.find("║           ░▒ All-Time ▒░"), std::string::npos);
}

TEST_F(Yrtcheck, PreviewShowsNoScreenForAProgramThatStops)
{
	const std::vector<std::pair<std::string, std::function<void(Yrtcheck&)>>> boards = {
	    {"no bulletin directory", [](Yrtcheck& t) { t.settings(with_line(2, "gone/month.asc")); }},
	    {"no user file", [](Yrtcheck& t) { std::filesystem::remove(t.path("USERS")); }},
	    {"no settings file", [](Yrtcheck& t) { std::filesystem::remove(t.path("yrt_post.cfg")); }},
	};
	for (const auto& [what, arrange] : boards) {
		SCOPED_TRACE(what);
		std::filesystem::remove_all(dir());
		std::filesystem::create_directory(dir());
		clean_board();
		arrange(*this);
		test::Run r = check({"--preview"});
		EXPECT_EQ(r.status, 1);
		for (std::string_view program : {"yrtall", "yrtmonth"})
			EXPECT_NE(r.output.find("\nPreview of " + std::string(program) + "'s screen: none, " +
			                        std::string(program) + " stops before it writes one\n"),
			          std::string::npos)
			    << r.output;
		// The corner of the frame is part of each screen, so its absence shows that no screen was
		// printed, not even a part of one.
		EXPECT_EQ(r.output.find("╔"), std::string::npos);
	}
}

// ---- The report's own output ----------------------------------------------------------

// A report that can't be written is lost: the run fails and says so on
// standard error, even on a board where every program would run.
TEST_F(Yrtcheck, AReportThatCantBeWrittenFails)
{
	if (!std::filesystem::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full here";
	clean_board();
	// The runner's words go in front of the program's. In sh -c the first word after the script is
	// "$0" and the rest "$@", so the shell gets the program and its arguments unchanged, runs them
	// with output going to /dev/full, where each write fails, and leaves the exit status as it is.
	test::ProgramSet programs = test::programs_under_test();
	// The runner starts the program with its standard output on /dev/full.
	programs.runner = "sh -c 'exec " + programs.runner + " \"$0\" \"$@\" >/dev/full'";
	for (std::initializer_list<std::string_view> arguments :
	     {std::initializer_list<std::string_view>{}, {"--preview"}}) {
		test::Run r = test::run_program(programs, "yrtcheck", dir(), today, arguments);
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, "");
		std::string line_end = test::windows_programs() ? "\r\n" : "\n";
		EXPECT_EQ(r.errors, "yrtcheck: can't write the report on standard output" + line_end);
	}
	// The same board without the redirection is in order, so the failures above came from the
	// output alone.
	EXPECT_EQ(check().status, 0);
}

// ---- Arguments -----------------------------------------------------------------------------

TEST_F(Yrtcheck, UsageErrorsGiveExitStatusTwoAndNoReport)
{
	clean_board();
	// An option given twice, an empty word and a word without dashes are errors like an unknown
	// option, so a mistyped call can't pass for a plain run.
	const std::vector<std::vector<std::string_view>> argument_lists = {
	    {"--bogus"}, {"-p"}, {"preview"}, {"--preview", "--preview"}, {""}};
	for (const auto& arguments : argument_lists) {
		SCOPED_TRACE(arguments.front());
		// check takes an initializer_list, which can't be made from a vector; hence one call for
		// each length in the table.
		test::Run r = arguments.size() == 1 ? check({arguments[0]}) : check({arguments[0], arguments[1]});
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.output, "");
	}
}

TEST_F(Yrtcheck, HelpAndVersion)
{
	for (std::string_view help : {"-h", "--help"}) {
		test::Run r = check({help});
		EXPECT_EQ(r.status, 0);
		// rfind with position 0 tests for a start only, so the rest of the help text may change
		// freely.
		EXPECT_EQ(r.output.rfind("usage: yrtcheck [-C DIR] [--json] [--preview] [--help | --version]\n", 0), 0u)
		    << r.output;
	}
	test::Run r = check({"--version"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), "yrtcheck (yrt) " YRT_VERSION "\n");
}

// ---- The report for machines -------------------------------------------------------------

// The board's bytes as the JSON report gives them: each byte its character.
std::string decoded(std::span<const unsigned char> bytes)
{
	// Unescaped means that control characters stay as they are, unlike in the text report. This is
	// the form in which the JSON report gives the board's bytes, so expected values are made
	// through it.
	std::string out;
	append_cp437_unescaped(out, bytes);
	return out;
}

std::string decoded(std::string_view text)
{
	return decoded(bytes_of(text));
}

// The lines of a text report that start with `prefix`, without it.
std::vector<std::string> lines_after(const std::string& report, std::string_view prefix)
{
	std::vector<std::string> lines;
	std::size_t at = 0;
	while (at < report.size()) {
		std::size_t end = report.find('\n', at);
		// On a last line without a line end, end is npos and the count is larger than what is
		// left; substr then stops at the end of the report, and the step below ends the loop.
		std::string line = report.substr(at, end - at);
		if (line.rfind(prefix, 0) == 0)
			lines.push_back(line.substr(prefix.size()));
		at = end == std::string::npos ? report.size() : end + 1;
	}
	return lines;
}

std::vector<std::string> texts_of(const Json& findings)
{
	std::vector<std::string> texts;
	for (const Json& finding : findings)
		texts.push_back(finding.at("text").get<std::string>());
	return texts;
}

// A board of 14 users, so that both top tens are full and the places past
// the tenth are not shown; one name in CP437 beyond ASCII.
std::vector<RecordFields> fourteen_users()
{
	// Stored totals run from 20 to 20 + 37 * 8 = 316 and month counters from 2 to 2 + 5 * 8 = 42.
	// All-time the nine join SYSOP and Sam Spade, 11 users with 10 or more. Monthly there are 13,
	// everyone but Hidden, and the CP437 name leads with 42 against Sam Spade's 40.
	std::vector<RecordFields> user_records = clean_users();
	const char* names[] = {"Tom", "Ida", "Max", "Zoe", "Eve", "Lou", "Kim", "Al", "J\x81rgen \xE1"};
	for (int i = 0; i < 9; ++i)
		user_records.push_back({.name = names[i],
		                        .stored_total = rolled_total(std::to_string(20 + 37 * i)),
		                        .month_counter = static_cast<std::uint16_t>(2 + 5 * i)});
	return user_records;
}

// The digits of a number written at `position` of a screen.
std::string number_at(std::span<const unsigned char> screen, std::size_t position)
{
	// Reading stops at the first byte that is no digit or at the end of the screen. Without a
	// digit at the position the result is empty and equals no number.
	std::string digits;
	while (position < screen.size() && screen[position] >= '0' && screen[position] <= '9')
		digits += static_cast<char>(screen[position++]);
	return digits;
}

// Finds place k on the screen as the JSON report gives it: the name from the
// first dot of its field, the count where its shift puts it.
void expect_place_on_screen(std::span<const unsigned char> screen, const Json& place)
{
	std::size_t k = place.at("place").get<std::size_t>();
	std::string name = place.at("name").get<std::string>();
	std::int32_t count = place.at("count").get<std::int32_t>();
	SCOPED_TRACE("place " + std::to_string(k));
	// Each CP437 byte of the name is one character of the decoded name.
	std::size_t name_length = 0;
	// Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. "Jürgen ß" has 10
	// bytes in UTF-8 and 8 characters, which is its length in CP437 bytes on the screen.
	for (unsigned char c : name)
		name_length += (c & 0xC0) != 0x80;
	EXPECT_EQ(decoded(screen.subspan(place_name_position(k), name_length)), name);
	std::string digits = std::to_string(count);
	// The start of the number depends on the count itself, through a shift taken back from the
	// place's fixed end. The same functions serve the screens, so the test follows their layout
	// without repeating its offsets.
	std::size_t start = place_count_end(k) - place_count_shift(count);
	EXPECT_EQ(test::text_of(screen.subspan(start, digits.size())), digits);
	// A dot of the leader has to stand right before the number. A longer number whose last digits
	// happen to match would have a digit there.
	EXPECT_EQ(screen[start - 1], static_cast<unsigned char>('.'));
}

TEST_F(Yrtcheck, JsonGivesTheStandingsTheBulletinsThenShow)
{
	clean_board();
	std::vector<RecordFields> user_records = fourteen_users();
	users(test::user_file_of(user_records));
	test::Run r = check({"--json"});
	EXPECT_EQ(r.status, 0);
	Json json = parsed(r);
	ASSERT_EQ(run("yrtall").status, 0);
	ASSERT_EQ(run("yrtmonth").status, 0);

	const struct {
		std::string program;
		std::string file;
		std::size_t total_position;
	} bulletins[] = {
	    {"yrtall", "bull/yrt_all.asc", all_time_total_position},
	    {"yrtmonth", "bull/month.asc", monthly_total_position},
	};
	for (const auto& b : bulletins) {
		SCOPED_TRACE(b.program);
		Bytes screen = test::read_file(path(b.file));
		// The size is asserted first, because the positions used below are offsets into a whole
		// screen.
		ASSERT_EQ(screen.size(), screen_size);
		const Json& standings = json.at("standings").at(b.program);
		EXPECT_EQ(std::to_string(standings.at("total").get<std::uint32_t>()),
		          number_at(screen, b.total_position));
		const Json& places = standings.at("places");
		// 14 users are more than a table shows, so exactly ten places must be listed although 11
		// and 13 users qualify.
		ASSERT_EQ(places.size(), 10u);
		for (std::size_t i = 0; i < places.size(); ++i) {
			EXPECT_EQ(places[i].at("place").get<std::size_t>(), i + 1);
			expect_place_on_screen(screen, places[i]);
		}
		EXPECT_EQ(json.at("bulletins").at(b.program).at("path"), b.file);
		EXPECT_EQ(json.at("bulletins").at(b.program).at("writable"), true);
	}
	// The figures the text report gives for the same board.
	const Json& all_time = json.at("standings").at("yrtall");
	EXPECT_EQ(all_time.at("qualifying"), 11);
	EXPECT_EQ(all_time.at("threshold"), 10);
	EXPECT_EQ(json.at("standings").at("yrtmonth").at("qualifying"), 13);
	EXPECT_EQ(json.at("standings").at("yrtall").at("places")[0].at("name"), "SYSOP");
	EXPECT_EQ(json.at("user_file").at("records"), 14);
	EXPECT_EQ(json.at("user_file").at("excluded"), 1);
	EXPECT_EQ(json.at("exit_status"), 0);
	EXPECT_EQ(json.at("warnings"), Json::array());
	// This list includes yrtfirst, so the clean board's script counts here too. A program that
	// runs has a null message, not an empty one.
	for (const Json& program : json.at("programs")) {
		EXPECT_EQ(program.at("stops"), false) << program;
		EXPECT_TRUE(program.at("message").is_null()) << program;
	}
}

TEST_F(Yrtcheck, JsonGivesTheSettingsLinesAndTheDateLine)
{
	clean_board();
	settings(with_line(6, "\xB0\xB1 All-Time \xB1\xB0") );
	Json json = parsed(check({"--json"}));
	const Json& lines = json.at("settings").at("lines");
	ASSERT_EQ(lines.size(), 8u);
	EXPECT_EQ(lines[0].at("number"), 1);
	EXPECT_EQ(lines[0].at("purpose"), "user file");
	EXPECT_EQ(lines[0].at("raw"), "USERS");
	EXPECT_EQ(lines[0].at("values"),
	          (Json{{"yrtall", "USERS"}, {"yrtmonth", "USERS"}, {"yrtroll", "USERS"},
	                {"yrtback", "USERS"}}));
	EXPECT_EQ(lines[5].at("raw"), "░▒ All-Time ▒░");
	EXPECT_EQ(lines[5].at("values"), (Json{{"yrtall", "░▒ All-Time ▒░"}}));
	EXPECT_EQ(lines[6].at("values").at("yrtmonth"), (Json{{"month", 12}, {"day", 31}, {"year", 2030}}));
	// Whole objects are compared, so a field added to the date line fails here until it is added
	// to this text.
	EXPECT_EQ(json.at("date_line"),
	          (Json{{"month", 12}, {"day", 31}, {"year", 2030}, {"on_calendar", true},
	                {"counts_to", "2030-12-31"}, {"today", "2026-12-23"}, {"day_counter", "1469"}}));
	EXPECT_EQ(json.at("settings").at("lines_present"), 8);

	// A line cut to its maximum: the whole line in raw, what is kept in values.
	settings(with_line(3, "Top Ten Posters of the Month, all of it!"));
	json = parsed(check({"--json"}));
	const Json& cut = json.at("settings").at("lines")[2];
	EXPECT_EQ(cut.at("raw"), "Top Ten Posters of the Month, all of it!");
	EXPECT_EQ(cut.at("length"), 40);
	EXPECT_EQ(cut.at("maximum"), 38);
	// The first 38 of the 40 characters: "t!" is gone, as the text report's warning says for the
	// same line.
	EXPECT_EQ(cut.at("values"), (Json{{"yrtmonth", "Top Ten Posters of the Month, all of i"}}));
}

// Each warning and note of the text report, in the same words and order,
// with an id; an id names one kind of finding on every board.
TEST_F(Yrtcheck, JsonFindingsAreTheTextReportsWithStableIds)
{
	const std::vector<std::pair<std::string, std::string>> boards = {
	    {with_line(7, "01,5,97"), "date-fields-shifted"},
	    {with_line(7, "01/05/1997"), "date-no-comma"},
	    {with_line(7, "13,01,1997"), "date-month-out-of-range"},
	    {with_line(3, "Top Ten Posters of the Month, all of it!"), "settings-line-cut"},
	    {with_line(2, "bull/yrt_all.asc"), "bulletins-same-file"},
	    {settings_text(clean_lines, "\n"), "settings-lf-line-ends"},
	};
	std::map<std::string, std::set<std::string>> ids_by_text_start;
	for (const auto& [settings_file, expected_id] : boards) {
		SCOPED_TRACE(expected_id);
		clean_board();
		settings(settings_file);
		// The partial record gives each board one finding that has nothing to do with the
		// settings, so the order of findings from two sections is compared as well.
		users(users_with_tail(10));
		test::Run text = check();
		Json json = parsed(check({"--json"}));
		// The texts must agree in wording, number and order with the lines of the text report,
		// since whole lists are compared.
		EXPECT_EQ(texts_of(json.at("warnings")), lines_after(text.output, "  warning: "));
		EXPECT_EQ(texts_of(json.at("notes")), lines_after(text.output, "  note: "));
		std::set<std::string> ids;
		for (const char* kind : {"warnings", "notes"})
			for (const Json& finding : json.at(kind)) {
				std::string id = finding.at("id").get<std::string>();
				ids.insert(id);
				EXPECT_FALSE(id.empty());
				// Lower case words joined by '-'.
				EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
			}
		// Both ids are looked for among warnings and notes together, because the LF line ends are
		// a note and the others are warnings.
		EXPECT_TRUE(ids.count(expected_id)) << json.dump(1);
		EXPECT_TRUE(ids.count("user-file-partial-record")) << json.dump(1);
	}
}

TEST_F(Yrtcheck, JsonOfABoardWhereTheProgramsStop)
{
	clean_board();
	std::filesystem::remove(path("yrt_post.cfg"));
	test::Run r = check({"--json"});
	EXPECT_EQ(r.status, 1);
	Json json = parsed(r);
	EXPECT_EQ(json.at("exit_status"), 1);
	EXPECT_EQ(json.at("settings").at("readable"), false);
	EXPECT_TRUE(json.at("settings").at("why_not").is_string());
	EXPECT_TRUE(json.at("date_line").is_null());
	EXPECT_TRUE(json.at("user_file").is_null());
	EXPECT_TRUE(json.at("standings").at("yrtall").is_null());
	// The four programs that read the settings must all stop with the same message. yrtfirst is
	// passed over, as its part of the report goes by the script and its record.
	for (const Json& program : json.at("programs")) {
		if (program.at("program") == "yrtfirst")
			continue;
		EXPECT_EQ(program.at("stops"), true) << program;
		EXPECT_EQ(program.at("message"), " Can't open file yrt_post.cfg\n") << program;
	}

	// The exact message of a stop, blanks and all, as the program prints it.
	clean_board();
	settings(with_line(2, "gone/month.asc"));
	json = parsed(check({"--json"}));
	// The expected message comes from a real run of yrtmonth, so neither the report's text nor
	// this test can drift away from what the program prints.
	EXPECT_EQ(json.at("programs")[1], (Json{{"program", "yrtmonth"}, {"stops", true},
	                                         {"message", decoded(run("yrtmonth").output)},
	                                         {"in_exit_status", true}}));
	EXPECT_EQ(json.at("bulletins").at("yrtmonth").at("writable"), false);
	// Without --preview the key is missing altogether; with it, a program that stops has a null
	// screen, as the next test shows.
	EXPECT_TRUE(json.find("screens") == json.end());
}

TEST_F(Yrtcheck, JsonWithPreviewAddsBothScreens)
{
	clean_board();
	std::vector<RecordFields> user_records = fourteen_users();
	users(test::user_file_of(user_records));
	Json json = parsed(check({"--json", "--preview"}));
	// The same in either order of the options.
	EXPECT_EQ(parsed(check({"--preview", "--json"})), json);
	// The JSON was taken before these runs and must equal the bytes they write, each byte turned
	// into its character.
	ASSERT_EQ(run("yrtall").status, 0);
	ASSERT_EQ(run("yrtmonth").status, 0);
	EXPECT_EQ(json.at("screens").at("yrtall"), decoded(test::read_file(path("bull/yrt_all.asc"))));
	EXPECT_EQ(json.at("screens").at("yrtmonth"), decoded(test::read_file(path("bull/month.asc"))));

	settings(with_line(2, "gone/month.asc"));
	json = parsed(check({"--json", "--preview"}));
	EXPECT_TRUE(json.at("screens").at("yrtmonth").is_null());
}

// ---- Another directory ----------------------------------------------------------------------

TEST_F(Yrtcheck, DirectoryOptionChecksTheBoardThereAsIfRunThere)
{
	// The board lies one level below the directory in which the programs are started. It has no
	// script, and the warnings from that must be the same in both ways of running.
	std::filesystem::path board = path("board");
	std::filesystem::create_directory(board);
	test::write_file(board / "yrt_post.cfg", settings_text(clean_lines));
	std::vector<RecordFields> user_records = clean_users();
	test::write_file(board / "USERS", test::user_file_of(user_records));
	std::filesystem::create_directory(board / "bull");

	// The reference: the same board checked from inside its own directory.
	test::Run there = test::run_program("yrtcheck", board, today, {"--preview"});
	Json json_there = parsed(test::run_program("yrtcheck", board, today, {"--json"}));
	// The directory as the word after the option, or in the same word.
	const std::vector<std::vector<std::string_view>> forms = {
	    {"-C", "board"}, {"--directory", "board"}, {"-Cboard"}, {"--directory=board"}};
	for (const auto& form : forms) {
		SCOPED_TRACE(testing::PrintToString(form));
		// Puts the directory option between two other words, so that it is tested neither first
		// nor last. The closing "--" ends the options.
		auto with = [&form](std::string_view other, std::string_view last) {
			std::vector<std::string_view> words = {other};
			words.insert(words.end(), form.begin(), form.end());
			words.push_back(last);
			return words;
		};
		// The option takes one word or two, so with the words around it a call has three or four.
		auto run = [this](const std::vector<std::string_view>& words) {
			return words.size() == 3 ? check({words[0], words[1], words[2]})
			                         : check({words[0], words[1], words[2], words[3]});
		};
		test::Run here = run(with("--preview", "--"));
		EXPECT_EQ(here.status, there.status);
		// The same report, whose heading names the directory.
		const std::string heading_there = "yrtcheck: what the kit will do in this directory\n";
		ASSERT_EQ(there.output.substr(0, heading_there.size()), heading_there);
		// Only the heading may differ: it names the directory in place of "this directory". The
		// rest is compared from behind the heading's length on.
		EXPECT_EQ(here.output, "yrtcheck: what the kit will do in " +
		                           quoted_message(bytes_of(json_there.at("directory").get<std::string>())) +
		                           "\n" + there.output.substr(heading_there.size()));
		Json json = parsed(run(with("--json", "--")));
		// The JSON report names the directory in either case, so here nothing at all may differ.
		EXPECT_EQ(json, json_there);
		EXPECT_EQ(json.at("user_file").at("records"), 5);
	}
	// Nothing was read or created where the program was started.
	EXPECT_FALSE(std::filesystem::exists(path("bull")));

	// A name that doesn't exist and one that is a file: neither can be changed to, and both count
	// as usage errors, with exit status 2 and no report.
	for (std::string_view missing : {"gone", "board/USERS"}) {
		SCOPED_TRACE(missing);
		test::Run r = check({"-C", missing});
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.output, "");
		test::Run joined = check({"--directory=" + std::string(missing)});
		EXPECT_EQ(joined.status, 2);
		EXPECT_EQ(joined.output, "");
		EXPECT_EQ(joined.errors, r.errors);
		EXPECT_EQ(joined.errors, "yrtcheck: can't change to directory " + std::string(missing) + "\n");
	}
	EXPECT_EQ(check({"-C"}).status, 2);
	EXPECT_EQ(check({"--directory="}).status, 2);
}

TEST_F(Yrtcheck, NoSettingsFileNamesTheDirectoryLookedIn)
{
	// The folder is there but empty. That gives exit status 1 and a report, unlike a folder that
	// can't be entered.
	std::filesystem::create_directory(path("board"));
	test::Run r = check({"-C", "board"});
	EXPECT_EQ(r.status, 1);
	Json json = parsed(check({"-C", "board", "--json"}));
	std::string directory = json.at("directory").get<std::string>();
	EXPECT_FALSE(directory.empty());
	EXPECT_NE(directory.find("board"), std::string::npos);
	EXPECT_NE(r.output.find("\nSettings file yrt_post.cfg: can't be opened, there is no such file "
	                        "in " + quoted_message(bytes_of(directory)) + "\n"),
	          std::string::npos)
	    << r.output;
}

// ---- Whether a bulletin may be written ---------------------------------------------------

TEST_F(Yrtcheck, CanWriteTellsWithoutCreatingAnything)
{
	std::filesystem::create_directory(path("bull"));
	std::filesystem::create_directory(path("locked"));
	test::write_file(path("bull/old.asc"), "old");
	test::write_file(path("kept.asc"), "kept");
	std::filesystem::permissions(path("kept.asc"), std::filesystem::perms::owner_read);
	std::filesystem::permissions(path("locked"), std::filesystem::perms::owner_read |
	                                                 std::filesystem::perms::owner_exec);
	// Root may write a file whatever its permission bits say. What access() answers for the
	// read-only file decides which result the last two cases expect.
	bool permissions_hold = ::access(path("kept.asc").c_str(), W_OK) != 0;
	const std::vector<std::pair<std::string, WriteAccess>> cases = {
	    {"bull/old.asc", WriteAccess::replace},
	    {"bull/new.asc", WriteAccess::create},
	    {"new.asc", WriteAccess::create},
	    {"bull", WriteAccess::directory},
	    {"bull/", WriteAccess::directory},
	    {"gone/new.asc", WriteAccess::no_directory},
	    {"bull/old.asc/new.asc", WriteAccess::no_directory},
	    {"", WriteAccess::no_name},
	    {"kept.asc", permissions_hold ? WriteAccess::not_permitted : WriteAccess::replace},
	    {"locked/new.asc",
	     permissions_hold ? WriteAccess::directory_not_writable : WriteAccess::create},
	};
	auto before = snapshot(dir());
	std::filesystem::path here = std::filesystem::current_path();
	// The names in the table are relative, so the process moves into the board. The loop uses
	// EXPECT and not ASSERT, so the way back below is reached even when a case fails.
	std::filesystem::current_path(dir());
	for (const auto& [name, access] : cases) {
		EXPECT_EQ(can_write(name.c_str()), access) << name;
		EXPECT_EQ(writable(can_write(name.c_str())),
		          access == WriteAccess::replace || access == WriteAccess::create)
		    << name;
	}
	std::filesystem::current_path(here);
	// Compared after all the calls, so a file that was created, emptied or left behind by any one
	// of them shows up.
	EXPECT_EQ(snapshot(dir()), before);
}

TEST(DirectoryOf, TheDirectoryANewFileGoesIn)
{
	// The edges are the point of the table: a file in the root keeps "/", a name without a slash
	// and an empty one give ".", and a slash at the end is dropped, so "bull/" gives "bull".
	const std::vector<std::pair<std::string_view, std::string_view>> cases = {
	    {"bull/month.asc", "bull"}, {"a/b/c", "a/b"},  {"/yrt_all.asc", "/"},
	    {"month.asc", "."},         {"", "."},         {"bull/", "bull"},
	};
	for (const auto& [path, directory] : cases)
		EXPECT_EQ(directory_of(path), directory) << path;
}

} // namespace
} // namespace yrt
