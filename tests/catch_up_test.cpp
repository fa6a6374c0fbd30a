// SPDX-License-Identifier: MIT
// yrtfirst --catch-up: the record yrt_1st.done, what a run makes of it on a
// given day, and whole runs through a sequence of days, for both builds (the
// Windows build under Wine calls yrt_1st.bat, the native one runs yrt_1st).

#include "fault_seam.h"
#include "first_of_month.h"

#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace yrt {
namespace {

namespace fs = std::filesystem;

// ---- the record ---------------------------------------------------------------

struct RecordCase {
	const char* name;
	std::string_view bytes;
	std::optional<MonthRecord> record;
};

constexpr MonthRecord started_2027_01{2027, 1, JobState::started};
constexpr MonthRecord done_2027_12{2027, 12, JobState::done};

class RecordReading : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, TakesExactlyOneLine)
{
	const RecordCase& c = GetParam();
	std::optional<MonthRecord> got = read_month_record(c.bytes);
	ASSERT_EQ(got.has_value(), c.record.has_value());
	if (got) {
		EXPECT_EQ(got->year, c.record->year);
		EXPECT_EQ(got->month, c.record->month);
		EXPECT_EQ(got->state, c.record->state);
	}
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecordReading,
    ::testing::Values(RecordCase{"started_lf", "2027-01 started\n", started_2027_01},
                      RecordCase{"started_crlf", "2027-01 started\r\n", started_2027_01},
                      RecordCase{"started_no_line_end", "2027-01 started", started_2027_01},
                      RecordCase{"done_december", "2027-12 done\n", done_2027_12},
                      RecordCase{"empty", "", std::nullopt},
                      RecordCase{"month_13", "2027-13 done\n", std::nullopt},
                      RecordCase{"month_00", "2027-00 done\n", std::nullopt},
                      RecordCase{"one_digit_month", "2027-1 done\n", std::nullopt},
                      RecordCase{"two_digit_year", "27-01 done\n", std::nullopt},
                      RecordCase{"capital", "2027-01 Done\n", std::nullopt},
                      RecordCase{"other_word", "2027-01 finished\n", std::nullopt},
                      RecordCase{"two_blanks", "2027-01  done\n", std::nullopt},
                      RecordCase{"trailing_blank", "2027-01 done \n", std::nullopt},
                      RecordCase{"lone_cr", "2027-01 done\r", std::nullopt},
                      RecordCase{"empty_line_after", "2027-01 done\n\n", std::nullopt},
                      RecordCase{"two_lines", "2027-01 started\n2027-02 done\n", std::nullopt},
                      RecordCase{"byte_order_mark", "\xEF\xBB\xBF" "2027-01 done\n", std::nullopt},
                      RecordCase{"cut_short", "2027-01 sta", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordLine, IsWhatTheReaderTakes)
{
	EXPECT_EQ(month_record_line({2027, 1, JobState::started}).text(), "2027-01 started\n");
	EXPECT_EQ(month_record_line({987, 12, JobState::done}).text(), "0987-12 done\n");
	EXPECT_EQ(month_text({2027, 3, JobState::done}).text(), "2027-03");
	EXPECT_EQ(month_text(month_after({2027, 6, JobState::done})).text(), "2027-07");
	EXPECT_EQ(month_text(month_after({2027, 12, JobState::done})).text(), "2028-01");
	EXPECT_EQ(month_after({2027, 5, JobState::started}).state, JobState::started);
}

// ---- what a run does on a day ---------------------------------------------------

struct StepCase {
	const char* name;
	std::optional<MonthRecord> record;
	LocalDate today;
	CatchUp step;
	MonthRecord marked;   // what --mark-done records
};

class CatchUpStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(CatchUpStep, FollowsTheRecord)
{
	const StepCase& c = GetParam();
	EXPECT_EQ(catch_up_step(c.record, c.today), c.step);
	MonthRecord marked = marked_done(c.record, c.today);
	EXPECT_EQ(marked.year, c.marked.year);
	EXPECT_EQ(marked.month, c.marked.month);
	EXPECT_EQ(marked.state, JobState::done);
}

constexpr MonthRecord done_2027_01{2027, 1, JobState::done};
constexpr MonthRecord done_2026_12{2026, 12, JobState::done};

INSTANTIATE_TEST_SUITE_P(
    Days, CatchUpStep,
    ::testing::Values(
        StepCase{"no_record_on_the_first", std::nullopt, {2027, 2, 1}, CatchUp::run_job, {2027, 2}},
        StepCase{"no_record_mid_month", std::nullopt, {2027, 2, 15}, CatchUp::wait_for_the_first, {2027, 2}},
        StepCase{"done_last_month_on_the_first", done_2027_01, {2027, 2, 1}, CatchUp::run_job, {2027, 2}},
        StepCase{"done_last_month_on_a_later_day", done_2027_01, {2027, 2, 9}, CatchUp::run_job, {2027, 2}},
        StepCase{"done_last_year", done_2026_12, {2027, 1, 3}, CatchUp::run_job, {2027, 1}},
        StepCase{"done_months_ago", done_2026_12, {2027, 5, 20}, CatchUp::run_job, {2027, 5}},
        StepCase{"done_this_month", done_2027_01, {2027, 1, 1}, CatchUp::nothing, {2027, 1}},
        StepCase{"done_this_month_later", done_2027_01, {2027, 1, 31}, CatchUp::nothing, {2027, 1}},
        StepCase{"started_this_month", started_2027_01, {2027, 1, 1}, CatchUp::unfinished, {2027, 1}},
        StepCase{"started_last_month", started_2027_01, {2027, 2, 1}, CatchUp::unfinished, {2027, 1}},
        StepCase{"next_month", done_2027_01, {2026, 12, 31}, CatchUp::future, {2026, 12}},
        StepCase{"next_year", done_2027_01, {2026, 1, 1}, CatchUp::future, {2026, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- whole runs -------------------------------------------------------------------

constexpr std::string_view damaged =
    "yrtfirst: yrt_1st.done must hold one line, \"YYYY-MM started\" or \"YYYY-MM done\"; nothing "
    "was run\n";

std::string unfinished(std::string_view month)
{
	return "yrtfirst: the first-of-month job of " + std::string(month) +
	       " did not finish; finish that month by hand, then run yrtfirst --catch-up --mark-done\n";
}

// What --mark-done says when it recorded `month` and the next job is that of
// a later month, or that of today's `next` month at the next run.
std::string marked_later(std::string_view month, std::string_view next)
{
	return "yrtfirst: recorded the first-of-month job of " + std::string(month) +
	       " as done; the next job runs at the first yrtfirst --catch-up in " + std::string(next) + "\n";
}

std::string marked_now(std::string_view month, std::string_view next)
{
	return "yrtfirst: recorded the first-of-month job of " + std::string(month) +
	       " as done; the next yrtfirst --catch-up runs the job of " + std::string(next) +
	       "; if you did that job by hand as well, run yrtfirst --catch-up --mark-done once more first\n";
}

// A board directory with a first-of-month script in both forms, the /bin/sh
// script and the batch file, each of which appends a line to ran.log and ends
// with the status asked for. The batch file ends cmd.exe itself ("exit N"):
// Wine's cmd.exe passes on the status of "exit /b N" after a call as 1.
class CatchUpRun : public test::ScratchDir {
protected:
	void SetUp() override
	{
		test::ScratchDir::SetUp();
		ASSERT_TRUE(test::clock_can_be_set())
		    << "the whole-program tests need libfaketime";
		script(0);
	}

	void script(int status, std::string_view before = {})
	{
		std::string code = std::to_string(status);
		test::write_file(path("yrt_1st"), std::string(before) + "echo ran >>ran.log\nexit " + code + "\n");
		test::write_file(path("yrt_1st.bat"), "@echo ran>>ran.log\r\n@exit " + code + "\r\n");
	}

	// How often a script ran.
	int runs() const
	{
		std::string log = test::text_of(test::read_file(path("ran.log")));
		int count = 0;
		for (std::size_t at = log.find("ran"); at != std::string::npos; at = log.find("ran", at + 1))
			++count;
		return count;
	}

	std::string record() const { return test::text_of(test::read_file(path("yrt_1st.done"))); }

	test::Run run(const char* date, bool mark = false)
	{
		if (mark)
			return test::run_program("yrtfirst", dir(), date, {"--catch-up", "--mark-done"});
		return test::run_program("yrtfirst", dir(), date, {"--catch-up"});
	}
};

// One run of a sequence: the day, whether it is --mark-done, the status of the
// script, and what the run leaves.
struct Day {
	const char* date;
	bool mark;
	int script_status;
	int status;
	int runs;               // how often the script has run by then
	const char* record;     // yrt_1st.done afterwards; nullptr: there is none
	std::string errors;
};

TEST_F(CatchUpRun, ThroughTheMonths)
{
	for (const Day& day : std::initializer_list<Day>{
	         // A first run in the middle of a month closes nothing, and says
	         // nothing: cron would mail it every day until the first 1st.
	         {"2027-01-15 12:00:00", false, 0, 0, 0, nullptr, ""},
	         // The 1st runs the job, a second run that day doesn't.
	         {"2027-02-01 00:05:00", false, 0, 0, 1, "2027-02 done\n", ""},
	         {"2027-02-01 09:00:00", false, 0, 0, 1, "2027-02 done\n", ""},
	         {"2027-02-20 00:05:00", false, 0, 0, 1, "2027-02 done\n", ""},
	         // The machine was off over the whole of March and the start of
	         // April: the first run in April runs April's job, once.
	         {"2027-04-09 00:05:00", false, 0, 0, 2, "2027-04 done\n", ""},
	         {"2027-04-10 00:05:00", false, 0, 0, 2, "2027-04 done\n", ""},
	         // A job that fails keeps its month started; no later run starts
	         // it again, in that month or the next.
	         {"2027-05-01 00:05:00", false, 3, 3, 3, "2027-05 started\n", ""},
	         {"2027-05-02 00:05:00", false, 0, 1, 3, "2027-05 started\n", unfinished("2027-05")},
	         {"2027-06-01 00:05:00", false, 0, 1, 3, "2027-05 started\n", unfinished("2027-05")},
	         // Once the sysop has finished it by hand and marked it done, the
	         // job of June runs at the next run.
	         {"2027-06-01 10:00:00", true, 0, 0, 3, "2027-05 done\n", marked_now("2027-05", "2027-06")},
	         {"2027-06-01 10:05:00", false, 0, 0, 4, "2027-06 done\n", ""},
	         // With nothing unfinished, --mark-done marks this month.
	         {"2027-07-03 10:00:00", true, 0, 0, 4, "2027-07 done\n", marked_later("2027-07", "2027-08")},
	         {"2027-07-04 00:05:00", false, 0, 0, 4, "2027-07 done\n", ""},
	         {"2027-08-01 00:05:00", false, 0, 0, 5, "2027-08 done\n", ""}}) {
		SCOPED_TRACE(std::string(day.date) + (day.mark ? " --mark-done" : ""));
		script(day.script_status);
		test::Run r = run(day.date, day.mark);
		EXPECT_EQ(r.status, day.status);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, day.errors);
		EXPECT_EQ(runs(), day.runs);
		if (day.record)
			EXPECT_EQ(record(), day.record);
		else
			EXPECT_FALSE(fs::exists(path("yrt_1st.done")));
		EXPECT_FALSE(fs::exists(path("yrt_1st.done.new")));
	}
}

// The script gets the month it closes in YRT_MONTH: the month before the one
// whose job runs, which --catch-up records, on a later day too; plain
// yrtfirst, the month before today's. A YRT_MONTH of the caller's own is
// not what the script sees.
struct ClosedMonthCase {
	const char* name;
	const char* record_before;   // nullptr: no record
	const char* date;
	bool catch_up;
	const char* closed;
};

constexpr ClosedMonthCase closed_month_cases[] = {
    {"plain_first", nullptr, "2027-03-01 00:05:00", false, "2027-02"},
    {"plain_january", nullptr, "2027-01-01 00:05:00", false, "2026-12"},
    {"catch_up_first", "2027-01 done\n", "2027-02-01 00:05:00", true, "2027-01"},
    {"catch_up_january", "2026-12 done\n", "2027-01-01 00:05:00", true, "2026-12"},
    {"catch_up_later_day", "2027-02 done\n", "2027-04-09 00:05:00", true, "2027-03"},
    {"catch_up_no_record", nullptr, "2027-06-01 00:05:00", true, "2027-05"},
};

class ScriptMonth : public CatchUpRun, public ::testing::WithParamInterface<ClosedMonthCase> {};

TEST_P(ScriptMonth, IsTheMonthClosed)
{
	const ClosedMonthCase& c = GetParam();
	test::write_file(path("yrt_1st"), "echo \"$YRT_MONTH\" >>ran.log\n");
	test::write_file(path("yrt_1st.bat"), "@echo %YRT_MONTH%>>ran.log\r\n");
	if (c.record_before)
		test::write_file(path("yrt_1st.done"), std::string_view(c.record_before));
	std::initializer_list<std::string_view> catch_up = {"--catch-up"};
	test::Run r = test::run_program("yrtfirst", dir(), c.date, c.catch_up ? catch_up : std::initializer_list<std::string_view>{},
	                                "YRT_MONTH=1999-01");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.errors, "");
	std::string log = test::text_of(test::read_file(path("ran.log")));
	std::erase(log, '\r');
	EXPECT_EQ(log, std::string(c.closed) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Months, ScriptMonth, ::testing::ValuesIn(closed_month_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A month closed by hand before the first run: --mark-done mid-month records
// it, and the job runs from the next 1st on.
TEST_F(CatchUpRun, MarkDoneBeforeTheFirstRun)
{
	test::Run r = run("2027-01-15 12:00:00", true);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.errors, marked_later("2027-01", "2027-02"));
	EXPECT_EQ(record(), "2027-01 done\n");
	EXPECT_EQ(run("2027-01-20 12:00:00").status, 0);
	EXPECT_EQ(runs(), 0);
	EXPECT_EQ(run("2027-02-01 00:05:00").status, 0);
	EXPECT_EQ(runs(), 1);
	EXPECT_EQ(record(), "2027-02 done\n");
}

// An earlier month's job did not finish, and the steps by hand closed this
// month too: the first --mark-done records the earlier month and says that
// the next run runs this month's job; the second records this month, and the
// next run runs nothing until the next month. A job that failed this month
// is recorded at once.
TEST_F(CatchUpRun, MarkDoneSaysWhatTheNextRunDoes)
{
	struct Step {
		const char* record_before;   // nullptr: as the step before left it
		const char* date;
		bool mark;
		const char* record_after;
		std::string errors;
		int runs;
	};
	for (const Step& step : std::initializer_list<Step>{
	         {"2027-11 started\n", "2027-12-01 10:00:00", true, "2027-11 done\n",
	          marked_now("2027-11", "2027-12"), 0},
	         {nullptr, "2027-12-01 10:05:00", true, "2027-12 done\n", marked_later("2027-12", "2028-01"), 0},
	         {nullptr, "2027-12-01 10:10:00", false, "2027-12 done\n", "", 0},
	         {nullptr, "2028-01-01 00:05:00", false, "2028-01 done\n", "", 1},
	         {"2028-02 started\n", "2028-02-01 10:00:00", true, "2028-02 done\n",
	          marked_later("2028-02", "2028-03"), 1},
	         {nullptr, "2028-02-02 00:05:00", false, "2028-02 done\n", "", 1}}) {
		SCOPED_TRACE(std::string(step.date) + (step.mark ? " --mark-done" : ""));
		if (step.record_before)
			test::write_file(path("yrt_1st.done"), std::string_view(step.record_before));
		test::Run r = run(step.date, step.mark);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, step.errors);
		EXPECT_EQ(record(), step.record_after);
		EXPECT_EQ(runs(), step.runs);
	}
}

// The record is kept as the run found it: a record in CR LF stays so until
// the next job replaces it.
TEST_F(CatchUpRun, ReadsARecordInCrLf)
{
	test::write_file(path("yrt_1st.done"), "2027-01 done\r\n");
	EXPECT_EQ(run("2027-01-20 12:00:00").status, 0);
	EXPECT_EQ(record(), "2027-01 done\r\n");
	EXPECT_EQ(run("2027-02-03 12:00:00").status, 0);
	EXPECT_EQ(runs(), 1);
	EXPECT_EQ(record(), "2027-02 done\n");
}

// Anything but one line of the record, and a month after today's, is a
// message and status 1, with or without --mark-done: nothing runs and the
// file stays as it is.
TEST_F(CatchUpRun, ADamagedOrFutureRecordStopsEveryRun)
{
	struct Bad {
		const char* bytes;
		std::string errors;
	};
	const std::string future = "yrtfirst: yrt_1st.done names 2027-03, a month after today's: is the "
	                           "clock right? nothing was run\n";
	for (const Bad& bad : {Bad{"", std::string(damaged)}, Bad{"2027-13 done\n", std::string(damaged)},
	                       Bad{"2027-01 done\n2027-02 done\n", std::string(damaged)},
	                       Bad{"2027-01 done and then some more bytes\n", std::string(damaged)},
	                       Bad{"garbage", std::string(damaged)}, Bad{"2027-03 done\n", future},
	                       Bad{"2027-03 started\n", future}}) {
		SCOPED_TRACE(bad.bytes);
		test::write_file(path("yrt_1st.done"), std::string_view(bad.bytes));
		for (bool mark : {false, true}) {
			test::Run r = run("2027-02-01 00:05:00", mark);
			EXPECT_EQ(r.status, 1);
			EXPECT_EQ(r.output, "");
			EXPECT_EQ(r.errors, bad.errors);
			EXPECT_EQ(runs(), 0);
			EXPECT_EQ(record(), bad.bytes);
		}
	}
}

// Two runs at once: while the first one's script runs, the second finds the
// record locked and runs nothing.
TEST_F(CatchUpRun, TwoRunsAtOnceStartTheScriptOnce)
{
	// The script says it has started, then waits for the test to let it go.
	test::write_file(path("yrt_1st"), "echo >started\n"
	                                  "while [ ! -e release ]; do sleep 0.05; done\n"
	                                  "echo ran >>ran.log\n");
	test::write_file(path("yrt_1st.bat"), "@echo off\r\n"
	                                      "echo.>started\r\n"
	                                      ":wait\r\n"
	                                      "if exist release goto ran\r\n"
	                                      "ping -n 1 127.0.0.1 >nul\r\n"
	                                      "goto wait\r\n"
	                                      ":ran\r\n"
	                                      "echo ran>>ran.log\r\n");
	auto first = std::async(std::launch::async, [this] { return run("2027-02-01 00:05:00"); });
	for (int i = 0; i < 600 && !fs::exists(path("started")); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	ASSERT_TRUE(fs::exists(path("started"))) << "the first run's script did not start";

	test::Run second = run("2027-02-01 00:05:00");
	EXPECT_EQ(second.status, 1);
	EXPECT_EQ(second.output, "");
	EXPECT_EQ(second.errors.rfind("yrtfirst: another yrtfirst --catch-up is running in ", 0), 0u)
	    << second.errors;
	EXPECT_TRUE(second.errors.ends_with("; this one ran nothing\n")) << second.errors;
	EXPECT_EQ(record(), "2027-02 started\n");

	test::write_file(path("release"), "");
	test::Run r = first.get();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(runs(), 1);
	EXPECT_EQ(record(), "2027-02 done\n");
	EXPECT_EQ(run("2027-02-01 00:06:00").status, 0);
	EXPECT_EQ(runs(), 1);
}

// Without a script nothing is recorded: the job runs once there is one.
TEST_F(CatchUpRun, WithoutAScriptNothingIsRecorded)
{
	if (test::windows_programs())
		GTEST_SKIP() << "cmd.exe looks for yrt_1st.bat by its own rules, and tells of a missing one "
		                "itself (windows_build_test.cpp)";
	fs::remove(path("yrt_1st"));
	fs::remove(path("yrt_1st.bat"));
	test::Run r = run("2027-02-01 00:05:00");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.errors, "yrtfirst: no first-of-month script: neither yrt_1st nor yrt_1st.sh is in " +
	                        fs::canonical(dir()).string() + "\n");
	EXPECT_FALSE(fs::exists(path("yrt_1st.done")));
	script(0);
	EXPECT_EQ(run("2027-02-02 00:05:00").errors, "") << "no record, and not the 1st";
	EXPECT_EQ(run("2027-03-01 00:05:00").status, 0);
	EXPECT_EQ(record(), "2027-03 done\n");
}

// The options may come in any order; help with them runs nothing and writes
// no record.
TEST_F(CatchUpRun, OptionsInAnyOrderAndHelpWithThem)
{
	test::Run r = test::run_program("yrtfirst", dir(), "2027-02-01 00:05:00", {"--catch-up", "--help"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(runs(), 0);
	EXPECT_FALSE(fs::exists(path("yrt_1st.done")));
	r = test::run_program("yrtfirst", dir(), "2027-02-01 00:05:00", {"--mark-done", "--catch-up"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(runs(), 0);
	EXPECT_EQ(record(), "2027-02 done\n");
}

// Plain yrtfirst reads and writes no record.
TEST_F(CatchUpRun, PlainRunsKeepNoRecord)
{
	test::write_file(path("yrt_1st.done"), "2027-02 done\n");
	EXPECT_EQ(test::run_program("yrtfirst", dir(), "2027-02-01 00:05:00").status, 0);
	EXPECT_EQ(runs(), 1);
	EXPECT_EQ(record(), "2027-02 done\n");
	fs::remove(path("yrt_1st.done"));
	EXPECT_EQ(test::run_program("yrtfirst", dir(), "2027-02-01 00:05:00").status, 0);
	EXPECT_EQ(runs(), 2);
	EXPECT_FALSE(fs::exists(path("yrt_1st.done")));
}

// A record that may not last is no record: a failed fsync of the new record
// yrt_1st.done.new, or of the directory after it was renamed over
// yrt_1st.done, fails the run as a failed write does. Each case fails the
// N-th fsync of one of them through the fault-injection seam; a run that
// never made that call would end with status 0 and fail the case.
struct LastingCase {
	const char* name;
	bool mark;            // --mark-done, else a --catch-up that runs the job
	const char* fault;    // YRT_FAULT
	bool folder;          // the fsync of the directory, which Windows has not
	int runs;             // how often the script ran
	const char* record;   // yrt_1st.done afterwards
	std::string errors;
};

const std::string write_failure = "yrtfirst: can't write yrt_1st.done; nothing was run\n";
const std::string done_failure = "yrtfirst: the job of 2027-02 ended with status 0, but can't write "
                                 "yrt_1st.done to record it done; run yrtfirst --catch-up --mark-done\n";

const LastingCase lasting_cases[] = {
    {"mark_done_new_record", true, "sync,1,fail,yrt_1st.done.new", false, 0, "2027-01 started\n",
     write_failure},
    {"mark_done_folder", true, "sync,1,fail,.", true, 0, "2027-01 done\n", write_failure},
    {"started_new_record", false, "sync,1,fail,yrt_1st.done.new", false, 0, "2027-01 done\n", write_failure},
    {"started_folder", false, "sync,1,fail,.", true, 0, "2027-02 started\n", write_failure},
    {"done_new_record", false, "sync,2,fail,yrt_1st.done.new", false, 1, "2027-02 started\n", done_failure},
    {"done_folder", false, "sync,2,fail,.", true, 1, "2027-02 done\n", done_failure},
};

class RecordThatMayNotLast : public CatchUpRun, public ::testing::WithParamInterface<LastingCase> {};

TEST_P(RecordThatMayNotLast, FailsTheRun)
{
	const LastingCase& c = GetParam();
	YRT_NEEDS_FAULT_SEAM();
	if (c.folder && test::windows_programs())
		GTEST_SKIP() << "NTFS keeps a folder's entries in its own journal: no call puts them on the disk";
	test::write_file(path("yrt_1st.done"), c.mark ? "2027-01 started\n" : "2027-01 done\n");
	std::initializer_list<std::string_view> mark_done = {"--catch-up", "--mark-done"};
	std::initializer_list<std::string_view> catch_up = {"--catch-up"};
	test::Run r = test::run_program("yrtfirst", dir(), "2027-02-01 00:05:00", c.mark ? mark_done : catch_up,
	                                std::string(fault_variable) + "=" + c.fault);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.errors, c.errors);
	EXPECT_EQ(runs(), c.runs);
	EXPECT_EQ(record(), c.record);
	EXPECT_FALSE(fs::exists(path("yrt_1st.done.new")));
}

INSTANTIATE_TEST_SUITE_P(Syncs, RecordThatMayNotLast, ::testing::ValuesIn(lasting_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt
