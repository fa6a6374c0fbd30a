// SPDX-License-Identifier: MIT
// yrtmonth --keep-month and --last-winner, run whole on real boards on the
// 1st of January 2027, the day December 2026 is closed: the archive screen,
// the history's line and settings line 4 byte for byte, a second run that
// changes nothing, each settings file the kit leaves as it is with its
// warning, the root rule, and the failures.

#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;

constexpr std::string_view close_day = "2027-01-01 00:05:00";
constexpr uid_t board_account = 65534;   // "nobody"

const std::string header =
    "month\ttotal\tname 1\tcount 1\tname 2\tcount 2\tname 3\tcount 3\tname 4\tcount 4\tname 5\tcount 5"
    "\tname 6\tcount 6\tname 7\tcount 7\tname 8\tcount 8\tname 9\tcount 9\tname 10\tcount 10\n";

// The settings lines, each ended by `end`.
std::string settings_text(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n")
{
	std::string text;
	for (std::string_view line : lines) {
		text += line;
		text += end;
	}
	return text;
}

const std::string board_settings =
    settings_text({"USERS.DAT", "bull/month.asc", "Top Posters of December", "Wren Halloway",
                   "Call The Lantern Room today!", "The Lantern Room - All-Time", "01,01,2027",
                   "days until the New Year"});

const std::vector<RecordFields> december_users = {
    {.name = "Orla Fenwick", .stored_total = rolled_total("1520"), .month_counter = 42},
    {.name = "Tamsin Grey", .stored_total = rolled_total("40000"), .month_counter = 315},
    {.name = "Basil Thorncroft", .stored_total = rolled_total("987"), .month_counter = 7},
    {.name = "Idris Calloway-Pennington-Rhys", .stored_total = rolled_total("123"), .month_counter = 64},
    {.name = "Mina Oduya", .stored_total = rolled_total("10"), .month_counter = 0},
};

const std::string december_line = "2026-12\t428\tTamsin Grey\t315\tIdris Calloway-Pennington-Rhys\t64"
                                  "\tOrla Fenwick\t42\tBasil Thorncroft\t7\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\n";

// A place line of the history after the first: nobody else posted.
std::string month_line(std::string_view month, std::string_view total, std::string_view name,
                       std::string_view count)
{
	std::string line = std::string(month) + "\t" + std::string(total) + "\t" + std::string(name) + "\t" +
	                   std::string(count);
	for (int place = 2; place <= 10; ++place)
		line += "\t\t0";
	return line + "\n";
}

class MonthHistory : public test::ScratchDir {
protected:
	void SetUp() override
	{
		test::ScratchDir::SetUp();
		fs::create_directory(path("bull"));
		test::write_file(path("yrt_post.cfg"), board_settings);
		users(december_users);
	}

	void users(const std::vector<RecordFields>& records)
	{
		test::write_file(path("USERS.DAT"), test::user_file_of(records));
	}

	test::Run run(std::initializer_list<std::string_view> arguments)
	{
		return test::run_program("yrtmonth", dir(), close_day, arguments);
	}
	test::Run keep() { return run({"--keep-month=2026-12"}); }
	test::Run last_winner() { return run({"--last-winner"}); }

	// Every file of the board by name, with its bytes.
	std::map<std::string, Bytes> files() const
	{
		std::map<std::string, Bytes> all;
		for (const auto& entry : fs::recursive_directory_iterator(dir()))
			if (entry.is_regular_file() && !entry.is_symlink())
				all[fs::relative(entry.path(), dir()).generic_string()] = test::read_file(entry.path());
		return all;
	}

	std::string file_text(std::string_view name) const { return test::text_of(test::read_file(path(name))); }
};

void expect_quiet(const test::Run& r)
{
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, "");
}

// The month's screen is the monthly screen as yrtmonth writes it that
// moment, under the month's name beside the bulletin, which stays as it was;
// the history gets the line that names its fields, then the month's line.
TEST_F(MonthHistory, KeepsTheScreenAndTheHistoryLine)
{
	test::write_file(path("bull/month.asc"), "the bulletin the board shows");
	expect_quiet(keep());
	EXPECT_EQ(file_text("yrt_history.tsv"), header + december_line);
	EXPECT_EQ(file_text("bull/month.asc"), "the bulletin the board shows");
	const Bytes archive = test::read_file(path("bull/month-2026-12.asc"));

	expect_quiet(run({}));
	EXPECT_TRUE(test::same_bytes(test::read_file(path("bull/month.asc")), archive));
	EXPECT_EQ(archive.size(), 1202u);
	EXPECT_NE(test::text_of(archive).find("Tamsin Grey"), std::string::npos);
}

// The script runs on every run of yrtfirst on the 1st: once the month is in
// the history, a run for it changes no file and says nothing, though the
// close has set the counters to 0 since. Another month is added after it.
TEST_F(MonthHistory, AMonthKeptAlreadyChangesNothing)
{
	expect_quiet(keep());
	std::vector<RecordFields> closed = december_users;
	for (RecordFields& user : closed)
		user.month_counter = 0;
	users(closed);
	const std::map<std::string, Bytes> before = files();
	expect_quiet(keep());
	EXPECT_TRUE(files() == before) << "a file of the board was written, created or removed";

	closed[2].month_counter = 5;
	users(closed);
	expect_quiet(run({"--keep-month=2027-01"}));
	EXPECT_EQ(file_text("yrt_history.tsv"),
	          header + december_line + month_line("2027-01", "5", "Basil Thorncroft", "5"));
	EXPECT_TRUE(fs::exists(path("bull/month-2027-01.asc")));
}

// A month in which nobody posted is kept with 0 and no names, and leaves
// settings line 4 as it is.
TEST_F(MonthHistory, AMonthWithNoPostsKeepsLineFour)
{
	std::vector<RecordFields> quiet = december_users;
	for (RecordFields& user : quiet)
		user.month_counter = 0;
	users(quiet);
	expect_quiet(keep());
	EXPECT_EQ(file_text("yrt_history.tsv"), header + month_line("2026-12", "0", "", "0"));
	expect_quiet(last_winner());
	EXPECT_EQ(file_text("yrt_post.cfg"), board_settings);
}

// A history line that a stopped run cut short is written over; the months
// before it stay.
TEST_F(MonthHistory, ALineCutShortIsWrittenOver)
{
	const std::string november = month_line("2026-11", "12", "Orla Fenwick", "12");
	test::write_file(path("yrt_history.tsv"), header + november + "2026-12\t428\tTams");
	expect_quiet(keep());
	EXPECT_EQ(file_text("yrt_history.tsv"), header + november + december_line);
}

struct LineFourCase {
	const char* name;
	std::string settings;
	std::string history;
	std::string expected;
};

const std::string lf_settings = settings_text({"USERS.DAT", "bull/month.asc", "Top", "Wren Halloway", "Credit",
                                               "All", "01,01,2027", "days"},
                                              "\n");

// Line 4 gets the #1 of the history's last month, and every other byte of
// the settings file stays: the other lines, each line's end, what follows
// line 8. A name is cut to 20 characters, its control bytes shown as "?".
TEST_F(MonthHistory, LineFourGetsLastMonthsFirstPlace)
{
	const LineFourCase cases[] = {
	    {"CR LF", board_settings, header + december_line,
	     settings_text({"USERS.DAT", "bull/month.asc", "Top Posters of December", "Tamsin Grey",
	                    "Call The Lantern Room today!", "The Lantern Room - All-Time", "01,01,2027",
	                    "days until the New Year"})},
	    {"LF", lf_settings, header + december_line,
	     settings_text({"USERS.DAT", "bull/month.asc", "Top", "Tamsin Grey", "Credit", "All", "01,01,2027", "days"},
	                   "\n")},
	    {"mixed ends and more lines", "USERS.DAT\r\nbull/month.asc\nTop\r\nWren\nCredit\r\n\r\n01,01,2027\ndays\r\nnotes\n",
	     header + december_line,
	     "USERS.DAT\r\nbull/month.asc\nTop\r\nTamsin Grey\nCredit\r\n\r\n01,01,2027\ndays\r\nnotes\n"},
	    {"line 4 ends the file", "USERS.DAT\r\nbull/month.asc\r\nTop\r\nWren", header + december_line,
	     "USERS.DAT\r\nbull/month.asc\r\nTop\r\nTamsin Grey"},
	    {"a name longer than 20", lf_settings,
	     header + december_line + month_line("2027-01", "9", "Idris Calloway-Pennington-Rhys", "9"),
	     settings_text({"USERS.DAT", "bull/month.asc", "Top", "Idris Calloway-Penni", "Credit", "All",
	                    "01,01,2027", "days"},
	                   "\n")},
	    {"control bytes", lf_settings, header + month_line("2026-12", "9", "Zo\xEB\x1B[5m\x01", "9"),
	     settings_text({"USERS.DAT", "bull/month.asc", "Top", "Zo\xEB?[5m?", "Credit", "All", "01,01,2027", "days"},
	                   "\n")},
	};
	for (const LineFourCase& c : cases) {
		SCOPED_TRACE(c.name);
		test::write_file(path("yrt_post.cfg"), c.settings);
		test::write_file(path("yrt_history.tsv"), c.history);
		expect_quiet(last_winner());
		EXPECT_TRUE(test::same_bytes(bytes_of(c.expected), test::read_file(path("yrt_post.cfg"))));
		EXPECT_FALSE(fs::exists(path("yrt_post.cfg.new")));
		EXPECT_EQ(file_text("yrt_history.tsv"), c.history);
	}
}

// The month as the first-of-month script runs it: kept before the close,
// its #1 written after it, and the next bulletin shows that #1 after
// "Last #1:". A second --last-winner writes nothing: the file stays the one
// file it was.
TEST_F(MonthHistory, TheWinnerReachesTheNextScreen)
{
	expect_quiet(keep());
	test::Run roll = test::run_program("yrtroll", dir(), close_day);
	ASSERT_EQ(roll.status, 0) << roll.output << roll.errors;
	expect_quiet(last_winner());
	expect_quiet(run({}));
	const std::string screen = file_text("bull/month.asc");
	EXPECT_NE(screen.find("Last #1: Tamsin Grey "), std::string::npos) << screen;

	struct stat first {};
	ASSERT_EQ(::stat(path("yrt_post.cfg").c_str(), &first), 0);
	const std::map<std::string, Bytes> before = files();
	expect_quiet(last_winner());
	struct stat second {};
	ASSERT_EQ(::stat(path("yrt_post.cfg").c_str(), &second), 0);
	EXPECT_EQ(first.st_ino, second.st_ino) << "the settings file was written again";
	EXPECT_TRUE(files() == before);
}

// The settings file's permission bits go to the new file.
TEST_F(MonthHistory, TheNewSettingsFileKeepsTheModeBits)
{
	if (test::windows_programs())
		GTEST_SKIP() << "Windows keeps no mode bits";
	test::write_file(path("yrt_history.tsv"), header + december_line);
	fs::permissions(path("yrt_post.cfg"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
	expect_quiet(last_winner());
	EXPECT_EQ(fs::status(path("yrt_post.cfg")).permissions(),
	          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

struct NotWrittenCase {
	const char* name;
	void (*arrange)(const fs::path& dir);
	const char* why;
};

const NotWrittenCase not_written_cases[] = {
    {"link", test::settings_through_a_link,
     "yrt_post.cfg is a symbolic link, and a new file would replace the link, not the file it leads to"},
    {"hard_link", test::settings_with_a_hard_link,
     "yrt_post.cfg has more than one name (a hard link), and a new file would part this name from the others"},
    {"three_lines", test::settings_of_three_lines, "yrt_post.cfg has fewer than 4 lines"},
};

class LineFourNotWritten : public MonthHistory, public ::testing::WithParamInterface<NotWrittenCase> {};

// A settings file that a new file renamed into place would not replace as
// the sysop means it is left as it is, byte for byte and every name of it,
// with a warning that says why and what to write there by hand; the close
// is done, so the run ends with status 0.
TEST_P(LineFourNotWritten, WarnsAndLeavesTheFile)
{
	const NotWrittenCase& c = GetParam();
	if (test::windows_programs())
		GTEST_SKIP() << "the links of this case are POSIX ones";
	test::write_file(path("yrt_history.tsv"), header + december_line);
	c.arrange(dir());
	const std::map<std::string, Bytes> before = files();
	const bool was_link = fs::is_symlink(path("yrt_post.cfg"));
	test::Run r = last_winner();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, "yrtmonth: settings line 4 is not written: " + std::string(c.why) +
	                        "; write the #1 there by hand: Tamsin Grey\n");
	EXPECT_TRUE(files() == before) << "a file of the board was written, created or removed";
	EXPECT_EQ(fs::is_symlink(path("yrt_post.cfg")), was_link);
}

INSTANTIATE_TEST_SUITE_P(Table, LineFourNotWritten, ::testing::ValuesIn(not_written_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// As the board's account, in a folder that takes no new file from it, the
// settings file is left as it is, though the account may write the file
// itself: line 4 is only ever replaced whole.
TEST_F(MonthHistory, AFolderThatTakesNoNewFileLeavesLineFour)
{
	if (::geteuid() != 0 || test::windows_programs())
		GTEST_SKIP() << "a run as another account needs root";
	test::write_file(path("yrt_history.tsv"), header + december_line);
	ASSERT_EQ(::chown(path("yrt_post.cfg").c_str(), board_account, board_account), 0);
	fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
	                           fs::perms::others_read | fs::perms::others_exec);
	std::optional<test::Run> r = test::run_unprivileged("yrtmonth", dir(), close_day, {"--last-winner"});
	if (!r)
		GTEST_SKIP() << "the board's account can't run the programs here";
	EXPECT_EQ(r->status, 0);
	EXPECT_EQ(r->output, "");
	EXPECT_EQ(r->errors, "yrtmonth: settings line 4 is not written: the board's folder takes no new file "
	                     "(yrt_post.cfg.new: Permission denied), and the settings file is written new and "
	                     "renamed into place; write the #1 there by hand: Tamsin Grey\n");
	EXPECT_EQ(file_text("yrt_post.cfg"), board_settings);
	EXPECT_FALSE(fs::exists(path("yrt_post.cfg.new")));
}

// A new settings file left by a run that was stopped is the kit's own: the
// next run writes its own over it.
TEST_F(MonthHistory, ANewFileLeftBehindIsReplaced)
{
	test::write_file(path("yrt_history.tsv"), header + december_line);
	test::write_file(path("yrt_post.cfg.new"), "half a settings fi");
	expect_quiet(last_winner());
	EXPECT_EQ(file_text("yrt_post.cfg"),
	          settings_text({"USERS.DAT", "bull/month.asc", "Top Posters of December", "Tamsin Grey",
	                         "Call The Lantern Room today!", "The Lantern Room - All-Time", "01,01,2027",
	                         "days until the New Year"}));
	EXPECT_FALSE(fs::exists(path("yrt_post.cfg.new")));
}

struct RootCase {
	const char* name;
	const char* arguments;
	const char* given;   // the file given to the board's account
	const char* refused;
	const char* after;
};

const RootCase root_cases[] = {
    {"settings", "--last-winner", "yrt_post.cfg", "yrt_post.cfg", ""},
    {"history_for_line_four", "--last-winner", "yrt_history.tsv", "yrt_history.tsv", ""},
    {"history_for_the_month", "--keep-month=2026-12", "yrt_history.tsv", "yrt_history.tsv", ""},
};

class HistoryAsRoot : public MonthHistory, public ::testing::WithParamInterface<RootCase> {};

// A run as root takes no file that another account owns: the settings file
// and the history are refused as every program refuses a file, on standard
// error with its owner, status 1, and no file of the board changes.
TEST_P(HistoryAsRoot, RefusesAFileOfAnotherAccount)
{
	const RootCase& c = GetParam();
	if (::geteuid() != 0 || test::windows_programs())
		GTEST_SKIP() << "only a run as root on POSIX checks who owns the files";
	test::write_file(path("yrt_history.tsv"), header + month_line("2026-11", "3", "Orla Fenwick", "3"));
	ASSERT_EQ(::chown(path(c.given).c_str(), board_account, board_account), 0);
	const std::map<std::string, Bytes> before = files();
	test::Run r = run({c.arguments});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	const passwd* entry = ::getpwuid(board_account);
	std::string owner = entry ? std::string(entry->pw_name) + " (uid 65534)" : "uid 65534";
	EXPECT_EQ(r.errors, "yrtmonth: refused " + std::string(c.refused) + " as root: it is owned by " + owner +
	                        "; run the kit as the board's account\n");
	EXPECT_TRUE(files() == before) << "a file of the board was written, created or removed";
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryAsRoot, ::testing::ValuesIn(root_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same board of root's own, as the suite runs it as root, passes the
// root rule: both steps write.
TEST_F(MonthHistory, RootsOwnBoardIsWritten)
{
	expect_quiet(keep());
	expect_quiet(last_winner());
	EXPECT_EQ(file_text("yrt_history.tsv"), header + december_line);
	EXPECT_NE(file_text("yrt_post.cfg").find("\r\nTamsin Grey\r\n"), std::string::npos);
}

struct FailureCase {
	const char* name;
	const char* arguments;
	std::string history;   // none when empty
	const char* output;
	const char* errors;
};

// What stops a step: status 1 and a message; nothing of the board changes.
TEST_F(MonthHistory, FailuresSayWhy)
{
	const FailureCase cases[] = {
	    {"no history", "--last-winner", "", "",
	     "yrtmonth: yrt_history.tsv holds no month yet (yrtmonth --keep-month=YYYY-MM keeps one before the "
	     "close); settings line 4 is left as it is\n"},
	    {"the header alone", "--last-winner", header, "",
	     "yrtmonth: yrt_history.tsv holds no month yet (yrtmonth --keep-month=YYYY-MM keeps one before the "
	     "close); settings line 4 is left as it is\n"},
	    {"a damaged last line", "--last-winner", header + "December\tTamsin Grey\n", "",
	     "yrtmonth: yrt_history.tsv: its last line is not a month as yrtmonth --keep-month writes it "
	     "(YYYY-MM, the total, then each place's name and count, between tabs); settings line 4 is left "
	     "as it is\n"},
	};
	for (const FailureCase& c : cases) {
		SCOPED_TRACE(c.name);
		fs::remove(path("yrt_history.tsv"));
		if (!c.history.empty())
			test::write_file(path("yrt_history.tsv"), c.history);
		const std::map<std::string, Bytes> before = files();
		test::Run r = run({c.arguments});
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, c.output);
		EXPECT_EQ(r.errors, c.errors);
		EXPECT_TRUE(files() == before) << "a file of the board was written, created or removed";
	}
}

// A month that can't be ranked is not kept: the bulletin's own messages,
// and no history line, so that the next run keeps it.
TEST_F(MonthHistory, AMonthThatCantBeRankedIsNotKept)
{
	fs::remove(path("USERS.DAT"));
	test::Run r = keep();
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "Can't open USERS.DAT ");
	EXPECT_EQ(r.errors, "yrtmonth: USERS.DAT: No such file or directory\n");
	EXPECT_FALSE(fs::exists(path("yrt_history.tsv")));
	EXPECT_FALSE(fs::exists(path("bull/month-2026-12.asc")));

	users(december_users);
	fs::create_directory(path("yrt_history.tsv"));
	r = keep();
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	// Windows opens no folder, and says so with its own reason.
	const std::string why = test::windows_programs() ? ": Permission denied"
	                                                 : ": not a regular file (a folder, a FIFO or a device); the "
	                                                   "kit reads and writes files only";
	EXPECT_EQ(r.errors, "yrtmonth: can't read yrt_history.tsv" + why +
	                        "; the month is not kept in the history, and the next yrtmonth --keep-month of it "
	                        "tries again\n");
	EXPECT_FALSE(fs::exists(path("bull/month-2026-12.asc")));
}

} // namespace
} // namespace yrt
