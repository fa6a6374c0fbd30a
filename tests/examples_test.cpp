// SPDX-License-Identifier: MIT
// The example scripts of examples/ as the sysop runs them, with the kit's own
// programs on PATH, in a scratch board on a faked date: the bulletin refresh
// yrt_refresh, and the first-of-month script yrt_1st run by
// yrtfirst --catch-up, with its copy of the user file before the close.

#include "fault_seam.h"
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef YRT_SOURCE_DIR
#error "YRT_SOURCE_DIR must name the source tree, for the example scripts"
#endif

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr std::string_view board_settings =
    "USERS.DAT\r\nbull/month.asc\r\nTop Posters of the Month\r\nSam Spade\r\nCall us\r\n"
    "All-Time Top Ten\r\n01,20,2027\r\ndays to the party\r\n";

Bytes board_users()
{
	std::vector<test::RecordFields> users;
	for (unsigned i = 0; i < 14; ++i) {
		test::RecordFields user;
		user.name = "User " + std::to_string(i);
		user.stored_total = test::rolled_total(std::to_string(20 + i * 7));
		user.month_counter = static_cast<std::uint16_t>(i * 3);
		users.push_back(user);
	}
	return test::user_file_of(users);
}

// A board folder with the settings, the user file, the bulletins' folder and
// the example scripts; the native programs come first on PATH. The scripts
// are /bin/sh scripts: under Wine there is nothing of theirs to run.
class ExampleBoard : public test::ScratchDir {
protected:
	void SetUp() override
	{
		test::ScratchDir::SetUp();
		if (test::windows_programs())
			GTEST_SKIP() << "the /bin/sh scripts run the native programs (windows_build_test.cpp runs "
			                "the batch file)";
		ASSERT_TRUE(test::clock_can_be_set()) << "the whole-program tests need libfaketime";
		const char* old = std::getenv("PATH");
		path_.emplace("PATH", test::native_programs().bin_dir + ":" + (old ? old : "/usr/bin:/bin"));
		make_board(dir());
		for (const char* script : {"yrt_1st", "yrt_refresh"})
			fs::copy_file(fs::path(YRT_SOURCE_DIR) / "examples" / script, path(script));
	}

	static void make_board(const fs::path& at)
	{
		fs::create_directories(at / "bull");
		test::write_file(at / "yrt_post.cfg", board_settings);
		test::write_file(at / "USERS.DAT", board_users());
	}

	// The example `script` run by /bin/sh in the board folder at `date`.
	test::Run run_script(std::string_view script, const char* date)
	{
		test::ProgramSet shell{dir().string(), "", "sh"};
		return test::run_program(shell, script, dir(), date);
	}

	// A month close stopped at its first write at which its journal is in
	// place, as a crash leaves it.
	void stop_a_close()
	{
		auto journal_left = [this] {
			for (const auto& entry : fs::directory_iterator(dir())) {
				std::string name = entry.path().filename().string();
				if (name.starts_with("yrtclose-") && !name.ends_with(".new"))
					return true;
			}
			return false;
		};
		for (int write = 1; write < 20 && !journal_left(); ++write) {
			test::write_file(path("USERS.DAT"), board_users());
			ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(write) + ",end").status,
			          fault_end_status);
		}
		ASSERT_TRUE(journal_left());
	}

	test::Run catch_up(const char* date)
	{
		return test::run_program("yrtfirst", dir(), date, {"--catch-up"});
	}

	std::string text(std::string_view name) const { return test::text_of(test::read_file(path(name))); }

private:
	std::optional<test::EnvironmentVariable> path_;
};

// ---- yrt_refresh ------------------------------------------------------------

// What the record of yrtfirst --catch-up says on the day of a refresh run, and
// whether the refresh writes the bulletins then.
struct RefreshCase {
	const char* name;
	const char* record;     // yrt_1st.done; nullptr: none
	bool written_today;     // the record was written on the day of the run
	const char* date;
	bool refreshes;
};

constexpr RefreshCase refresh_cases[] = {
    {"month_closed_on_an_earlier_day", "2027-01 done\n", false, "2027-01-15 12:00:00", true},
    {"record_in_crlf", "2027-01 done\r\n", false, "2027-01-31 23:00:00", true},
    {"no_record_mid_month", nullptr, false, "2027-01-15 12:00:00", true},
    {"no_record_on_the_first", nullptr, false, "2027-01-01 12:00:00", false},
    {"first_before_the_close", "2026-12 done\n", false, "2027-01-01 00:01:00", false},
    {"later_day_before_a_missed_close", "2026-12 done\n", false, "2027-01-04 08:00:00", false},
    {"close_running_or_failed", "2027-01 started\n", false, "2027-01-01 00:06:00", false},
    {"day_of_the_close", "2027-01 done\n", true, "2027-01-01 13:00:00", false},
    {"day_of_a_late_close", "2027-01 done\n", true, "2027-01-04 13:00:00", false},
};

class RefreshDay : public ExampleBoard, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshDay, WritesBothBulletinsOrLeavesTheDayAlone)
{
	const RefreshCase& c = GetParam();
	if (c.record) {
		test::write_file(path("yrt_1st.done"), std::string_view(c.record));
		// libfaketime moves the times of files as it moves the clock: one
		// written now is written on the faked day; one of a day earlier is
		// set back by a day.
		if (!c.written_today) {
			std::string touch = "touch -d '1 day ago' '" + path("yrt_1st.done").string() + "'";
			ASSERT_EQ(std::system(touch.c_str()), 0);
		}
	}
	const fs::path twin = path("twin");
	make_board(twin);
	if (c.refreshes) {
		for (const char* program : {"yrtmonth", "yrtall"})
			ASSERT_EQ(test::run_program(test::native_programs(), program, twin, c.date).status, 0);
	}

	test::Run r = run_script("yrt_refresh", c.date);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, "");
	for (const char* bulletin : {"bull/month.asc", "bull/yrt_all.asc"}) {
		SCOPED_TRACE(bulletin);
		ASSERT_EQ(fs::exists(path(bulletin)), c.refreshes);
		if (c.refreshes) {
			EXPECT_TRUE(test::same_bytes(test::read_file(twin / bulletin), test::read_file(path(bulletin))));
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Days, RefreshDay, ::testing::ValuesIn(refresh_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A month close stopped half way leaves its journal: the bulletin programs
// refuse the half-closed file, and the refresh says nothing of it (the close
// has told what to do); the old bulletins stay.
TEST_F(ExampleBoard, RefreshIsQuietWhileAMonthCloseIsUnfinished)
{
	YRT_NEEDS_FAULT_SEAM();
	stop_a_close();
	test::Run r = run_script("yrt_refresh", "2027-01-15 12:00:00");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, "");
	EXPECT_FALSE(fs::exists(path("bull/month.asc")));
}

// Any other failure is told, with the program's reason, and the status is 1.
TEST_F(ExampleBoard, RefreshTellsAnyOtherFailure)
{
	fs::remove(path("bull"));
	test::Run r = run_script("yrt_refresh", "2027-01-15 12:00:00");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors.rfind("yrt_refresh: yrtmonth failed:  Can't open bull/month.asc\n", 0), 0u) << r.errors;
}

// ---- yrtcheck's prediction of yrt_refresh ------------------------------------

// A board as yrtcheck finds it, then as the refresh finds it on the same day.
enum class RefreshBoard { with_script, stopped_close, no_script, no_bulletin_folder };

struct PredictionCase {
	const char* name;
	RefreshBoard board;
	const char* record;     // yrt_1st.done; nullptr: none
	bool written_today;     // the record was written on the day of the run
	const char* date;
	const char* today;      // what the JSON report says the refresh does
	const char* reason;     // why it leaves the day alone; nullptr: it doesn't
	const char* says;       // the text report's words for it
};

constexpr PredictionCase prediction_cases[] = {
    {"normal_day", RefreshBoard::with_script, nullptr, false, "2027-01-15 12:00:00", "rebuild", nullptr,
     "rebuilds both bulletins, yrtmonth then yrtall"},
    {"first_before_the_close", RefreshBoard::with_script, "2026-12 done\n", false, "2027-01-01 00:01:00",
     "leave-alone", "month-not-closed",
     "leaves today alone, saying nothing: \"yrt_1st.done\" says \"2026-12 done\", not \"2027-01 done\": "
     "this month's close has not run yet, or did not finish"},
    {"first_without_a_record", RefreshBoard::with_script, nullptr, false, "2027-01-01 12:00:00", "leave-alone",
     "first-of-month", "leaves today alone, saying nothing: today is the 1st, the day of the month close"},
    {"day_of_the_close", RefreshBoard::with_script, "2027-01 done\n", true, "2027-01-01 13:00:00",
     "leave-alone", "closed-today",
     "leaves today alone, saying nothing: \"yrt_1st.done\" was written today, the day of this month's close"},
    {"day_after_the_close", RefreshBoard::with_script, "2027-01 done\r\n", false, "2027-01-02 08:00:00",
     "rebuild", nullptr, "rebuilds both bulletins"},
    {"stopped_close", RefreshBoard::stopped_close, nullptr, false, "2027-01-15 12:00:00", "leave-alone",
     "close-unfinished", "leaves today alone, saying nothing: a month close was stopped half way"},
    {"no_script", RefreshBoard::no_script, nullptr, false, "2027-01-15 12:00:00", "rebuild", nullptr,
     "rebuilds both bulletins"},
    {"no_bulletin_folder", RefreshBoard::no_bulletin_folder, nullptr, false, "2027-01-15 12:00:00", "fail",
     nullptr, "fails: yrtmonth stops (see Programs), and yrt_refresh prints its message and exits 1"},
};

class RefreshPrediction : public ExampleBoard, public ::testing::WithParamInterface<PredictionCase> {};

// yrtcheck says what the shipped refresh does today, and the refresh, run
// on the same board on the same day, does it: it rebuilds both bulletins,
// leaves the day alone saying nothing, or prints a failure and ends with 1.
TEST_P(RefreshPrediction, IsWhatTheRefreshThenDoes)
{
	const PredictionCase& c = GetParam();
	if (c.board == RefreshBoard::stopped_close) {
		YRT_NEEDS_FAULT_SEAM();
		stop_a_close();
	}
	if (c.board == RefreshBoard::no_script)
		fs::remove(path("yrt_refresh"));
	if (c.board == RefreshBoard::no_bulletin_folder)
		fs::remove(path("bull"));
	if (c.record) {
		test::write_file(path("yrt_1st.done"), std::string_view(c.record));
		if (!c.written_today) {
			std::string touch = "touch -d '1 day ago' '" + path("yrt_1st.done").string() + "'";
			ASSERT_EQ(std::system(touch.c_str()), 0);
		}
	}

	test::Run text = test::run_program("yrtcheck", dir(), c.date);
	test::Run json_run = test::run_program("yrtcheck", dir(), c.date, {"--json"});
	nlohmann::json json = nlohmann::json::parse(json_run.output, nullptr, false);
	ASSERT_FALSE(json.is_discarded()) << json_run.output;
	const nlohmann::json& refresh = json.at("refresh");
	bool present = c.board != RefreshBoard::no_script;
	std::string line = present ? "\n  \"yrt_refresh\" is here; run now, it " + std::string(c.says)
	                           : "\n  run now, the kit's \"yrt_refresh\" " + std::string(c.says);
	EXPECT_NE(text.output.find(line), std::string::npos) << text.output;
	EXPECT_EQ(refresh.at("present"), present);
	EXPECT_EQ(refresh.at("today"), c.today);
	EXPECT_EQ(refresh.at("reason"), c.reason ? nlohmann::json(c.reason) : nlohmann::json());
	bool noted = false;
	for (const nlohmann::json& note : json.at("notes"))
		noted = noted || note.at("id") == "refresh-script-missing";
	EXPECT_EQ(noted, !present);

	// The kit's refresh, the same bytes as the board's copy where it has one.
	test::ProgramSet shell{(fs::path(YRT_SOURCE_DIR) / "examples").string(), "", "sh"};
	test::Run r = test::run_program(shell, "yrt_refresh", dir(), c.date);
	bool written = fs::exists(path("bull/month.asc")) && fs::exists(path("bull/yrt_all.asc"));
	std::string done = r.status == 1 && !r.errors.empty()                        ? "fail"
	                   : r.status == 0 && r.output.empty() && r.errors.empty() ? (written ? "rebuild" : "leave-alone")
	                                                                           : "something else";
	EXPECT_EQ(done, c.today) << r.status << "\n" << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Boards, RefreshPrediction, ::testing::ValuesIn(prediction_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- yrt_1st: the copy before the close -----------------------------------

// yrtfirst --catch-up on the 1st runs the example: the copy of the user file
// as it was before the close, beside it, named by the month closed; the
// month closed and recorded done. A second run that month keeps that copy.
TEST_F(ExampleBoard, FirstOfMonthCopiesTheUserFileBeforeTheClose)
{
	test::write_file(path("yrt_1st.done"), "2026-12 done\n");
	test::Run r = catch_up("2027-01-01 00:05:00");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(text("yrt_1st.done"), "2027-01 done\n");
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(path("USERS.DAT.2026-12"))));
	EXPECT_FALSE(test::same_bytes(board_users(), test::read_file(path("USERS.DAT")))) << "the month is closed";
	EXPECT_FALSE(fs::exists(path("USERS.DAT.2026-12.new")));

	// Plain yrtfirst runs the script at every run on the 1st: the copy from
	// before the close stays as it was.
	EXPECT_EQ(test::run_program("yrtfirst", dir(), "2027-01-01 09:00:00").status, 0);
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(path("USERS.DAT.2026-12"))));
}

// The copies of the last 12 months are kept: the 13th removes the oldest.
// Other files beside the user file stay.
TEST_F(ExampleBoard, FirstOfMonthKeepsTheLastTwelveCopies)
{
	std::vector<std::string> months = {"2025-12"};
	for (int month = 1; month <= 11; ++month)
		months.push_back("2026-" + std::string(month < 10 ? "0" : "") + std::to_string(month));
	for (const std::string& month : months)
		test::write_file(path("USERS.DAT." + month), "an old copy");
	test::write_file(path("USERS.DAT.old"), "the sysop's own");

	EXPECT_EQ(catch_up("2027-01-01 00:05:00").status, 0);
	EXPECT_FALSE(fs::exists(path("USERS.DAT.2025-12")));
	for (std::size_t i = 1; i < months.size(); ++i)
		EXPECT_EQ(text("USERS.DAT." + months[i]), "an old copy") << months[i];
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(path("USERS.DAT.2026-12"))));
	EXPECT_EQ(text("USERS.DAT.old"), "the sysop's own");
}

// A copy that can't be made stops the job before yrtroll: the month's
// bulletin is written, the user file is as it was, the month stays started.
// The copy fails in a folder that takes no new file (as another account than
// root, who may write anywhere), and where its name is taken by a folder.
TEST_F(ExampleBoard, FirstOfMonthStopsBeforeTheCloseWhenTheCopyFails)
{
	test::write_file(path("yrt_1st.done"), "2026-12 done\n");
	fs::create_directory(path("USERS.DAT.2026-12.new"));
	test::Run r = catch_up("2027-01-01 00:05:00");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_NE(r.errors.find("yrt_1st: the copy of USERS.DAT failed: USERS.DAT.2026-12 was not written\n"),
	          std::string::npos)
	    << r.errors;
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(path("USERS.DAT"))));
	EXPECT_TRUE(fs::exists(path("bull/month.asc")));
	EXPECT_FALSE(fs::exists(path("bull/yrt_all.asc")));
	EXPECT_FALSE(fs::exists(path("USERS.DAT.2026-12")));
	EXPECT_EQ(text("yrt_1st.done"), "2027-01 started\n");
}

TEST_F(ExampleBoard, FirstOfMonthStopsBeforeTheCloseInAFolderThatTakesNoFile)
{
	// The user file in a folder of its own that the board's account may not
	// write in; as root, the job runs as "nobody".
	test::write_file(path("yrt_post.cfg"), "data/USERS.DAT\r\nbull/month.asc\r\n");
	fs::create_directory(path("data"));
	fs::rename(path("USERS.DAT"), path("data/USERS.DAT"));
	test::write_file(path("yrt_1st.done"), "2026-12 done\n");
	for (const char* open : {".", "bull", "yrt_1st.done"})
		fs::permissions(path(open), fs::perms::all, fs::perm_options::replace);
	fs::permissions(path("data"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
	                                  fs::perms::others_read | fs::perms::others_exec,
	                fs::perm_options::replace);
	fs::permissions(path("data"), fs::perms::owner_write, fs::perm_options::remove);

	test::ProgramSet programs = test::native_programs();
	if (::geteuid() == 0) {
		if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "needs setpriv to run the job as another account than root";
		// The job starts the programs as that account too.
		if (!test::run_unprivileged("yrtmonth", dir(), {}, {"--version"}))
			GTEST_SKIP() << "nobody can't start the programs here";
		fs::permissions(path("data"), fs::perms::owner_write, fs::perm_options::add);
		programs.runner = "setpriv --reuid=65534 --regid=65534 --clear-groups";
	}
	test::Run r = test::run_program(programs, "yrtfirst", dir(), "2027-01-01 00:05:00", {"--catch-up"});
	fs::permissions(path("data"), fs::perms::owner_all, fs::perm_options::add);
	if (r.status == 126 || r.status == 127)
		GTEST_SKIP() << "nobody can't start the programs here";
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.errors.find("yrt_1st: the copy of data/USERS.DAT failed: data/USERS.DAT.2026-12 was not "
	                        "written\n"),
	          std::string::npos)
	    << r.errors;
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(path("data/USERS.DAT"))));
	EXPECT_TRUE(fs::exists(path("bull/month.asc")));
	EXPECT_FALSE(fs::exists(path("bull/yrt_all.asc")));
	EXPECT_FALSE(fs::exists(path("data/USERS.DAT.2026-12")));
}

} // namespace
} // namespace yrt
