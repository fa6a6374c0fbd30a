// SPDX-License-Identifier: MIT
// The command line every program shares: --help, -h and --version answer on
// standard output, anything else is a usage error on standard error, and in
// all three cases the program opens no file and runs nothing. Each program
// runs on a whole board on the 1st of a month, where a program that ignored
// its arguments would write a bulletin, close the month or run the
// first-of-month script.

#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct ProgramCase {
	const char* name;
	const char* usage;   // the usage line
};

constexpr const char* first_of_month = "2027-01-01 12:00:00";

class Arguments : public test::ScratchDir, public ::testing::WithParamInterface<ProgramCase> {
protected:
	void SetUp() override
	{
		test::ScratchDir::SetUp();
		fs::create_directory(path("bull"));
		test::write_file(path("yrt_post.cfg"),
		                 "USERS.DAT\r\nbull/month.asc\r\nTop\r\nLast\r\nCredit\r\nAll-Time\r\n"
		                 "01,20,2027\r\ndays\r\n");
		const std::vector<test::RecordFields> users = {
		    {.name = "ANNA", .stored_total = test::rolled_total("40"), .month_counter = 7},
		    {.name = "BERT", .stored_total = test::rolled_total("12"), .month_counter = 30}};
		test::write_file(path("USERS.DAT"), test::user_file_of(users));
		test::write_file(path("bull/month.asc"), "the old monthly bulletin");
		test::write_file(path("bull/yrt_all.asc"), "the old all-time bulletin");
		// A first-of-month script that leaves a file behind if it runs.
		test::write_file(path("yrt_1st"), "echo ran >ran.log\n");
		test::write_file(path("yrt_1st.bat"), "@echo ran>ran.log\r\n");
		board_ = files();
	}

	// Every file of the board by name, with its bytes.
	std::map<std::string, Bytes> files() const
	{
		std::map<std::string, Bytes> all;
		for (const auto& entry : fs::recursive_directory_iterator(dir()))
			if (entry.is_regular_file())
				all[fs::relative(entry.path(), dir()).generic_string()] = test::read_file(entry.path());
		return all;
	}

	test::Run run(const std::vector<std::string_view>& words)
	{
		const char* program = GetParam().name;
		switch (words.size()) {
		case 1:
			return test::run_program(program, dir(), first_of_month, {words[0]});
		case 2:
			return test::run_program(program, dir(), first_of_month, {words[0], words[1]});
		default:
			ADD_FAILURE() << "one or two arguments";
			return {};
		}
	}

	void expect_board_unchanged()
	{
		EXPECT_TRUE(files() == board_) << "a file of the board was written, created or removed";
	}

private:
	std::map<std::string, Bytes> board_;
};

TEST_P(Arguments, HelpGoesToStandardOutput)
{
	for (std::string_view help : {"-h", "--help"}) {
		SCOPED_TRACE(help);
		test::Run r = run({help});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output.rfind(GetParam().usage, 0), 0u) << r.output;
		EXPECT_TRUE(r.output.ends_with("  -h, --help   show this help\n"
		                               "  --version    show the kit's version\n"))
		    << r.output;
		EXPECT_EQ(r.errors, "");
		expect_board_unchanged();
	}
}

TEST_P(Arguments, VersionIsTheKitsVersion)
{
	test::Run r = run({"--version"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, std::string(GetParam().name) + " (yrt) " YRT_VERSION "\n");
	EXPECT_EQ(r.errors, "");
	expect_board_unchanged();
}

// Help wins over the version; a word the program doesn't know makes the whole
// line a usage error, wherever it stands.
TEST_P(Arguments, HelpBeforeVersion)
{
	test::Run r = run({"--version", "--help"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output.rfind(GetParam().usage, 0), 0u) << r.output;
	expect_board_unchanged();
}

TEST_P(Arguments, AnythingElseIsAUsageError)
{
	const std::vector<std::vector<std::string_view>> lines = {
	    {"--bogus"}, {"-x"},    {"stray"},           {"-"},
	    {"--"},      {""},      {"--HELP"},          {"--help", "--bogus"},
	    {"USERS.DAT"}, {"--version", "extra"}, {"--mark-done"}, {"--catch-up", "--catch-up"},
	    {"--catch-up", "stray"}, {"--preview", "--preview"}};
	for (const auto& line : lines) {
		SCOPED_TRACE(testing::PrintToString(line));
		test::Run r = run(line);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, GetParam().usage);
		expect_board_unchanged();
	}
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Arguments,
    ::testing::Values(ProgramCase{"yrtall", "usage: yrtall [--help | --version]\n"},
                      ProgramCase{"yrtmonth", "usage: yrtmonth [--help | --version]\n"},
                      ProgramCase{"yrtroll", "usage: yrtroll [--help | --version]\n"},
                      ProgramCase{"yrtback", "usage: yrtback [--help | --version]\n"},
                      ProgramCase{"yrtfirst", "usage: yrtfirst [--catch-up [--mark-done] | --help | --version]\n"},
                      ProgramCase{"yrtcheck",
                                  "usage: yrtcheck [-C DIR] [--json] [--preview] [--help | --version]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt
