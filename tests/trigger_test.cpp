// SPDX-License-Identifier: MIT
#include "first_of_month.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

#ifndef YRT_SOURCE_DIR
#error "YRT_SOURCE_DIR must name the source tree, for the example scripts"
#endif

namespace yrt {
namespace {

namespace fs = std::filesystem;

// The day rule and the day text, without a clock.

struct DayCase {
	const char* name;
	int day;
	const char* text;
	bool first;
};

class DayRule : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayRule, TextAndTrigger)
{
	const DayCase& c = GetParam();
	DayText day = day_text(c.day);
	EXPECT_EQ(day.text(), c.text);
	EXPECT_EQ(is_first_of_month(day), c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Days, DayRule,
    ::testing::Values(DayCase{"first", 1, "01", true},
                      DayCase{"second", 2, "02", false},
                      DayCase{"tenth", 10, "10", false},
                      DayCase{"eleventh", 11, "11", false},
                      DayCase{"twentieth", 20, "20", false},
                      DayCase{"thirtieth", 30, "30", false},
                      DayCase{"thirty_first", 31, "31", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DayRule, OnlyTheFirstOfAllDaysTriggers)
{
	for (int day = 1; day <= 31; ++day) {
		DayText text = day_text(day);
		EXPECT_EQ(text.length, 2u) << "day " << day;
		EXPECT_EQ(is_first_of_month(text), day == 1) << "day " << day;
	}
}

// Whole-program runs on a date of their own, in a scratch board directory.

const char* const first_day = "2027-01-01 12:00:00";
const char* const other_days[] = {"2027-01-02 12:00:00", "2027-01-10 12:00:00",
                                  "2027-01-11 12:00:00", "2027-01-20 12:00:00",
                                  "2027-01-30 12:00:00", "2027-01-31 12:00:00"};

// The sysop's script. It first lets go of every descriptor it inherited (the
// run's output among them, through which the run would wait for it), then
// sleeps and only then appends its line: the line is there when the run
// returns only if yrtfirst waited for the script.
const char* const sleeping_script = "#!/bin/sh\n"
                                    "exec >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-\n"
                                    "sleep 0.3\n"
                                    "echo ran >>ran.log\n";

class TriggerRun : public test::ScratchDir {
protected:
	void SetUp() override
	{
		test::ScratchDir::SetUp();
		// Under a runner (wine) the program is the Windows build, which hands
		// its line to cmd.exe and runs no /bin/sh script.
		const char* runner = std::getenv("YRT_TEST_RUNNER");
		if (runner && *runner)
			GTEST_SKIP() << "under Wine the Windows build hands its line to cmd.exe, not to a "
			                "/bin/sh script (windows_build_test.cpp tests that)";
		ASSERT_TRUE(test::clock_can_be_set())
		    << "the whole-program tests need libfaketime";
	}

	void write_script(std::string_view name, std::string_view text, bool executable = true)
	{
		test::write_file(path(name), text);
		if (executable)
			fs::permissions(path(name), fs::perms::owner_exec, fs::perm_options::add);
	}

	std::string log(std::string_view name = "ran.log") const
	{
		return test::text_of(test::read_file(path(name)));
	}

	test::Run run(const char* date) { return test::run_program("yrtfirst", dir(), date); }

	void expect_quiet_success(const test::Run& r)
	{
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, "");
	}
};

TEST_F(TriggerRun, OnTheFirstRunsTheScriptAndWaitsForIt)
{
	write_script("yrt_1st", sleeping_script);
	expect_quiet_success(run(first_day));
	EXPECT_EQ(log(), "ran\n");
}

TEST_F(TriggerRun, ThreeRunsOnTheFirstRunTheScriptThreeTimes)
{
	write_script("yrt_1st", sleeping_script);
	for (int i = 0; i < 3; ++i)
		expect_quiet_success(run(first_day));
	EXPECT_EQ(log(), "ran\nran\nran\n");
}

TEST_F(TriggerRun, OnOtherDaysRunsNothing)
{
	write_script("yrt_1st", sleeping_script);
	for (const char* date : other_days) {
		SCOPED_TRACE(date);
		expect_quiet_success(run(date));
		EXPECT_FALSE(fs::exists(path("ran.log")));
	}
}

// The day is the local one: 14 hours ahead of UTC the first of January has
// begun while UTC still has the 31st of December; 10 hours behind UTC it is
// still the 31st while UTC has the first.
TEST_F(TriggerRun, TheDayIsTheLocalDay)
{
	write_script("yrt_1st", "echo ran >>ran.log\n");
	for (const test::ZonedTime& t : test::zoned_times) {
		SCOPED_TRACE(t.zone);
		test::LocalZone zone(t.zone);
		expect_quiet_success(run(t.local_time));
		EXPECT_EQ(fs::exists(path("ran.log")), t.first_of_month);
		fs::remove(path("ran.log"));
	}
}

// On the 1st yrtfirst ends with the script's own exit status, a signal's as a
// shell gives it; standard output carries only what the script prints.
struct StatusCase {
	const char* name;
	const char* script;
	int status;
	const char* output;
};

class TriggerStatus : public TriggerRun, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TriggerStatus, IsTheScriptsOwn)
{
	const StatusCase& c = GetParam();
	write_script("yrt_1st", c.script);
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.output, c.output);
	EXPECT_EQ(r.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TriggerStatus,
    ::testing::Values(StatusCase{"success", "echo ran\n", 0, "ran\n"},
                      StatusCase{"failure", "echo ran\nexit 3\n", 3, "ran\n"},
                      StatusCase{"highest", "exit 255\n", 255, ""},
                      StatusCase{"terminated", "kill -TERM $$\n", 128 + 15, ""},
                      StatusCase{"killed", "kill -KILL $$\n", 128 + 9, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// On any other day the status is 0 whatever the script would do.
TEST_F(TriggerRun, OnOtherDaysTheStatusIsZero)
{
	write_script("yrt_1st", "exit 3\n");
	expect_quiet_success(run(other_days[0]));
}

TEST_F(TriggerRun, MissingScriptIsAMessageAndStatusOne)
{
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, "yrtfirst: no first-of-month script: neither yrt_1st nor yrt_1st.sh is in " +
	                        fs::canonical(dir()).string() + "\n");
	EXPECT_TRUE(fs::is_empty(dir()));
	// A directory of that name is no script either.
	fs::create_directory(path("yrt_1st"));
	EXPECT_EQ(run(first_day).status, 1);
	// Nor is there any message on another day.
	expect_quiet_success(run(other_days[0]));
}

TEST_F(TriggerRun, ScriptNeedsNoExecuteBit)
{
	write_script("yrt_1st", "echo ran >>ran.log\n", false);
	expect_quiet_success(run(first_day));
	EXPECT_EQ(log(), "ran\n");
}

TEST_F(TriggerRun, ScriptDotShStandsInWhenThereIsNoScript)
{
	write_script("yrt_1st.sh", "echo sh >>ran.log\n");
	expect_quiet_success(run(first_day));
	EXPECT_EQ(log(), "sh\n");
}

TEST_F(TriggerRun, ScriptComesBeforeScriptDotSh)
{
	write_script("yrt_1st", "echo plain >>ran.log\n");
	write_script("yrt_1st.sh", "echo sh >>ran.log\n");
	expect_quiet_success(run(first_day));
	EXPECT_EQ(log(), "plain\n");
}

TEST_F(TriggerRun, ScriptGetsTheEnvironment)
{
	::setenv("YRT_TRIGGER_PROBE", "set by the sysop", 1);
	write_script("yrt_1st", "echo \"$YRT_TRIGGER_PROBE\" >>ran.log\n");
	expect_quiet_success(run(first_day));
	::unsetenv("YRT_TRIGGER_PROBE");
	EXPECT_EQ(log(), "set by the sysop\n");
}

// ---- run as root ----------------------------------------------------------------

// As root, yrtfirst runs and writes only what root alone can change. The
// board here is root's own (a scratch directory of mode 0700); each case
// hands one file or the directory to another account ("nobody", uid 65534)
// or lets others write it, and yrtfirst must refuse before it runs or writes
// anything.

constexpr uid_t nobody = 65534;

std::string refusal(std::string_view file, std::string_view reason)
{
	return "yrtfirst: refused " + std::string(file) + " as root: " + std::string(reason) +
	       "; run the kit as the board's account\n";
}

constexpr const char* of_nobody = "it is owned by nobody (uid 65534)";
constexpr const char* writable = "it is owned by root, but its group or others may write it";
constexpr const char* link_of_root = "it is a symbolic link owned by root (uid 0)";

// A file of root's own, mode 0644.
void root_file(const fs::path& file, std::string_view text)
{
	test::write_file(file, text);
	fs::permissions(file, static_cast<fs::perms>(0644), fs::perm_options::replace);
}

void give_away(const fs::path& file)
{
	ASSERT_EQ(::lchown(file.c_str(), nobody, nobody), 0);
}

class RootRule : public TriggerRun {
protected:
	void SetUp() override
	{
		TriggerRun::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		if (::geteuid() != 0)
			GTEST_SKIP() << "the root rule needs a run as root";
		fs::permissions(dir(), fs::perms::owner_all, fs::perm_options::replace);
	}

	// Every file of the board by name: its bytes, or where a link points.
	std::map<std::string, std::string> files() const
	{
		std::map<std::string, std::string> all;
		for (const auto& entry : fs::directory_iterator(dir())) {
			const fs::path& p = entry.path();
			all[p.filename().string()] =
			    entry.is_symlink() ? "-> " + fs::read_symlink(p).string() : log(p.filename().string());
		}
		return all;
	}
};

struct RootCase {
	const char* name;
	bool catch_up;
	void (*arrange)(const fs::path& dir);
	const char* file;     // the file the message names
	const char* reason;
};

class RootRefusal : public RootRule, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootRefusal, RunsAndWritesNothing)
{
	const RootCase& c = GetParam();
	root_file(path("yrt_1st"), "echo ran >>ran.log\n");
	c.arrange(dir());
	std::map<std::string, std::string> before = files();
	test::Run r = c.catch_up ? test::run_program("yrtfirst", dir(), first_day, {"--catch-up"})
	                         : run(first_day);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, refusal(c.file, c.reason));
	EXPECT_TRUE(files() == before) << "a file was run, written or created";
	EXPECT_FALSE(fs::exists(path("ran.log")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RootRefusal,
    ::testing::Values(
        RootCase{"script_of_another_account", false,
                 [](const fs::path& d) { give_away(d / "yrt_1st"); },
                 "yrt_1st", of_nobody},
        RootCase{"script_that_the_group_can_write", false,
                 [](const fs::path& d) {
	                 fs::permissions(d / "yrt_1st", fs::perms::group_write, fs::perm_options::add);
                 },
                 "yrt_1st", writable},
        RootCase{"script_that_all_can_write", true,
                 [](const fs::path& d) {
	                 fs::permissions(d / "yrt_1st", fs::perms::others_write, fs::perm_options::add);
                 },
                 "yrt_1st", writable},
        RootCase{"script_is_a_symbolic_link", false,
                 [](const fs::path& d) {
	                 fs::rename(d / "yrt_1st", d / "real");
	                 fs::create_symlink("real", d / "yrt_1st");
                 },
                 "yrt_1st", link_of_root},
        RootCase{"script_dot_sh_of_another_account", false,
                 [](const fs::path& d) {
	                 fs::rename(d / "yrt_1st", d / "yrt_1st.sh");
	                 give_away(d / "yrt_1st.sh");
                 },
                 "yrt_1st.sh", of_nobody},
        RootCase{"directory_of_another_account", false, [](const fs::path& d) { give_away(d); },
                 "yrt_1st", "its folder is owned by nobody (uid 65534)"},
        RootCase{"directory_that_all_can_write", true,
                 [](const fs::path& d) { fs::permissions(d, fs::perms::all, fs::perm_options::replace); },
                 "yrt_1st.done",
                 "its folder is owned by root, but its group or others may write in it"},
        RootCase{"record_of_another_account", true,
                 [](const fs::path& d) {
	                 root_file(d / "yrt_1st.done", "2026-12 done\n");
	                 give_away(d / "yrt_1st.done");
                 },
                 "yrt_1st.done", of_nobody},
        RootCase{"record_is_a_symbolic_link", true,
                 [](const fs::path& d) {
	                 root_file(d / "old.done", "2026-12 done\n");
	                 fs::create_symlink("old.done", d / "yrt_1st.done");
                 },
                 "yrt_1st.done", link_of_root},
        RootCase{"new_record_of_another_account", true,
                 [](const fs::path& d) {
	                 root_file(d / "yrt_1st.done.new", "left by another account\n");
	                 give_away(d / "yrt_1st.done.new");
                 },
                 "yrt_1st.done.new", of_nobody}),
    [](const auto& info) { return std::string(info.param.name); });

// Root's own script in root's own directory runs, read by /bin/sh from the
// descriptor yrtfirst checked.
TEST_F(RootRule, RunsRootsOwnScriptFromTheCheckedDescriptor)
{
	root_file(path("yrt_1st"), "echo \"$0\" >ran.log\n");
	expect_quiet_success(run(first_day));
	EXPECT_EQ(log().rfind("/dev/fd/", 0), 0u) << log();
	root_file(path("yrt_1st.done"), "2026-12 done\n");
	expect_quiet_success(test::run_program("yrtfirst", dir(), first_day, {"--catch-up"}));
	EXPECT_EQ(log("yrt_1st.done"), "2027-01 done\n");
}

// Any other account is not checked: as "nobody", a script that all can write
// in a directory that all can write runs by its name, and the record is kept.
TEST_F(RootRule, AnotherAccountIsNotChecked)
{
	if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "needs setpriv to run yrtfirst as another account";
	test::write_file(path("yrt_1st"), "echo \"$0\" >>ran.log\n");
	fs::permissions(path("yrt_1st"), fs::perms::all, fs::perm_options::replace);
	fs::permissions(dir(), fs::perms::all, fs::perm_options::replace);
	give_away(path("yrt_1st"));
	give_away(dir());
	test::ProgramSet as_nobody = test::native_programs();
	as_nobody.runner = "setpriv --reuid=65534 --regid=65534 --clear-groups";
	test::Run r = test::run_program(as_nobody, "yrtfirst", dir(), first_day);
	if (r.status == 126 || r.status == 127)
		GTEST_SKIP() << "nobody can't start the programs here";
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.errors, "");
	r = test::run_program(as_nobody, "yrtfirst", dir(), first_day, {"--catch-up"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.errors, "");
	EXPECT_EQ(log(), "./yrt_1st\n./yrt_1st\n");
	EXPECT_EQ(log("yrt_1st.done"), "2027-01 done\n");
}

fs::path example(std::string_view name)
{
	return fs::path(YRT_SOURCE_DIR) / "examples" / name;
}

// The example first-of-month scripts of examples/, run by yrtfirst in a
// scratch board directory whose bin/ holds stand-ins for the three programs:
// each appends its name to calls.log, and may print a failure message.

class ExampleScript : public TriggerRun {
protected:
	void SetUp() override
	{
		TriggerRun::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		fs::create_directory(path("bin"));
		for (const char* program : {"yrtmonth", "yrtroll", "yrtall"})
			fake_program(program, "");
		fs::copy_file(example("yrt_1st"), path("yrt_1st"));
		// The settings line and the user file that the copy before the
		// close reads.
		test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n");
		test::write_file(path("USERS.DAT"), "the user file");
		const char* old = std::getenv("PATH");
		old_path_ = old ? old : "/usr/bin:/bin";
		::setenv("PATH", (path("bin").string() + ":" + old_path_).c_str(), 1);
	}

	void TearDown() override
	{
		if (!old_path_.empty())
			::setenv("PATH", old_path_.c_str(), 1);
		TriggerRun::TearDown();
	}

	// A stand-in for `program` that logs its name and arguments, prints
	// `message` (kept in a file beside it, so that no quoting comes into
	// play) and ends with `status`. With `options`, only a run with arguments
	// does so; a run without them succeeds.
	void fake_program(std::string_view program, std::string_view message, int status = 0,
	                  bool options = false)
	{
		std::string name = "bin/" + std::string(program);
		test::write_file(path(name + ".says"), message);
		write_script(name, "#!/bin/sh\necho " + std::string(program) + " \"$@\" >>calls.log\n" +
		                       (options ? "[ $# -gt 0 ] || exit 0\n" : "") + "cat \"$0.says\"\nexit " +
		                       std::to_string(status) + "\n");
	}

private:
	std::string old_path_;
};

// The calls of a whole run on first_day, which closes December 2026.
constexpr const char* all_calls = "yrtmonth\nyrtmonth --keep-month=2026-12\nyrtroll\nyrtall\n"
                                  "yrtmonth --last-winner\n";

TEST_F(ExampleScript, RunsMonthlyThenRollThenAllTime)
{
	expect_quiet_success(run(first_day));
	EXPECT_EQ(log("calls.log"), all_calls);
}

// The month's keeping before the close and last month's winner after it are
// told after yrtall when they fail; the close goes on and the script ends
// with 0, so that yrtfirst --catch-up records the month as done.
TEST_F(ExampleScript, ExtrasThatFailAreToldAndCloseTheMonthAllTheSame)
{
	fake_program("yrtmonth", "no history here", 2, true);
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors,
	          "yrt_1st: yrtmonth --keep-month=2026-12 failed (the month is closed all the same): no history here\n"
	          "yrt_1st: yrtmonth --last-winner failed (the month is closed all the same): no history here\n");
	EXPECT_EQ(log("calls.log"), all_calls);
}

// A step fails by printing a message, by its exit status, or both; the shell
// reports a program it can't find or start with status 127.
struct StopCase {
	const char* name;
	const char* program;
	const char* message;
	int status;
	const char* calls;   // calls.log afterwards
};

class ExampleScriptStops : public ExampleScript, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ExampleScriptStops, AtTheFailedStep)
{
	const StopCase& c = GetParam();
	fake_program(c.program, c.message, c.status);
	test::Run r = run(first_day);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors.rfind("yrt_1st: " + std::string(c.program) + " failed: ", 0), 0u) << r.errors;
	EXPECT_EQ(log("calls.log"), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ExampleScriptStops,
    ::testing::Values(
        StopCase{"monthly_prints", "yrtmonth", " Can't open file yrt_post.cfg\n", 0, "yrtmonth\n"},
        StopCase{"monthly_status", "yrtmonth", "", 1, "yrtmonth\n"},
        StopCase{"roll_over_fails", "yrtroll", "Can't open USERS.DAT ", 1,
                 "yrtmonth\nyrtmonth --keep-month=2026-12\nyrtroll\n"},
        StopCase{"roll_over_cant_start", "yrtroll", "", 127, "yrtmonth\nyrtmonth --keep-month=2026-12\nyrtroll\n"},
        StopCase{"all_time_fails", "yrtall", " Can't open yrt_all.asc", 1,
                 "yrtmonth\nyrtmonth --keep-month=2026-12\nyrtroll\nyrtall\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The example files as the repository keeps them.

TEST(ExampleFiles, ShellScriptsAreExecutableSh)
{
	for (const char* script : {"yrt_1st", "yrt_refresh"}) {
		SCOPED_TRACE(script);
		EXPECT_EQ(test::text_of(test::read_file(example(script))).rfind("#!/bin/sh\n", 0), 0u);
		EXPECT_NE(fs::status(example(script)).permissions() & fs::perms::owner_exec, fs::perms::none);
	}
}

TEST(ExampleFiles, BatchFilesHaveCrLfLines)
{
	for (const char* batch : {"yrt_1st.bat", "yrt_refresh.bat"}) {
		SCOPED_TRACE(batch);
		std::string bat = test::text_of(test::read_file(example(batch)));
		ASSERT_FALSE(bat.empty());
		EXPECT_EQ(bat.substr(bat.size() - 2), "\r\n");
		for (std::size_t at = bat.find('\n'); at != std::string::npos; at = bat.find('\n', at + 1))
			ASSERT_TRUE(at > 0 && bat[at - 1] == '\r') << "bare line feed at offset " << at;
	}
}

TEST(ExampleFiles, BatchFileKeepsTheOrderOfTheShellScript)
{
	std::string bat = test::text_of(test::read_file(example("yrt_1st.bat")));
	std::size_t at = 0;
	for (const char* step : {"call :step yrtmonth\r\n", "call :backup\r\n",
	                         "call :extra yrtmonth --keep-month=%YRT_MONTH%\r\n", "call :step yrtroll\r\n",
	                         "call :step yrtall\r\n", "call :extra yrtmonth --last-winner\r\n"}) {
		std::size_t found = bat.find(step, at);
		ASSERT_NE(found, std::string::npos) << step << " after offset " << at;
		at = found;
	}
}

} // namespace
} // namespace yrt
