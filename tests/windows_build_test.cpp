// SPDX-License-Identifier: MIT
// The Windows build, run under Wine by `make test-windows`: what only the
// Windows programs show. Every whole-program test of the other files runs
// against the Windows build there as well; the tests here add that both
// builds leave byte-identical files, that the user file is shared with a
// board that holds it open, and that yrtfirst calls yrt_1st.bat through
// cmd.exe. Against the native build they skip.

#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef YRT_SOURCE_DIR
#error "YRT_SOURCE_DIR must name the source tree, for the example batch file"
#endif

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RecordFields;
using test::rolled_total;

// Every file below `dir` by its name relative to `dir`, with its bytes.
std::map<std::string, Bytes> files_of(const fs::path& dir)
{
	std::map<std::string, Bytes> files;
	for (const auto& entry : fs::recursive_directory_iterator(dir)) {
		if (entry.is_regular_file())
			files[fs::relative(entry.path(), dir).generic_string()] = test::read_file(entry.path());
	}
	return files;
}

// Equal name for name and byte for byte.
::testing::AssertionResult same_files(const std::map<std::string, Bytes>& expected,
                                      const std::map<std::string, Bytes>& actual)
{
	for (const auto& [name, bytes] : expected) {
		auto found = actual.find(name);
		if (found == actual.end())
			return ::testing::AssertionFailure() << name << " is missing";
		if (auto same = test::same_bytes(bytes, found->second); !same)
			return ::testing::AssertionFailure() << name << ": " << same.message();
	}
	for (const auto& [name, bytes] : actual) {
		if (!expected.count(name))
			return ::testing::AssertionFailure() << name << " is one file too many";
	}
	return ::testing::AssertionSuccess();
}

class WindowsBuild : public test::ScratchDir {
protected:
	void SetUp() override
	{
		test::ScratchDir::SetUp();
		if (!test::windows_programs())
			GTEST_SKIP() << "tests the Windows build under Wine (make test-windows)";
	}

	// The Windows program `name` as a path that a Windows program can start.
	static std::string windows_program(std::string_view name)
	{
		test::ProgramSet programs = test::programs_under_test();
		return programs.bin_dir + "/" + std::string(name) + programs.suffix;
	}
};

// ------------------------------------------------------------ the same bytes

// A board that sends both bulletin programs into their rescans: 520 users,
// most of them with 10 to 529 messages, CP437 letters in names and texts, and
// excluded users among them.
Bytes busy_board()
{
	std::vector<RecordFields> user_records;
	for (unsigned i = 0; i < 520; ++i) {
		RecordFields s;
		s.name = "User \x8E\x99\x9A " + std::to_string(i);
		s.stored_total = rolled_total(std::to_string(i % 7 == 0 ? i % 10 : 10 + i * 3));
		s.month_counter = static_cast<std::uint16_t>(i % 5 == 0 ? i % 10 : 10 + i);
		s.status = i % 97 == 0 ? 0x08 : 0;
		user_records.push_back(s);
	}
	return test::user_file_of(user_records);
}

constexpr std::string_view busy_settings =
    "USERS.DAT\r\nbull/month.asc\r\nTop Posters \x80\x81\x82\r\nL\x94wenbr\x84u\r\n"
    "Call us: 555-0199\r\nAll-Time \xDB\xB2\xB1\xB0 Top Ten\r\n01,20,2027\r\ndays to the party\r\n";

struct SameBytesCase {
	const char* name;
	const char* time;
};

class BothBuilds : public WindowsBuild, public ::testing::WithParamInterface<SameBytesCase> {};

// The native and the Windows build take turns at the same board, at the same
// faked date, in two folders: after every program the two folders hold the
// same files byte for byte, and the programs said the same.
TEST_P(BothBuilds, LeaveTheSameBulletinsAndUserFile)
{
	const SameBytesCase& c = GetParam();
	const fs::path native = path("native");
	const fs::path windows = path("windows");
	for (const fs::path& board : {native, windows}) {
		fs::create_directories(board / "bull");
		test::write_file(board / "yrt_post.cfg", busy_settings);
		test::write_file(board / "USERS.DAT", busy_board());
	}
	for (const char* program : {"yrtmonth", "yrtall", "yrtroll", "yrtall", "yrtmonth", "yrtback",
	                            "yrtall"}) {
		SCOPED_TRACE(program);
		test::Run n = test::run_program(test::native_programs(), program, native, c.time);
		test::Run w = test::run_program(program, windows, c.time);
		EXPECT_EQ(n.status, 0);
		EXPECT_EQ(w.status, n.status);
		EXPECT_EQ(w.output, n.output);
		ASSERT_TRUE(same_files(files_of(native), files_of(windows)));
	}
	EXPECT_EQ(test::read_file(windows / "bull/month.asc").size(), 1202u);
	EXPECT_EQ(test::read_file(windows / "bull/yrt_all.asc").size(), 1202u);
}

INSTANTIATE_TEST_SUITE_P(Dates, BothBuilds,
                         ::testing::Values(SameBytesCase{"before_the_reference_date", "2026-12-23 12:00:00"},
                                           SameBytesCase{"a_leap_day_after_it", "2028-02-29 12:00:00"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Windows programs write standard output in text mode: a message's line
// end reaches the console, or a file it is sent to, as CR LF.
TEST_F(WindowsBuild, MessagesEndTheirLinesWithCrLf)
{
	test::Run r = test::run_program(test::programs_under_test(), "yrtroll", dir());
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, " Can't open file yrt_post.cfg\r\n");
}

// ------------------------------------------------------------ beside the board

struct HeldCase {
	const char* name;
	const char* sharing;     // of the program that holds the user file open for reading and writing
	const char* program;
	int status;
	std::string_view output;
};

class UserFileHeldOpen : public WindowsBuild, public ::testing::WithParamInterface<HeldCase> {};

// Wine keeps the sharing modes of Windows between Windows programs. While the
// board holds the user file open for reading and writing with deny-none, as
// a board does, every program of the kit works as if the board weren't there.
// A program that denies others the writing (a backup, say) still lets the
// bulletins be made, but not the month be closed; one that denies everything
// stops them all, each with its message and the user file as it was.
TEST_P(UserFileHeldOpen, SharesItAsTheBoardAllows)
{
	const HeldCase& c = GetParam();
	const char* const time = "2026-12-23 12:00:00";
	const fs::path held = path("held");
	const fs::path alone = path("alone");
	for (const fs::path& board : {held, alone}) {
		fs::create_directories(board / "bull");
		test::write_file(board / "yrt_post.cfg", busy_settings);
		test::write_file(board / "USERS.DAT", busy_board());
	}
	test::Run r = test::run_program("yrt_hold_open", held, time,
	                                {"USERS.DAT", c.sharing, windows_program(c.program)});
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.output, c.output);
	if (c.status == 0) {
		ASSERT_EQ(test::run_program(test::native_programs(), c.program, alone, time).status, 0);
		EXPECT_TRUE(same_files(files_of(alone), files_of(held)));
	} else {
		EXPECT_TRUE(test::same_bytes(busy_board(), test::read_file(held / "USERS.DAT")));
	}
}

constexpr std::string_view held_message = "Can't open USERS.DAT ";

INSTANTIATE_TEST_SUITE_P(
    Sharing, UserFileHeldOpen,
    ::testing::Values(HeldCase{"board_all_time", "deny-none", "yrtall", 0, ""},
                      HeldCase{"board_monthly", "deny-none", "yrtmonth", 0, ""},
                      HeldCase{"board_roll_over", "deny-none", "yrtroll", 0, ""},
                      HeldCase{"board_roll_back", "deny-none", "yrtback", 0, ""},
                      HeldCase{"no_writers_all_time", "deny-write", "yrtall", 0, ""},
                      HeldCase{"no_writers_roll_over", "deny-write", "yrtroll", 1, held_message},
                      HeldCase{"no_one_monthly", "deny-all", "yrtmonth", 1, held_message},
                      HeldCase{"no_one_roll_back", "deny-all", "yrtback", 1, held_message}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ yrtfirst and cmd.exe

const char* const first_day = "2027-01-01 12:00:00";
const char* const other_days[] = {"2027-01-02 12:00:00", "2027-01-10 12:00:00",
                                  "2027-01-11 12:00:00", "2027-01-20 12:00:00",
                                  "2027-01-30 12:00:00", "2027-01-31 12:00:00"};

// The sysop's batch file. It waits a second (the ping of cmd.exe's own
// toolbox) and only then appends its line: the line is there when the run
// returns only if yrtfirst waited for it.
constexpr std::string_view waiting_batch = "@echo off\r\n"
                                           "ping -n 2 127.0.0.1 >nul\r\n"
                                           "echo ran>>ran.log\r\n";

class WindowsTrigger : public WindowsBuild {
protected:
	test::Run run(const char* date) { return test::run_program("yrtfirst", dir(), date); }
	std::string log() const { return test::text_of(test::read_file(path("ran.log"))); }
};

TEST_F(WindowsTrigger, OnTheFirstCallsTheBatchFileAndWaitsForIt)
{
	test::write_file(path("yrt_1st.bat"), waiting_batch);
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(log(), "ran\r\n");
}

TEST_F(WindowsTrigger, ThreeRunsOnTheFirstCallItThreeTimes)
{
	test::write_file(path("yrt_1st.bat"), "@echo ran>>ran.log\r\n");
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(run(first_day).status, 0);
	EXPECT_EQ(log(), "ran\r\nran\r\nran\r\n");
}

TEST_F(WindowsTrigger, OnOtherDaysCallsNothing)
{
	test::write_file(path("yrt_1st.bat"), "@echo ran>>ran.log\r\n");
	for (const char* date : other_days) {
		SCOPED_TRACE(date);
		test::Run r = run(date);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output, "");
		EXPECT_FALSE(fs::exists(path("ran.log")));
	}
}

// The day is the local one, on both sides of UTC.
TEST_F(WindowsTrigger, TheDayIsTheLocalDay)
{
	test::write_file(path("yrt_1st.bat"), "@echo ran>>ran.log\r\n");
	for (const test::ZonedTime& t : test::zoned_times) {
		SCOPED_TRACE(t.zone);
		test::LocalZone zone(t.zone);
		EXPECT_EQ(run(t.local_time).status, 0);
		EXPECT_EQ(fs::exists(path("ran.log")), t.first_of_month);
		fs::remove(path("ran.log"));
	}
}

TEST_F(WindowsTrigger, CmdFileServesAsWell)
{
	test::write_file(path("yrt_1st.cmd"), "@echo cmd>>ran.log\r\n");
	EXPECT_EQ(run(first_day).status, 0);
	EXPECT_EQ(log(), "cmd\r\n");
}

// cmd.exe tells of a missing batch file on standard error itself and ends
// with status 1; yrtfirst ends with that status, as with a failing batch
// file's own. (The batch file ends cmd.exe with "exit 3": Wine's cmd.exe
// passes on the status of "exit /b 3" after a call as 1.)
TEST_F(WindowsTrigger, EndsWithTheStatusOfTheBatchFile)
{
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_FALSE(fs::exists(path("ran.log")));
	test::write_file(path("yrt_1st.bat"), "@echo ran>>ran.log\r\n@exit 3\r\n");
	r = run(first_day);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, "");
	EXPECT_EQ(log(), "ran\r\n");
}

// The example yrt_1st.bat of the kit, in a board folder that holds the
// Windows programs, closes the month as the native programs do it step by
// step on the same board and date.
class ExampleBatchFile : public WindowsTrigger {
protected:
	void board(const fs::path& at, std::string_view settings)
	{
		fs::create_directories(at / "bull");
		test::write_file(at / "yrt_post.cfg", settings);
		test::write_file(at / "USERS.DAT", busy_board());
	}

	// The board folder of the Windows run, with the example and the programs.
	void windows_board(std::string_view settings)
	{
		board(dir(), settings);
		fs::copy_file(fs::path(YRT_SOURCE_DIR) / "examples" / "yrt_1st.bat", path("yrt_1st.bat"));
		for (const char* program : {"yrtmonth", "yrtroll", "yrtall"})
			fs::copy_file(windows_program(program), path(std::string(program) + ".exe"));
	}

	// The board folder's files other than the example and the programs.
	std::map<std::string, Bytes> board_files() const
	{
		std::map<std::string, Bytes> files = files_of(dir());
		std::erase_if(files, [](const auto& file) {
			return file.first == "yrt_1st.bat" || file.first.ends_with(".exe") ||
			       file.first.starts_with("native/");
		});
		return files;
	}
};

TEST_F(ExampleBatchFile, ClosesTheMonthAsTheNativePrograms)
{
	windows_board(busy_settings);
	const fs::path native = path("native");
	board(native, busy_settings);
	// The batch file copies the user file before the close, named by the
	// month closed.
	ASSERT_EQ(test::run_program(test::native_programs(), "yrtmonth", native, first_day).status, 0);
	fs::copy_file(native / "USERS.DAT", native / "USERS.DAT.2026-12");
	// It keeps the month and writes its #1 into settings line 4 around the
	// close.
	ASSERT_EQ(test::run_program(test::native_programs(), "yrtmonth", native, first_day, {"--keep-month=2026-12"}).status, 0);
	for (const char* program : {"yrtroll", "yrtall"})
		ASSERT_EQ(test::run_program(test::native_programs(), program, native, first_day).status, 0);
	ASSERT_EQ(test::run_program(test::native_programs(), "yrtmonth", native, first_day, {"--last-winner"}).status, 0);

	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_TRUE(same_files(files_of(native), board_files()));
}

// When the monthly bulletin can't be written the month is not closed: the
// user file stays as it was.
TEST_F(ExampleBatchFile, StopsBeforeTheRollOverWhenTheMonthlyBulletinFails)
{
	std::string settings(busy_settings);
	settings.replace(settings.find("bull/"), 5, "gone/");
	windows_board(settings);

	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_TRUE(test::same_bytes(busy_board(), test::read_file(path("USERS.DAT"))));
	EXPECT_FALSE(fs::exists(path("bull/yrt_all.asc")));
}

// A copy of the user file that can't be made stops the batch file before
// the close; the 13th month's copy removes the oldest, and a second run for
// the same month keeps the copy from before its close.
TEST_F(ExampleBatchFile, StopsBeforeTheRollOverWhenTheCopyFails)
{
	windows_board(busy_settings);
	// A folder in the way of the copy, into which copy would put it.
	fs::create_directory(path("USERS.DAT.2026-12.new"));
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.errors.find("yrt_1st: the copy of USERS.DAT failed: USERS.DAT.2026-12 was not written"),
	          std::string::npos)
	    << r.errors;
	EXPECT_TRUE(test::same_bytes(busy_board(), test::read_file(path("USERS.DAT"))));
	EXPECT_FALSE(fs::exists(path("bull/yrt_all.asc")));
}

TEST_F(ExampleBatchFile, KeepsTheLastTwelveCopies)
{
	windows_board(busy_settings);
	std::vector<std::string> months = {"2025-12"};
	for (int month = 1; month <= 11; ++month)
		months.push_back("2026-" + std::string(month < 10 ? "0" : "") + std::to_string(month));
	for (const std::string& month : months)
		test::write_file(path("USERS.DAT." + month), "an old copy");
	ASSERT_EQ(run(first_day).status, 0);
	EXPECT_FALSE(fs::exists(path("USERS.DAT.2025-12")));
	for (std::size_t i = 1; i < months.size(); ++i)
		EXPECT_TRUE(fs::exists(path("USERS.DAT." + months[i]))) << months[i];
	EXPECT_TRUE(test::same_bytes(busy_board(), test::read_file(path("USERS.DAT.2026-12"))));
	ASSERT_EQ(run(first_day).status, 0);
	EXPECT_TRUE(test::same_bytes(busy_board(), test::read_file(path("USERS.DAT.2026-12"))));
}

} // namespace
} // namespace yrt
