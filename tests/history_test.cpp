// SPDX-License-Identifier: MIT
// The history of the closed months and the archive of their screens: the
// month as the command line gives it, the archive's name, the history's
// lines as written and as read back, and the text a name gives line 4.

#include "history.h"

#include "support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace yrt {
namespace {

using test::bytes_of;

// Checks the functions of history.h on bytes in memory, with no board and no program run. Most
// tests walk a table, with SCOPED_TRACE naming the row that failed. The months are made by
// parse_month, whose own test comes first, and handed on to the archive's name and the history's
// lines. The lines for December and January below are shared by the tests that read a history
// back, and December's is the very text the writing test expects, so writing and reading are held
// to one format. This wrapper lets those tests compare bytes as text.
std::string text_of(std::span<const unsigned char> bytes)
{
	return test::text_of(bytes);
}

struct MonthCase {
	const char* text;
	bool valid;
};

TEST(ParseMonth, FourDigitsADashAndAMonthOfTheYear)
{
	// Most refused rows differ from a good month in one respect. "+026-12" has the right length
	// and would pass a parser that takes a sign, "2026-00" and "2026-13" lie just outside the
	// months of a year, and a space at either end isn't trimmed. "0999-09" shows that a leading
	// zero of the year is accepted and kept.
	const MonthCase cases[] = {
	    {"2026-12", true}, {"2027-01", true}, {"0999-09", true},  {"2026-13", false},
	    {"2026-00", false}, {"2026-1", false}, {"26-12", false},  {"2026/12", false},
	    {"2026-12 ", false}, {" 2026-12", false}, {"2026-1x", false}, {"+026-12", false},
	    {"", false},        {"202612", false}, {"2026-012", false},
	};
	for (const MonthCase& c : cases) {
		SCOPED_TRACE(c.text);
		std::optional<MonthText> month = parse_month(c.text);
		EXPECT_EQ(month.has_value(), c.valid);
		// An empty optional must not be read, so the text is compared just for the months that
		// were accepted.
		if (month) {
			EXPECT_EQ(month->text(), c.text);
		}
	}
}

struct ArchiveCase {
	const char* line2;
	const char* archive;
};

TEST(ArchivePath, TheMonthGoesBeforeTheExtensionOfTheLastPart)
{
	const ArchiveCase cases[] = {
	    {"bull/month.asc", "bull/month-2026-12.asc"},
	    {"MONTH.ASC", "MONTH-2026-12.ASC"},
	    {"C:\\BBS\\BULL\\MONTH.ASC", "C:\\BBS\\BULL\\MONTH-2026-12.ASC"},
	    {"bull/month", "bull/month-2026-12"},
	    {"bull.d/month", "bull.d/month-2026-12"},             // a dot of a folder is no extension
	    {"bull/.month", "bull/.month-2026-12"},                // nor one that opens the name
	    {"bull/month.top.asc", "bull/month.top-2026-12.asc"},  // the last dot starts it
	    {"", ""},
	    // A line 2 of the longest value the kit keeps still fits.
	    {"bull/aaaaaaaaaaaaaaaaaaaaaaaaaaa.asc", "bull/aaaaaaaaaaaaaaaaaaaaaaaaaaa-2026-12.asc"},
	};
	// Taken without a check because the literal is a valid month; parse_month's own test covers
	// it.
	MonthText month = *parse_month("2026-12");
	for (const ArchiveCase& c : cases) {
		SCOPED_TRACE(c.line2);
		EXPECT_EQ(archive_path(bytes_of(c.line2), month).text(), c.archive);
	}
}

// Each entry is a count, then a name, in any order, as the sort puts them in rank. The total is
// set by hand afterwards and isn't checked against the entries, so a caller must give a sum that
// fits, as 42 + 315 + 0 = 357 below.
Standings standings_of(std::initializer_list<std::pair<const char*, const char*>> entries, std::uint32_t total)
{
	Standings standings;
	for (const auto& [count, name] : entries)
		standings_add(standings, bytes_of(count), bytes_of(name));
	standings_sort(standings);
	standings.total = total;
	return standings;
}

TEST(HistoryLine, TheMonthTheTotalAndTenPlacesBetweenTabs)
{
	// Tamsin Grey with 315 goes ahead of Orla Fenwick with 42 though added later, and Mina Oduya
	// with 0 gets no place. The eight places left are an empty name and a 0, so the number of
	// columns doesn't depend on how many posted.
	MonthText month = *parse_month("2026-12");
	EXPECT_EQ(history_line(month, standings_of({{"42", "Orla Fenwick"}, {"315", "Tamsin Grey"},
	                                            {"0", "Mina Oduya"}},
	                                           357)),
	          "2026-12\t357\tTamsin Grey\t315\tOrla Fenwick\t42\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\n");
	// Control bytes of a name would split its field or its line; CP437
	// letters stay as they are.
	EXPECT_EQ(history_line(month, standings_of({{"9", "Zo\xEB\tTab\nLine\x7F"}}, 9)),
	          "2026-12\t9\tZo\xEB?Tab?Line?\t9\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\n");
	// A month in which nobody posted has no names at all.
	EXPECT_EQ(history_line(month, standings_of({{"0", "Mina Oduya"}}, 0)),
	          "2026-12\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\n");
	std::string header = history_header();
	EXPECT_TRUE(header.starts_with("month\ttotal\tname 1\tcount 1\tname 2\t")) << header;
	EXPECT_TRUE(header.ends_with("\tname 10\tcount 10\n")) << header;
}

const std::string header = history_header();
// The same bytes that history_line is expected to write in the test above; a change of the format
// must change both.
const std::string december =
    "2026-12\t357\tTamsin Grey\t315\tOrla Fenwick\t42\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\n";
const std::string january = "2027-01\t5\tIdris\t5\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\t\t0\n";

TEST(History, AMonthIsKeptWhenAWholeLineHasIt)
{
	// The month sought has to stand on a line that ends in a newline. The torn "2027-01" line does
	// start with January's month, yet January counts as not kept, so it can still be written.
	MonthText dec = *parse_month("2026-12");
	MonthText jan = *parse_month("2027-01");
	EXPECT_TRUE(history_has_month(bytes_of(header + december + january), dec));
	EXPECT_TRUE(history_has_month(bytes_of(header + december + january), jan));
	EXPECT_FALSE(history_has_month(bytes_of(header + december), jan));
	EXPECT_FALSE(history_has_month(bytes_of(""), dec));
	// A line cut short by a stopped run is no month of the history.
	EXPECT_FALSE(history_has_month(bytes_of(header + december + "2027-01\t5\tId"), jan));
	// Keeps everything up to the last newline and drops the rest; with no newline at all, nothing
	// is left.
	EXPECT_EQ(text_of(whole_lines(bytes_of(header + december + "2027-01\t5\tId"))), header + december);
	EXPECT_EQ(text_of(whole_lines(bytes_of("2027-01\t5"))), "");
}

// The defaults serve the rows that expect no month or a damaged line, where the month, name and
// count aren't looked at.
struct LastMonthCase {
	const char* name;
	std::string history;
	LastMonthFound found;
	const char* month = "";
	const char* top_name = "";
	std::uint32_t top_count = 0;
};

TEST(History, TheLastWholeMonthGivesTheWinner)
{
	// A torn tail falls back to the whole line before it, and an empty line at the end is passed
	// over, but a whole last line that isn't a month is damaged and doesn't fall back. The "no
	// posts" row has two places instead of ten and is still read, so the reader doesn't ask for
	// all of them. The header by itself means no month, not damage.
	const LastMonthCase cases[] = {
	    {"two months", header + december + january, LastMonthFound::found, "2027-01", "Idris", 5},
	    {"a torn line after", header + december + "2027-01\t5\tId", LastMonthFound::found, "2026-12",
	     "Tamsin Grey", 315},
	    {"no posts", header + "2027-02\t0\t\t0\t\t0\n", LastMonthFound::found, "2027-02", "", 0},
	    {"no header", december, LastMonthFound::found, "2026-12", "Tamsin Grey", 315},
	    {"an empty line after", header + december + "\n", LastMonthFound::found, "2026-12", "Tamsin Grey", 315},
	    {"the header alone", header, LastMonthFound::none},
	    {"nothing", "", LastMonthFound::none},
	    {"no month", header + "Dec 2026\t357\tTamsin Grey\t315\n", LastMonthFound::damaged},
	    {"no count", header + "2026-12\t357\tTamsin Grey\n", LastMonthFound::damaged},
	    {"a count that is no number", header + "2026-12\t357\tTamsin Grey\tmany\n", LastMonthFound::damaged},
	    {"a total that is no number", header + "2026-12\t-3\tTamsin Grey\t315\n", LastMonthFound::damaged},
	};
	for (const LastMonthCase& c : cases) {
		SCOPED_TRACE(c.name);
		KeptMonth kept;
		EXPECT_EQ(last_kept_month(bytes_of(c.history), kept), c.found);
		// What kept holds is checked only after a month was found; for the other results this test
		// asks nothing of it.
		if (c.found != LastMonthFound::found)
			continue;
		EXPECT_EQ(kept.month.text(), c.month);
		EXPECT_EQ(kept.top_name.text(), c.top_name);
		EXPECT_EQ(kept.top_count, c.top_count);
	}
}

TEST(WinnerText, TwentyBytesWithControlBytesAsQuestionMarks)
{
	// Each control byte becomes one question mark, so the length stays the same: the tab, 0x01,
	// 0x1B and 0x7F turn into four of them, while "[5m" and the CP437 letter 0xEB stay. A name of
	// exactly 20 bytes is kept whole, and the 30-byte one loses its last 10.
	const std::pair<const char*, const char*> cases[] = {
	    {"Tamsin Grey", "Tamsin Grey"},
	    {"Idris Calloway-Pennington-Rhys", "Idris Calloway-Penni"},
	    {"Zo\xEB\tTab\x01\x1B[5m\x7F", "Zo\xEB?Tab??[5m?"},
	    {"12345678901234567890", "12345678901234567890"},
	    {"", ""},
	};
	for (const auto& [name, text] : cases) {
		SCOPED_TRACE(name);
		EXPECT_EQ(winner_text(bytes_of(name)).text(), text);
	}
}

} // namespace
} // namespace yrt
