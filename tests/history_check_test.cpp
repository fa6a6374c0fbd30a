// SPDX-License-Identifier: MIT
// yrtcheck's section of the month history: a board that keeps no history
// gets none; one that does is told its last month, the #1 that yrtmonth
// --last-winner writes from it, and where the month now running goes, in the
// text report and in the JSON report alike.

#include "support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::RecordFields;
using test::rolled_total;

constexpr std::string_view today = "2026-12-23 12:00:00";

// Written out by hand with 22 columns: the month, the total, and ten pairs of name and count.
const std::string header =
    "month\ttotal\tname 1\tcount 1\tname 2\tcount 2\tname 3\tcount 3\tname 4\tcount 4\tname 5\tcount 5"
    "\tname 6\tcount 6\tname 7\tcount 7\tname 8\tcount 8\tname 9\tcount 9\tname 10\tcount 10\n";

// Builds a history line in which one user made all the posts, so the count serves as the month's
// total as well. With "2026-11", "Orla Fenwick" and "9" it gives 2026-11, 9, Orla Fenwick, 9
// between tabs, then nine places without a name.
std::string month_line(std::string_view month, std::string_view name, std::string_view count)
{
	std::string line = std::string(month) + "\t" + std::string(count) + "\t" + std::string(name) + "\t" +
	                   std::string(count);
	// An unused place is an empty name and a 0. Places 2 to 10 must all be there for the line to
	// have the header's 22 columns.
	for (int place = 2; place <= 10; ++place)
		line += "\t\t0";
	return line + "\n";
}

// A history of nullopt leaves the file out, which differs from a file that holds the header alone:
// the first expects no section at all, the second a section saying that no month is kept yet.
struct HistoryCase {
	const char* name;
	std::optional<std::string> history;   // none: the board keeps no history
	std::string section;                  // the report's section, empty for none
	Json json;
};

const std::string next_line =
    "  the close of 2026-12 keeps its screen in \"bull/month-2026-12.asc\" and its line in \"yrt_history.tsv\"\n";

Json history_json(std::string_view state, Json last_month, Json top_name, Json top_count, Json line4)
{
	return {{"file", "yrt_history.tsv"},  {"state", state},         {"last_month", last_month},
	        {"top_name", top_name},       {"top_count", top_count}, {"line4", line4},
	        {"next_month", "2026-12"},    {"next_archive", "bull/month-2026-12.asc"},
	        {"line4_blocked", nullptr}};
}

void make_board(const fs::path& dir)
{
	fs::create_directory(dir / "bull");
	test::write_file(dir / "yrt_post.cfg", "USERS.DAT\r\nbull/month.asc\r\nTop\r\nWren\r\nCredit\r\nAll\r\n"
	                                       "01,01,2027\r\ndays\r\n");
	const std::vector<RecordFields> users = {
	    {.name = "Orla Fenwick", .stored_total = rolled_total("40"), .month_counter = 3}};
	test::write_file(dir / "USERS.DAT", test::user_file_of(users));
}

using UnreadableHistory = test::ScratchDir;

// The alias above gives the unreadable case a suite name of its own, while this class adds the
// table's row as the parameter.
class HistoryCheck : public test::ScratchDir, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryCheck, TellsTheLastMonthAndWhereTheNextGoes)
{
	const HistoryCase& c = GetParam();
	make_board(dir());
	// Without a value the file isn't created at all, which is how a board without a history looks.
	if (c.history)
		test::write_file(path("yrt_history.tsv"), *c.history);

	test::Run text = test::run_program("yrtcheck", dir(), today);
	// The newline in front makes the heading match at the start of a line only, and at + 1 below
	// steps over it.
	const std::size_t at = text.output.find("\nMonth history");
	if (c.section.empty()) {
		EXPECT_EQ(at, std::string::npos) << text.output;
	} else {
		// This must stop the test: npos + 1 wraps to 0, and the comparison below would then look
		// at the start of the report.
		ASSERT_NE(at, std::string::npos) << text.output;
		// Compares as many bytes as the expected section has, so whatever the report prints after
		// it doesn't matter.
		EXPECT_EQ(text.output.substr(at + 1, c.section.size()), c.section) << text.output;
	}
	test::Run json = test::run_program("yrtcheck", dir(), today, {"--json"});
	// With exceptions turned off, text that isn't JSON comes back as a discarded value, and the
	// assertion below can then show the output.
	Json report = Json::parse(json.output, nullptr, false);
	ASSERT_FALSE(report.is_discarded()) << json.output;
	EXPECT_EQ(report.at("history"), c.json) << report.at("history").dump();
}

// A default-made Json is null. It must be defined before the table below, as must header and
// next_line, because objects of one source file are initialised in the order they stand.
const Json null;

const HistoryCase history_cases[] = {
    {"none", std::nullopt, "",
     {{"file", "yrt_history.tsv"}, {"state", "absent"}, {"last_month", null}, {"top_name", null},
      {"top_count", null}, {"line4", null}, {"next_month", null}, {"next_archive", null},
      {"line4_blocked", null}}},
    {"kept", header + month_line("2026-10", "Orla Fenwick", "9") + month_line("2026-11", "Idris Calloway-Pennington-Rhys", "64"),
     "Month history \"yrt_history.tsv\"\n"
     "  last month kept: 2026-11, #1 \"Idris Calloway-Pennington-Rhys\" with 64: yrtmonth --last-winner "
     "writes \"Idris Calloway-Penni\" into line 4\n" + next_line,
     history_json("kept", "2026-11", "Idris Calloway-Pennington-Rhys", 64, "Idris Calloway-Penni")},
    {"no_posts", header + month_line("2026-11", "", "0"),
     "Month history \"yrt_history.tsv\"\n"
     "  last month kept: 2026-11, in which nobody posted: yrtmonth --last-winner leaves line 4 as it is\n" +
         next_line,
     history_json("kept", "2026-11", "", 0, null)},
    {"empty", header,
     "Month history \"yrt_history.tsv\"\n"
     "  no month kept yet: yrtmonth --last-winner exits 1 until yrtmonth --keep-month keeps one\n" + next_line,
     history_json("empty", null, null, null, null)},
    {"damaged", header + "November\tOrla\n",
     "Month history \"yrt_history.tsv\"\n"
     "  warning: \"yrt_history.tsv\": its last line is not a month as yrtmonth --keep-month writes it: "
     "yrtmonth --last-winner exits 1 and leaves line 4 as it is\n" + next_line,
     history_json("damaged", null, null, null, null)},
};

INSTANTIATE_TEST_SUITE_P(Table, HistoryCheck, ::testing::ValuesIn(history_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A history that is there but can't be read is no board without one: the
// next --keep-month and --last-winner fail on it.
TEST_F(UnreadableHistory, IsWarned)
{
	make_board(dir());
	// A folder at the history's name can't be read as a file even by root, whom permission bits
	// wouldn't stop.
	fs::create_directory(path("yrt_history.tsv"));
	test::Run r = test::run_program("yrtcheck", dir(), today);
	EXPECT_NE(r.output.find("\nMonth history \"yrt_history.tsv\"\n  warning: \"yrt_history.tsv\" can't be read: "
	                        "yrtmonth --keep-month and --last-winner exit 1 and change nothing\n"),
	          std::string::npos)
	    << r.output;
	Json report = Json::parse(test::run_program("yrtcheck", dir(), today, {"--json"}).output, nullptr, false);
	ASSERT_FALSE(report.is_discarded());
	EXPECT_EQ(report.at("history").at("state"), "unreadable");
}

struct BlockedCase {
	const char* name;
	void (*arrange)(const fs::path& dir);
	const char* warning;
	const char* fix;   // a command that follows the fix, run in the board's directory; none when empty
};

const BlockedCase blocked_cases[] = {
    {"link", test::settings_through_a_link,
     "yrt_post.cfg is a symbolic link, and a new file would replace the link, not the file it leads to; put "
     "the file itself at the name yrt_post.cfg",
     "rm yrt_post.cfg && mv board.cfg yrt_post.cfg"},
    {"more_links", test::settings_with_a_hard_link,
     "yrt_post.cfg has more than one name (a hard link), and a new file would part this name from the "
     "others; give the settings file a name of its own (cp yrt_post.cfg yrt_post.tmp && mv yrt_post.tmp "
     "yrt_post.cfg)",
     "cp yrt_post.cfg yrt_post.tmp && mv yrt_post.tmp yrt_post.cfg"},
    {"too_few_lines", test::settings_of_three_lines,
     "yrt_post.cfg has fewer than 4 lines; write lines 1 to 8 as yrt_post.cfg(5) shows them", ""},
};

class LineFourBlocked : public test::ScratchDir, public ::testing::WithParamInterface<BlockedCase> {};

// A board that keeps a history is told when yrtmonth --last-winner would
// leave line 4 as it is, and the fix, followed as printed, ends the warning.
TEST_P(LineFourBlocked, IsWarnedWithItsFix)
{
	const BlockedCase& c = GetParam();
	if (test::windows_programs())
		GTEST_SKIP() << "the links of this case are POSIX ones";
	make_board(dir());
	test::write_file(path("yrt_history.tsv"), header + month_line("2026-11", "Orla Fenwick", "9"));
	// Has to come after make_board, since it reshapes the settings file written there.
	c.arrange(dir());
	test::Run r = test::run_program("yrtcheck", dir(), today);
	const std::string warning = "  warning: yrtmonth --last-winner leaves settings line 4 as it is and says so: " +
	                            std::string(c.warning) + "\n";
	EXPECT_NE(r.output.find(warning), std::string::npos) << r.output;
	Json report = Json::parse(test::run_program("yrtcheck", dir(), today, {"--json"}).output, nullptr, false);
	ASSERT_FALSE(report.is_discarded());
	// Test names may hold letters, digits and underscores, so the row's name is turned into the
	// report's spelling with hyphens here.
	EXPECT_EQ(report.at("history").at("line4_blocked"), std::string(c.name) == "more_links"      ? "more-links"
	                                                    : std::string(c.name) == "too_few_lines" ? "too-few-lines"
	                                                                                             : "link");
	// Three lines of settings have no command that mends them, so that case ends with the warning.
	if (std::string_view(c.fix).empty())
		return;
	// The && makes a failed cd or a failed step of the fix show in the exit status.
	ASSERT_EQ(std::system(("cd '" + dir().string() + "' && " + c.fix).c_str()), 0);
	r = test::run_program("yrtcheck", dir(), today);
	EXPECT_EQ(r.output.find("history-line4"), std::string::npos);
	EXPECT_EQ(r.output.find("leaves settings line 4"), std::string::npos) << r.output;
	test::Run written = test::run_program("yrtmonth", dir(), today, {"--last-winner"});
	EXPECT_EQ(written.errors, "");
	EXPECT_NE(test::text_of(test::read_file(path("yrt_post.cfg"))).find("\r\nOrla Fenwick\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, LineFourBlocked, ::testing::ValuesIn(blocked_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt
