// SPDX-License-Identifier: MIT
// A read error of the user file, made by the fault-injection seam at its
// first and at a later read: every program says so and fails, and nothing
// it would have made from part of the file is written.

#include "messages.h"
#include "support.h"
#include "user_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yrt {
namespace {

using test::Bytes;
using test::RecordFields;
using test::rolled_total;

constexpr std::string_view board_settings =
    "USERS.DAT\r\nyrt_month.asc\r\n\r\n\r\n\r\n\r\n01,01,2027\r\n\r\n";

// More records than one block, so that a second read is needed.
constexpr std::size_t board_records = records_per_block + 44;

std::vector<RecordFields> board_users()
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < board_records; ++i)
		users.push_back({.name = "USER " + std::to_string(i),
		                 .stored_total = rolled_total(std::to_string(100 + i)),
		                 .month_counter = static_cast<std::uint16_t>(1 + i % 7)});
	return users;
}

struct ReadErrorCase {
	const char* name;
	const char* program;
	std::string_view message;
};

const ReadErrorCase read_error_cases[] = {
    {"yrtall", "yrtall", " Can't read USERS.DAT"},
    {"yrtmonth", "yrtmonth", " Can't read USERS.DAT"},
    {"yrtroll", "yrtroll", "Can't read USERS.DAT "},
    {"yrtback", "yrtback", "Can't read USERS.DAT "},
};

class ReadError : public test::WalkedCases<ReadErrorCase, test::FaultSeamDir> {
protected:
	void SetUp() override
	{
		Walked::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		test::write_file(path("yrt_post.cfg"), board_settings);
		std::vector<RecordFields> users = board_users();
		before = test::user_file_of(users);
		test::write_file(path("USERS.DAT"), before);
		test::write_file(path("yrt_all.asc"), "the old all-time bulletin");
		test::write_file(path("yrt_month.asc"), "the old monthly bulletin");
	}
	test::Run run_failing_read(int n)
	{
		return test::run_with_fault(test_case().program, dir(),
		                            "read," + std::to_string(n) + ",fail,USERS.DAT");
	}
	void expect_bulletins_kept()
	{
		EXPECT_EQ(test::text_of(test::read_file(path("yrt_all.asc"))), "the old all-time bulletin");
		EXPECT_EQ(test::text_of(test::read_file(path("yrt_month.asc"))), "the old monthly bulletin");
	}
	Bytes before;
};

TEST_P(ReadError, AtTheFirstReadNothingIsWritten)
{
	test::Run r = run_failing_read(1);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, test_case().message);
	expect_bulletins_kept();
	EXPECT_TRUE(test::same_bytes(before, test::read_file(path("USERS.DAT"))));
}

TEST_P(ReadError, AtALaterReadTheRunStopsThere)
{
	test::Run r = run_failing_read(2);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, test_case().message);
	expect_bulletins_kept();
	// The records after the failed read are as they were: the walk stopped.
	Bytes after = test::read_file(path("USERS.DAT"));
	ASSERT_EQ(after.size(), before.size());
	std::size_t unread = records_per_block * record_size;
	EXPECT_TRUE(test::same_bytes(std::span(before).subspan(unread),
	                             std::span(after).subspan(unread)));
	// Run again, the program ends as one run without the error.
	test::Run again = test::run_program(test_case().program, dir());
	EXPECT_EQ(again.status, 0);
	Bytes rerun = test::read_file(path("USERS.DAT"));
	test::write_file(path("USERS.DAT"), before);
	ASSERT_EQ(test::run_program(test_case().program, dir()).status, 0);
	EXPECT_TRUE(test::same_bytes(test::read_file(path("USERS.DAT")), rerun));
}

INSTANTIATE_TEST_SUITE_P(, ReadError, ::testing::Combine(::testing::ValuesIn(read_error_cases), test::both_walks()),
                         test::walked_names([](const ReadErrorCase& c) { return c.name; }));

// yrtcheck tells a read error from a partial record at the end of the file.
class CheckReadError : public test::Walked<test::Walk, test::FaultSeamDir> {};

TEST_P(CheckReadError, IsReportedAsOneAndNotAsAPartialRecord)
{
	test::write_file(path("yrt_post.cfg"), board_settings);
	std::vector<RecordFields> users = board_users();
	test::write_file(path("USERS.DAT"), test::user_file_of(users));
	for (int n : {1, 2}) {
		test::Run r = test::run_with_fault("yrtcheck", dir(), "read," + std::to_string(n) + ",fail,USERS.DAT");
		std::string records = n == 1 ? "0 whole records" : "256 whole records";
		EXPECT_NE(r.output.find("  warning: a read error after " + records +
		                        ": yrtall, yrtmonth, yrtroll and yrtback stop there with their read messages\n"),
		          std::string::npos)
		    << r.output;
		EXPECT_EQ(r.output.find("partial record"), std::string::npos) << r.output;
	}
}

// The programs' outcomes agree with what each program does on that read
// error: the four that read the user file stop with their own read message,
// yrtfirst, which reads none, runs.
TEST_P(CheckReadError, EachProgramStopsWithItsOwnReadMessage)
{
	test::write_file(path("yrt_post.cfg"), board_settings);
	// A first-of-month script, so that yrtfirst has one to run.
	test::write_file(path(test::windows_programs() ? "yrt_1st.bat" : "yrt_1st"), "exit 0\n");
	std::vector<RecordFields> users = board_users();
	const Bytes before = test::user_file_of(users);
	for (int n : {1, 2}) {
		SCOPED_TRACE(n);
		std::string plan = "read," + std::to_string(n) + ",fail,USERS.DAT";
		test::write_file(path("USERS.DAT"), before);
		test::Run check = test::run_with_fault("yrtcheck", dir(), plan);
		EXPECT_EQ(check.status, 1);
		for (const ReadErrorCase& c : read_error_cases) {
			SCOPED_TRACE(c.program);
			test::write_file(path("USERS.DAT"), before);
			test::Run r = test::run_with_fault(c.program, dir(), plan);
			ASSERT_EQ(r.status, 1);
			ASSERT_EQ(r.output, c.message);
			EXPECT_NE(check.output.find("\n  " + std::string(c.program) + " stops with \"" +
			                            r.output + "\"\n"),
			          std::string::npos)
			    << check.output;
		}
		EXPECT_NE(check.output.find("\n  yrtfirst runs as configured"), std::string::npos)
		    << check.output;
		EXPECT_NE(check.output.find("\nResult: 4 of the five programs would stop"), std::string::npos)
		    << check.output;
	}
}

INSTANTIATE_TEST_SUITE_P(Walks, CheckReadError, test::both_walks(), test::walked_name);

// A read error of the settings file counts as a file that can't be opened:
// a program that needs a line it couldn't read stops with the settings
// file's message before it opens another file, and yrtcheck names those
// programs. Line 2 is longer than the reader's first read: line 1 comes with
// it, the lines after line 2 need a second read.
class SettingsReadError : public test::Walked<test::Walk, test::FaultSeamDir> {};

TEST_P(SettingsReadError, GivesTheSettingsFilesOpenMessage)
{
	const std::string message = " Can't open file yrt_post.cfg\n";
	test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n" + std::string(600, 'b') +
	                                           "\r\n\r\n\r\n\r\n\r\n01,01,2027\r\n\r\n");
	std::vector<RecordFields> users = board_users();
	const Bytes before = test::user_file_of(users);
	for (int n : {1, 2}) {
		SCOPED_TRACE(n);
		std::string plan = "read," + std::to_string(n) + ",fail,yrt_post.cfg";
		test::write_file(path("USERS.DAT"), before);
		test::Run check = test::run_with_fault("yrtcheck", dir(), plan);
		EXPECT_EQ(check.status, 1);
		EXPECT_NE(check.output.find("\nSettings file yrt_post.cfg: can't be opened, it can't be read\n"),
		          std::string::npos)
		    << check.output;
		for (std::string_view program : {"yrtall", "yrtmonth", "yrtroll", "yrtback"}) {
			SCOPED_TRACE(program);
			bool stops = n == 1 || program == "yrtall" || program == "yrtmonth";
			std::string outcome = stops ? " stops with \" Can't open file yrt_post.cfg\\n\"\n"
			                            : " runs as configured\n";
			EXPECT_NE(check.output.find("  " + std::string(program) + outcome), std::string::npos)
			    << check.output;

			test::write_file(path("USERS.DAT"), before);
			test::Run r = test::run_with_fault(program, dir(), plan);
			EXPECT_EQ(r.status, stops ? 1 : 0);
			EXPECT_EQ(r.output, stops ? message : "");
			if (stops) {
				EXPECT_TRUE(test::same_bytes(before, test::read_file(path("USERS.DAT"))));
			}
			EXPECT_FALSE(std::filesystem::exists(path("yrt_all.asc")));
			EXPECT_FALSE(std::filesystem::exists(path(std::string(34, 'b'))));
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Walks, SettingsReadError, test::both_walks(), test::walked_name);

} // namespace
} // namespace yrt
