// SPDX-License-Identifier: MIT
// The command line every program shares: --help, -h and --version answer on
// standard output, anything else is a usage error on standard error that
// names the word at fault, and in all three cases the program opens no file
// and runs nothing; "--" alone runs the program as without arguments. Each
// program runs on a whole board on the 1st of a month, where a program that
// ignored its arguments would write a bulletin, close the month or run the
// first-of-month script.

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
	const char* says;    // a part of what its help says the program does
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
		case 0:
			return test::run_program(program, dir(), first_of_month);
		case 1:
			return test::run_program(program, dir(), first_of_month, {words[0]});
		case 2:
			return test::run_program(program, dir(), first_of_month, {words[0], words[1]});
		case 3:
			return test::run_program(program, dir(), first_of_month, {words[0], words[1], words[2]});
		default:
			ADD_FAILURE() << "at most three arguments";
			return {};
		}
	}

	// What a usage error writes on standard error: the usage line, the fault
	// with the word it names, and where to find help.
	std::string usage_error(std::string_view fault) const
	{
		std::string name = GetParam().name;
		return GetParam().usage + name + ": " + std::string(fault) + "\nTry '" + name + " --help'.\n";
	}

	const std::map<std::string, Bytes>& board() const { return board_; }

	// The board as SetUp left it, for another run.
	void restore_board()
	{
		for (const auto& entry : fs::directory_iterator(dir()))
			fs::remove_all(entry.path());
		for (const auto& [name, bytes] : board_) {
			fs::create_directories(path(name).parent_path());
			test::write_file(path(name), bytes);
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
		EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
		EXPECT_TRUE(r.output.ends_with("  -h, --help   show this help\n"
		                               "  --version    show the kit's version\n"))
		    << r.output;
		EXPECT_EQ(r.errors, "");
		expect_board_unchanged();
	}
}

// The version, then the holder and the licence as the file LICENSE names
// them.
TEST_P(Arguments, VersionIsTheKitsVersion)
{
	test::Run r = run({"--version"});
	EXPECT_EQ(r.status, 0);
	const std::string copyright = "Copyright (c) 2026 The yrt authors";
	EXPECT_EQ(r.output, std::string(GetParam().name) + " (yrt) " YRT_VERSION "\n" + copyright +
	                        "\nThis is free software under the MIT License; there is NO WARRANTY.\n");
	EXPECT_EQ(r.errors, "");
	expect_board_unchanged();

	std::ifstream licence(YRT_SOURCE_DIR "/LICENSE");
	std::string line;
	std::vector<std::string> lines;
	while (std::getline(licence, line))
		lines.push_back(line);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.front(), "MIT License");
	EXPECT_NE(std::find(lines.begin(), lines.end(), copyright), lines.end());
}

// Help or a version that can't be written on standard output is lost: the
// run fails and says so on standard error.
TEST_P(Arguments, HelpOrVersionThatCantBeWrittenFails)
{
	if (!fs::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full here";
	test::ProgramSet programs = test::programs_under_test();
	// The runner starts the program with its standard output on /dev/full.
	programs.runner = "sh -c 'exec " + programs.runner + " \"$0\" \"$@\" >/dev/full'";
	const std::string line_end = test::windows_programs() ? "\r\n" : "\n";
	const std::pair<std::string_view, std::string_view> answers[] = {
	    {"--help", "help"}, {"-h", "help"}, {"--version", "version"}};
	for (const auto& [option, what] : answers) {
		SCOPED_TRACE(option);
		test::Run r = test::run_program(programs, GetParam().name, dir(), first_of_month, {option});
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, std::string(GetParam().name) + ": can't write the " + std::string(what) +
		                        " on standard output" + line_end);
		expect_board_unchanged();
	}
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

// A line the program can't take, and the fault its usage error names. An
// option of one program is unknown to the others; `owner` is that program,
// and `owner_fault` what it says.
struct UsageCase {
	std::vector<std::string_view> line;
	std::string_view fault;
	std::string_view owner = {};
	std::string owner_fault = {};
};

std::string month_needed(std::string_view word)
{
	return "option '" + std::string(word) + "' needs the month being closed, written YYYY-MM (as 2026-12)";
}

std::string together(std::string_view word)
{
	return "option '" + std::string(word) +
	       "' can't be given with another of --keep-month and --last-winner; run them one at a time";
}

TEST_P(Arguments, AnythingElseIsAUsageError)
{
	const std::vector<UsageCase> cases = {
	    {{"--bogus"}, "unknown option '--bogus'"},
	    {{"-x"}, "unknown option '-x'"},
	    {{"--HELP"}, "unknown option '--HELP'"},
	    {{"--help=yes"}, "unknown option '--help=yes'"},
	    {{"-hv"}, "unknown option '-hv'"},
	    {{"--help", "--bogus"}, "unknown option '--bogus'"},
	    {{"--bogus", "--frob"}, "unknown option '--bogus'"},
	    {{"stray"}, "unexpected argument 'stray'"},
	    {{"-"}, "unexpected argument '-'"},
	    {{""}, "unexpected argument ''"},
	    {{"USERS.DAT"}, "unexpected argument 'USERS.DAT'"},
	    {{"--version", "extra"}, "unexpected argument 'extra'"},
	    // After "--" every word is an argument, and the programs take none.
	    {{"--", "--help"}, "unexpected argument '--help'"},
	    {{"--", "--"}, "unexpected argument '--'"},
	    {{"--", "stray"}, "unexpected argument 'stray'"},
	    {{"--mark-done"}, "unknown option '--mark-done'", "yrtfirst", "option '--mark-done' needs --catch-up"},
	    {{"--catch-up", "--catch-up"}, "unknown option '--catch-up'", "yrtfirst",
	     "option '--catch-up' is given twice"},
	    {{"--catch-up", "stray"}, "unknown option '--catch-up'", "yrtfirst", "unexpected argument 'stray'"},
	    {{"--catch-up", "--", "--mark-done"}, "unknown option '--catch-up'", "yrtfirst",
	     "unexpected argument '--mark-done'"},
	    {{"--preview", "--preview"}, "unknown option '--preview'", "yrtcheck",
	     "option '--preview' is given twice"},
	    {{"--json", "-C"}, "unknown option '--json'", "yrtcheck", "option '-C' needs a directory"},
	    {{"--directory"}, "unknown option '--directory'", "yrtcheck", "option '--directory' needs a directory"},
	    {{"-Cbull", "-C", "bull"}, "unknown option '-Cbull'", "yrtcheck", "option '-C' is given twice"},
	    {{"-C", "bull", "--directory=bull"}, "unknown option '-C'", "yrtcheck",
	     "option '--directory=bull' is given twice"},
	    {{"--directoryx"}, "unknown option '--directoryx'", "yrtcheck", "unknown option '--directoryx'"},
	    {{"-C", "bull", "stray"}, "unknown option '-C'", "yrtcheck", "unexpected argument 'stray'"},
	    // yrtmonth's month: four digits, "-", a month 01 to 12; one task a run.
	    {{"--keep-month"}, "unknown option '--keep-month'", "yrtmonth", month_needed("--keep-month")},
	    {{"--keep-month="}, "unknown option '--keep-month='", "yrtmonth", month_needed("--keep-month=")},
	    {{"--keep-month=2026-13"}, "unknown option '--keep-month=2026-13'", "yrtmonth",
	     month_needed("--keep-month=2026-13")},
	    {{"--keep-month=2026-00"}, "unknown option '--keep-month=2026-00'", "yrtmonth",
	     month_needed("--keep-month=2026-00")},
	    {{"--keep-month=26-12"}, "unknown option '--keep-month=26-12'", "yrtmonth",
	     month_needed("--keep-month=26-12")},
	    {{"--keep-month=2026-1"}, "unknown option '--keep-month=2026-1'", "yrtmonth",
	     month_needed("--keep-month=2026-1")},
	    {{"--keep-month", "2026/12"}, "unknown option '--keep-month'", "yrtmonth", month_needed("--keep-month")},
	    {{"--keep-month=2026-12x"}, "unknown option '--keep-month=2026-12x'", "yrtmonth",
	     month_needed("--keep-month=2026-12x")},
	    {{"--keep-month", "2026-12", "--keep-month=2026-11"}, "unknown option '--keep-month'", "yrtmonth",
	     "option '--keep-month=2026-11' is given twice"},
	    {{"--last-winner", "--last-winner"}, "unknown option '--last-winner'", "yrtmonth",
	     "option '--last-winner' is given twice"},
	    {{"--keep-month=2026-12", "--last-winner"}, "unknown option '--keep-month=2026-12'", "yrtmonth",
	     together("--last-winner")},
	    {{"--last-winner", "--keep-month", "2026-12"}, "unknown option '--last-winner'", "yrtmonth",
	     together("--keep-month")},
	    {{"--last-winner", "stray"}, "unknown option '--last-winner'", "yrtmonth", "unexpected argument 'stray'"},
	    {{"--keep-monthly=2026-12"}, "unknown option '--keep-monthly=2026-12'", "yrtmonth",
	     "unknown option '--keep-monthly=2026-12'"}};
	for (const UsageCase& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.line));
		test::Run r = run(c.line);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, usage_error(c.owner == GetParam().name ? c.owner_fault : c.fault));
		expect_board_unchanged();
	}
}

// "--" ends the options: alone, the program runs as it does without it, on
// the same board.
TEST_P(Arguments, DoubleDashEndsTheOptions)
{
	test::Run plain = run({});
	std::map<std::string, Bytes> after = files();
	EXPECT_TRUE(!(after == board()) || !plain.output.empty()) << "the run without arguments did nothing";
	restore_board();
	test::Run dashed = run({"--"});
	EXPECT_EQ(dashed.status, plain.status);
	EXPECT_EQ(dashed.output, plain.output);
	EXPECT_EQ(dashed.errors, plain.errors);
	EXPECT_TRUE(files() == after) << "the board differs from the run without arguments";
	// Help before it still answers.
	restore_board();
	test::Run help = run({"--help", "--"});
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.output.rfind(GetParam().usage, 0), 0u) << help.output;
	expect_board_unchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Arguments,
    ::testing::Values(
        ProgramCase{"yrtall", "usage: yrtall [--help | --version]\n", "all-time bulletin yrt_all.asc"},
        ProgramCase{"yrtmonth", "usage: yrtmonth [--keep-month=YYYY-MM | --last-winner | --help | --version]\n",
                    "monthly bulletin"},
        ProgramCase{"yrtroll", "usage: yrtroll [--help | --version]\n", "Closes the month"},
        ProgramCase{"yrtback", "usage: yrtback [--help | --version]\n",
                    "The way back from yrtroll: moves every user's stored total into the month\n"
                    "counter and empties the stored total, so that the next yrtroll puts it all\n"
                    "back."},
        ProgramCase{"yrtfirst", "usage: yrtfirst [--catch-up [--mark-done] | --help | --version]\n",
                    "The script is ./yrt_1st, or ./yrt_1st.sh when there is none, run by\n"
                    "/bin/sh; on Windows, yrt_1st.bat or yrt_1st.cmd"},
        ProgramCase{"yrtcheck", "usage: yrtcheck [-C DIR] [--json] [--preview] [--help | --version]\n",
                    "  -C DIR, --directory=DIR\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt
