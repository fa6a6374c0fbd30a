// SPDX-License-Identifier: MIT
// yrtcheck's promise, as a property of a table of boards: for each board
// and each program of the kit, what the report says the program does (it
// runs, or it stops with this message), in the text report and in the JSON
// report, is what the program then does, run on its own copy of the board.
// Each row is a mistake a sysop makes; a new warning of the report gets a
// row.

#include "close_journal.h"
#include "cp437.h"
#include "fault_seam.h"
#include "files.h"
#include "standings.h"
#include "support.h"
#include "user_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;
using Json = nlohmann::json;
using namespace std::string_literals;

// yrtfirst's next run is on the 1st of a month: every run of the table is
// on one, so that it does what it does on the 1st.
constexpr std::string_view first_of_month = "2027-01-01 06:00:00";

// The account the board belongs to, where the tests run as root.
constexpr std::uint32_t board_account = 65534;

constexpr std::array<std::string_view, 5> programs = {"yrtall", "yrtmonth", "yrtroll", "yrtback",
                                                      "yrtfirst"};

const std::array<std::string, 8> clean_lines = {
    "USERS", "bull/month.asc", "Top Ten Posters of the Month", "Sam Spade, the Champ",
    "Our board, since 1994", "All-Time Top Ten Posters", "12,31,2030", "days left until the big party!",
};

// The settings with line `number` (1 to 8) replaced, CR LF after each line.
std::string settings_with(int number = 0, std::string_view text = {})
{
	std::string out;
	for (std::size_t i = 0; i < clean_lines.size(); ++i)
		out += (static_cast<int>(i) + 1 == number ? std::string(text) : clean_lines[i]) + "\r\n";
	return out;
}

std::vector<RecordFields> clean_users()
{
	return {
	    {.name = "SYSOP", .stored_total = rolled_total("503"), .month_counter = 12},
	    {.name = "Sam Spade", .stored_total = rolled_total("480"), .month_counter = 40},
	    {.name = "Bob", .stored_total = rolled_total("9"), .month_counter = 3},
	    {.name = "Ann", .stored_total = {}, .month_counter = 7},
	};
}

// More records than one span of the month close, each with posts this
// month, so that a close stopped in the second span has stored totals
// before the span it journaled.
Bytes two_spans()
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < records_per_span + 44; ++i)
		users.push_back({.name = "U" + std::to_string(i), .stored_total = rolled_total("7"), .month_counter = 3});
	return test::user_file_of(users);
}

// The notes on the tables that come with two_spans() where its spans hold
// more users than a bulletin's table (the programs' span size, not the small
// one of a test build): the monthly table takes every user and overflows,
// and so does the all-time one once a close has rolled a span over into its
// reach (`rolled`).
std::vector<std::string> with_full_tables(std::vector<std::string> ids, bool rolled)
{
	if (records_per_span + 44 > monthly_max_entries) {
		if (rolled)
			ids.push_back("all-time-table-overflows");
		ids.push_back("monthly-table-overflows");
	}
	return ids;
}

// A write of yrtroll in the second span of two_spans(): three make the
// journal, two close each record, one journals the second span.
std::string stop_in_second_span()
{
	return "write," + std::to_string(3 + 2 * records_per_span + 1 + 5) + ",end";
}

// The board's files, by name.
struct Board {
	fs::path dir;

	fs::path at(std::string_view name) const { return dir / name; }
	void write(std::string_view name, std::string_view text) const { test::write_file(at(name), text); }
	void write(std::string_view name, std::span<const unsigned char> bytes) const
	{
		test::write_file(at(name), bytes);
	}
	void settings(std::string_view text) const { write("yrt_post.cfg", text); }
	void give_away(std::string_view name) const
	{
		ASSERT_EQ(::chown(at(name).c_str(), board_account, board_account), 0) << name;
	}
	// The journal's name for the user file USERS, as the programs find it.
	fs::path journal() const
	{
		std::string user_file = at("USERS").string();
		FileHandle file = open_shared_read(user_file.c_str());
		FileIdentity identity;
		EXPECT_TRUE(file_identity(file, identity));
		return journal_path(journal_folder(user_file.c_str()), identity);
	}
	void stop_a_close(std::string_view plan) const
	{
		ASSERT_EQ(test::run_with_fault("yrtroll", dir, plan).status, fault_end_status);
		ASSERT_TRUE(fs::exists(fs::symlink_status(journal())));
	}
};

// The clean board: every program runs, and yrtfirst's script exits 0.
void clean_board(const Board& board)
{
	fs::create_directory(board.dir);
	fs::permissions(board.dir, fs::perms(0755));
	board.settings(settings_with());
	std::vector<RecordFields> users = clean_users();
	board.write("USERS", test::user_file_of(users));
	fs::create_directory(board.at("bull"));
	fs::permissions(board.at("bull"), fs::perms(0755));
	board.write("yrt_1st", "exit 0\n");
	board.write("yrt_refresh", "exit 0\n");
}

// Program and the message it stops with; yrtfirst, which prints none,
// with "". A program not named runs as configured.
using Stops = std::map<std::string, std::string>;

// What a row's board does: the programs that stop, and the ids of the
// report's warnings, then of its notes.
struct Outcome {
	Stops stops;
	std::vector<std::string> findings;
};

struct PromiseCase {
	std::string what;
	std::function<void(const Board&)> arrange;   // on the clean board
	Outcome outcome;
	// A board about a run as root: run as root (outcome) and as the board's
	// account (as_board_account) too.
	bool both_accounts = false;
	Outcome as_board_account;
	// A command that every program of the row is started under, as a
	// schedule with that limit would start it ("sh -c 'ulimit ...'").
	std::string under;
};

const std::string under_a_file_size_limit = "sh -c 'ulimit -f 1 && exec \"$0\" \"$@\"'";

const std::string settings_failure = " Can't open file yrt_post.cfg\n";
const std::string users_failure = "Can't open USERS ";
const std::string users_unwritable = "Can't write USERS ";
const std::string users_unreadable = " Can't read USERS";

Stops all_four(const std::string& message)
{
	return {{"yrtall", message}, {"yrtmonth", message}, {"yrtroll", message}, {"yrtback", message}};
}

Stops half_closed(const std::string& close_message)
{
	return {{"yrtall", users_unreadable}, {"yrtmonth", users_unreadable}, {"yrtroll", close_message},
	        {"yrtback", close_message}};
}

// `stops` with the programs of `first` stopping at those first.
Stops with(Stops stops, const Stops& first)
{
	for (const auto& [program, message] : first)
		stops[program] = message;
	return stops;
}

const std::vector<PromiseCase>& promise_cases()
{
	static const std::vector<PromiseCase> cases = {
	    {"the clean board", [](const Board&) {}, {}},
	    {"no settings file", [](const Board& b) { fs::remove(b.at("yrt_post.cfg")); },
	     {all_four(settings_failure), {}}},
	    {"a settings file that is a directory",
	     [](const Board& b) {
		     fs::remove(b.at("yrt_post.cfg"));
		     fs::create_directory(b.at("yrt_post.cfg"));
	     },
	     {all_four(settings_failure), {}}},
	    {"no user file", [](const Board& b) { fs::remove(b.at("USERS")); }, {all_four(users_failure), {}}},
	    {"a user file that is a directory",
	     [](const Board& b) {
		     fs::remove(b.at("USERS"));
		     fs::create_directory(b.at("USERS"));
	     },
	     {all_four(users_failure), {}}},
	    {"no bulletin directory", [](const Board& b) { b.settings(settings_with(2, "gone/month.asc")); },
	     {{{"yrtall", " Can't open gone/yrt_all.asc"}, {"yrtmonth", " Can't open gone/month.asc"}}, {}}},
	    {"an empty line 2", [](const Board& b) { b.settings(settings_with(2, "")); },
	     {{{"yrtmonth", " Can't open "}}, {}}},
	    {"line 2 names a directory", [](const Board& b) { b.settings(settings_with(2, "bull/")); },
	     {{{"yrtmonth", " Can't open bull/"}}, {}}},
	    {"line 2 names the user file", [](const Board& b) { b.settings(settings_with(2, "USERS")); },
	     {{{"yrtmonth", " Can't open USERS"}}, {"bulletin-is-user-file"}}},
	    {"the bulletin comes before the user file",
	     [](const Board& b) {
		     b.settings(settings_with(2, "gone/month.asc"));
		     fs::remove(b.at("USERS"));
	     },
	     {{{"yrtall", " Can't open gone/yrt_all.asc"}, {"yrtmonth", " Can't open gone/month.asc"},
	       {"yrtroll", users_failure}, {"yrtback", users_failure}},
	      {}}},
	    {"a FIFO in place of the monthly bulletin",
	     [](const Board& b) { ASSERT_EQ(::mkfifo(b.at("bull/month.asc").c_str(), 0644), 0); },
	     {{{"yrtmonth", " Can't open bull/month.asc"}}, {}}},

	    // The month close's journal.
	    {"a journal left by a stopped close",
	     [](const Board& b) {
		     b.write("USERS", two_spans());
		     b.stop_a_close(stop_in_second_span());
	     },
	     {{{"yrtall", users_unreadable}, {"yrtmonth", users_unreadable}},
	      with_full_tables({"interrupted-close"}, true)}},
	    {"a journal after a backup was put back in place",
	     [](const Board& b) {
		     Bytes backup = two_spans();
		     b.write("USERS", backup);
		     b.stop_a_close(stop_in_second_span());
		     b.write("USERS", backup);
	     },
	     {half_closed(users_failure), with_full_tables({"journal-not-this-file"}, false)}},
	    {"a damaged journal", [](const Board& b) { test::write_file(b.journal(), "YRTJNL03 torn short"); },
	     {half_closed(users_failure), {"journal-damaged"}}},
	    {"a file planted at the journal's name",
	     [](const Board& b) { test::write_file(b.journal(), "not a journal"); },
	     {half_closed(users_failure), {"journal-not-a-journal"}}},
	    {"a link at the journal's name",
	     [](const Board& b) {
		     b.write("target", "kept");
		     fs::create_symlink(b.at("target"), b.journal());
	     },
	     {half_closed(users_failure), {"journal-not-a-file"}}},
	    {"a journal of release 1.1",
	     [](const Board& b) { b.write("USERS" + std::string(legacy_journal_suffix), "YRTCLOSE"); },
	     {half_closed(users_failure), {"journal-of-release-1.1"}}},
	    {"a journal of another user file",
	     [](const Board& b) {
		     Board other{b.at("other")};
		     clean_board(other);
		     other.stop_a_close("write,5,end");
		     fs::rename(other.journal(), b.journal());
		     fs::remove_all(other.dir);
	     },
	     {half_closed(users_failure), {"journal-of-another-file"}}},

	    // The settings.
	    {"a UTF-8 byte-order mark before line 1",
	     [](const Board& b) { b.settings("\xEF\xBB\xBF" + settings_with()); },
	     {all_four("Can't open \xEF\xBB\xBFUSERS "), {"settings-byte-order-mark"}}},
	    {"a header saved as UTF-8",
	     [](const Board& b) { b.settings(settings_with(3, "Top Posters \xE2\x80\x93 December")); },
	     {{}, {"settings-utf8-text"}}},
	    {"box characters that are valid UTF-8 too",
	     [](const Board& b) { b.settings(settings_with(6, "\xC9\xBA\xC8\xBC All-Time \xC8\xBC")); }, {}},
	    {"line 1 with a blank at its end", [](const Board& b) { b.settings(settings_with(1, "USERS ")); },
	     {all_four("Can't open USERS  "), {"user-file-name-differs"}}},
	    {"line 1 in small letters", [](const Board& b) { b.settings(settings_with(1, "users")); },
	     {all_four("Can't open users "), {"user-file-name-differs"}}},
	    {"line 1 a DOS path", [](const Board& b) { b.settings(settings_with(1, "C:\\BBS\\USERS")); },
	     {all_four("Can't open C:\\BBS\\USERS "), {"settings-dos-path"}}},
	    {"line 2 with a blank at its end", [](const Board& b) { b.settings(settings_with(2, "bull/month.asc ")); },
	     {{}, {"settings-bulletin-trailing-blanks"}}},
	    {"a NUL in line 2", [](const Board& b) { b.settings(settings_with(2, "bull/month.asc\0.old"s)); },
	     {{}, {"settings-bulletin-nul", "settings-control-characters"}}},
	    {"the settings file's name in capitals",
	     [](const Board& b) { fs::rename(b.at("yrt_post.cfg"), b.at("YRT_POST.CFG")); },
	     {all_four(settings_failure), {"settings-file-name-differs"}}},
	    {"settings saved as UTF-16",
	     [](const Board& b) {
		     std::string text = "\xFF\xFE";
		     for (char c : settings_with())
			     text += std::string(1, c) + '\0';
		     b.settings(text);
	     },
	     {{{"yrtall", " Can't open "s + "\0b\0u\0l\0l\0/"s + "yrt_all.asc"},
	       {"yrtmonth", " Can't open "s + "\0b\0u\0l\0l\0/\0m\0o\0n\0t\0h\0.\0a\0s\0c\0\r\0"s},
	       {"yrtroll", "Can't open \xFF\xFEU\0S\0E\0R\0S\0\r\0 "s},
	       {"yrtback", "Can't open \xFF\xFEU\0S\0E\0R\0S\0\r\0 "s}},
	      {"settings-utf16"}}},
	    {"month and day the other way round",
	     [](const Board& b) { b.settings(settings_with(7, "13,01,1997")); }, {{}, {"date-month-out-of-range"}}},
	    {"a total too wide for the monthly screen",
	     [](const Board& b) {
		     std::vector<RecordFields> users = {{.name = "A", .month_counter = 65535},
		                                        {.name = "B", .month_counter = 65535}};
		     b.write("USERS", test::user_file_of(users));
	     },
	     {{}, {"screen-total-capped"}}},

	    {"both bulletins in one file", [](const Board& b) { b.settings(settings_with(2, "bull/yrt_all.asc")); },
	     {{}, {"bulletins-same-file"}}},
	    {"a day of no month", [](const Board& b) { b.settings(settings_with(7, "12,32,2030")); },
	     {{}, {"date-day-out-of-range"}}},
	    {"a date without commas", [](const Board& b) { b.settings(settings_with(7, "12/31/2030")); },
	     {{}, {"date-no-comma"}}},
	    {"a date not on the calendar", [](const Board& b) { b.settings(settings_with(7, "02,30,2030")); },
	     {{}, {"date-not-on-calendar"}}},
	    // A year taken as written: its day counter is as long as it says.
	    {"a year of two digits", [](const Board& b) { b.settings(settings_with(7, "12,31,30")); },
	     {{}, {"date-year-short", "day-counter-too-long"}}},
	    {"a day of one digit", [](const Board& b) { b.settings(settings_with(7, "12,1,2030")); },
	     {{}, {"date-fields-shifted"}}},
	    {"a day counter wider than its field", [](const Board& b) { b.settings(settings_with(7, "12,31,9999")); },
	     {{}, {"day-counter-too-long"}}},
	    {"an empty settings file", [](const Board& b) { b.settings(""); },
	     {{{"yrtall", "Can't open  "}, {"yrtmonth", " Can't open "}, {"yrtroll", "Can't open  "},
	       {"yrtback", "Can't open  "}},
	      {"settings-file-empty", "date-no-comma"}}},
	    {"a line longer than its field", [](const Board& b) { b.settings(settings_with(6, std::string(70, 'A'))); },
	     {{}, {"settings-line-cut"}}},
	    {"fewer than eight lines",
	     [](const Board& b) { b.settings("USERS\r\nbull/month.asc\r\nHeader\r\nSam\r\nCredits\r\n"); },
	     {{}, {"settings-lines-missing", "date-no-comma"}}},
	    {"a user file of no records", [](const Board& b) { b.write("USERS", ""); },
	     {{}, {"user-file-no-records"}}},
	    {"a partial record at the end of the user file",
	     [](const Board& b) {
		     Bytes users = test::user_file_of(clean_users());
		     users.resize(users.size() + 100, 0);
		     b.write("USERS", users);
	     },
	     {{}, {"user-file-partial-record"}}},
	    // Another board's layout: every program runs, and the close writes
	    // into the wrong bytes, which the warning is about.
	    {"a user file of 1024-byte records",
	     [](const Board& b) {
		     Bytes users;
		     for (const RecordFields& fields : clean_users()) {
			     UserRecord record = test::make_record(fields);
			     users.insert(users.end(), record.bytes.begin(), record.bytes.end());
			     users.insert(users.end(), 8, 0);
		     }
		     b.write("USERS", users);
	     },
	     {{}, {"user-file-partial-record", "user-file-other-layout"}}},
	    {"a journal beside no user file",
	     [](const Board& b) {
		     b.stop_a_close("write,5,end");
		     // The user file put back as a new file: the journal is of none.
		     b.write("USERS.NEW", test::user_file_of(clean_users()));
		     fs::rename(b.at("USERS.NEW"), b.at("USERS"));
	     },
	     {{}, {"journal-beside-no-user-file"}}},

	    // yrtfirst and its script.
	    {"no first-of-month script", [](const Board& b) { fs::remove(b.at("yrt_1st")); },
	     {{{"yrtfirst", ""}}, {"first-of-month-script-missing"}}},
	    // yrtfirst runs it: what the shell then makes of each CR is the
	    // warning's (this one it takes for a blank).
	    {"a script with CR LF line ends", [](const Board& b) { b.write("yrt_1st", "exit 0\r\n"); },
	     {{}, {"first-of-month-script-crlf"}}},
	    // yrtfirst runs it with /bin/sh all the same: what /bin/sh makes of
	    // the rest is the warning's (this one it runs).
	    {"a script whose first line asks for bash", [](const Board& b) { b.write("yrt_1st", "#!/bin/bash\nexit 0\n"); },
	     {{}, {"first-of-month-script-interpreter"}}},
	    {"the catch-up record of this month",
	     [](const Board& b) { b.write("yrt_1st.done", "2027-01 done\n"); }, {}},
	    {"the catch-up record of last month",
	     [](const Board& b) { b.write("yrt_1st.done", "2026-12 done\n"); }, {}},
	    {"an unfinished month in the catch-up record",
	     [](const Board& b) { b.write("yrt_1st.done", "2026-12 started\n"); },
	     {{{"yrtfirst", ""}}, {"catch-up-unfinished"}}},
	    {"a damaged catch-up record", [](const Board& b) { b.write("yrt_1st.done", "2026-13 done\n"); },
	     {{{"yrtfirst", ""}}, {"catch-up-record-damaged"}}},
	    {"a catch-up record that is a folder", [](const Board& b) { fs::create_directory(b.at("yrt_1st.done")); },
	     {{{"yrtfirst", ""}}, {"catch-up-record-unreadable"}}},

	    // A run as root, and the board's account on the same board: root's
	    // board folder takes no new file from that account.
	    {"the user file is the board account's", [](const Board& b) { b.give_away("USERS"); },
	     {all_four(users_failure), {"root-refusal"}}, true,
	     {{{"yrtall", " Can't open bull/yrt_all.asc"}, {"yrtmonth", " Can't open bull/month.asc"},
	       {"yrtroll", users_unwritable}, {"yrtback", users_unwritable}, {"yrtfirst", ""}},
	      {"journal-folder-not-writable", "catch-up-record-folder-not-writable"}}},
	    {"a board folder of root's, the user file and bulletins the board account's",
	     [](const Board& b) {
		     b.give_away("USERS");
		     b.give_away("bull");
		     b.write("yrt_1st.done", "2026-12 done\n");
	     },
	     {with(all_four(users_failure),
	           {{"yrtall", " Can't open bull/yrt_all.asc"}, {"yrtmonth", " Can't open bull/month.asc"}}),
	      {"root-refusal", "root-refusal", "root-refusal"}},
	     true,
	     {{{"yrtroll", users_unwritable}, {"yrtback", users_unwritable}, {"yrtfirst", ""}},
	      {"journal-folder-not-writable", "catch-up-record-folder-not-writable"}}},
	    {"the script is the board account's", [](const Board& b) { b.give_away("yrt_1st"); },
	     {{{"yrtfirst", ""}}, {"root-refusal"}}, true,
	     {{{"yrtall", " Can't open bull/yrt_all.asc"}, {"yrtmonth", " Can't open bull/month.asc"},
	       {"yrtroll", users_failure}, {"yrtback", users_failure}, {"yrtfirst", ""}},
	      {"catch-up-record-folder-not-writable"}}},
	    // The shipped schedules run yrtfirst --catch-up, which writes its
	    // record in the board's folder before it runs the script: a folder
	    // of root's stops it there, although the user file's own folder
	    // takes the close's journal.
	    {"a board folder of root's, the user file in a folder of the board account's",
	     [](const Board& b) {
		     fs::create_directory(b.at("data"));
		     fs::rename(b.at("USERS"), b.at("data/USERS"));
		     b.settings(settings_with(1, "data/USERS"));
		     b.give_away("data");
		     b.give_away("data/USERS");
		     b.give_away("bull");
	     },
	     {with(all_four("Can't open data/USERS "),
	           {{"yrtall", " Can't open bull/yrt_all.asc"}, {"yrtmonth", " Can't open bull/month.asc"}}),
	      {"root-refusal", "root-refusal", "root-refusal", "root-refusal"}},
	     true,
	     {{{"yrtfirst", ""}}, {"catch-up-record-folder-not-writable"}}},
	    {"the catch-up record is the board account's",
	     [](const Board& b) {
		     b.write("yrt_1st.done", "2026-12 done\n");
		     b.give_away("yrt_1st.done");
	     },
	     {{{"yrtfirst", ""}}, {"root-refusal"}}, true,
	     {{{"yrtall", " Can't open bull/yrt_all.asc"}, {"yrtmonth", " Can't open bull/month.asc"},
	       {"yrtroll", users_failure}, {"yrtback", users_failure}, {"yrtfirst", ""}},
	      {"catch-up-record-folder-not-writable"}}},

	    // A file-size limit below a bulletin's size: both bulletin programs
	    // refuse to write, and the month close can't make its journal.
	    {"a file-size limit below a bulletin's size", [](const Board&) {},
	     {{{"yrtall", " Can't write bull/yrt_all.asc"}, {"yrtmonth", " Can't write bull/month.asc"},
	       {"yrtroll", users_unwritable}, {"yrtback", users_unwritable}},
	      {"file-size-limit"}},
	     false, {}, under_a_file_size_limit},
	    // A journal left behind is written in place, and the user file's
	    // records past the limit too: the close under it stops.
	    {"a file-size limit and a journal left by a stopped close",
	     [](const Board& b) {
		     b.write("USERS", two_spans());
		     b.stop_a_close(stop_in_second_span());
	     },
	     {{{"yrtall", " Can't write bull/yrt_all.asc"}, {"yrtmonth", " Can't write bull/month.asc"},
	       {"yrtroll", users_unwritable}, {"yrtback", users_unwritable}},
	      with_full_tables({"interrupted-close", "file-size-limit"}, true)},
	     false, {}, under_a_file_size_limit},
	};
	return cases;
}

std::string decoded(std::string_view text)
{
	std::string out;
	append_cp437_unescaped(out, bytes_of(text));
	return out;
}

std::vector<std::string> finding_ids(const Json& json)
{
	std::vector<std::string> ids;
	for (const char* kind : {"warnings", "notes"})
		for (const Json& finding : json.at(kind))
			ids.push_back(finding.at("id"));
	return ids;
}

enum class Account { root_or_self, board };

class YrtcheckPromise : public test::ScratchDir {
protected:
	// A fresh copy of the row's board, named after what runs on it.
	Board board_for(const PromiseCase& c, std::string_view name)
	{
		Board board{path(name)};
		fs::remove_all(board.dir);
		clean_board(board);
		c.arrange(board);
		return board;
	}

	static std::optional<test::Run> run(Account account, std::string_view program, const Board& board,
	                                    std::initializer_list<std::string_view> arguments = {},
	                                    std::string_view under = {})
	{
		if (account == Account::board)
			return test::run_unprivileged(program, board.dir, first_of_month, arguments);
		if (!under.empty()) {
			test::ProgramSet programs = test::programs_under_test();
			programs.runner = std::string(under) + (programs.runner.empty() ? "" : " " + programs.runner);
			return test::run_program(programs, program, board.dir, first_of_month, arguments);
		}
		return test::run_program(program, board.dir, first_of_month, arguments);
	}

	// yrtfirst's next run, as every schedule the kit ships starts it.
	static std::optional<test::Run> run_yrtfirst(Account account, const Board& board, std::string_view under)
	{
		return run(account, "yrtfirst", board, {"--catch-up"}, under);
	}

	void check_row(const PromiseCase& c, Account account, const Outcome& outcome);
};

void YrtcheckPromise::check_row(const PromiseCase& c, Account account, const Outcome& outcome)
{
	const Stops& stops = outcome.stops;
	Board checked = board_for(c, "yrtcheck");
	std::optional<test::Run> text = run(account, "yrtcheck", checked, {}, c.under);
	if (!text) {
		ADD_FAILURE() << "the board's account can't run the programs here";
		return;
	}
	std::optional<test::Run> json_run = run(account, "yrtcheck", checked, {"--json"}, c.under);
	ASSERT_TRUE(json_run);
	Json json = Json::parse(json_run->output, nullptr, false);
	ASSERT_FALSE(json.is_discarded()) << json_run->output;
	EXPECT_EQ(finding_ids(json), outcome.findings) << text->output;

	bool board_program_stops = false;
	for (std::size_t i = 0; i < programs.size(); ++i) {
		std::string program(programs[i]);
		SCOPED_TRACE(program);
		bool yrtfirst = program == "yrtfirst";
		auto expected = stops.find(program);
		const Json& predicted = json.at("programs")[i];
		ASSERT_EQ(predicted.at("program"), program);

		// The row says what happens, and the report says it in both forms.
		bool stops_here = expected != stops.end();
		EXPECT_EQ(predicted.at("stops"), stops_here) << text->output;
		if (stops_here) {
			board_program_stops = board_program_stops || !yrtfirst;
			EXPECT_EQ(predicted.at("message"), decoded(expected->second));
			std::string line = yrtfirst ? "\n  yrtfirst stops ("
			                            : "\n  " + program + " stops with " +
			                                  quoted_message(bytes_of(expected->second)) + "\n";
			EXPECT_NE(text->output.find(line), std::string::npos) << text->output;
		} else {
			EXPECT_TRUE(predicted.at("message").is_null());
			EXPECT_NE(text->output.find("\n  " + program + " runs as configured" + (yrtfirst ? "; " : "\n")),
			          std::string::npos)
			    << text->output;
		}

		// And the program, on its own copy of the board, does it.
		Board own = board_for(c, program);
		std::optional<test::Run> real =
		    yrtfirst ? run_yrtfirst(account, own, c.under) : run(account, program, own, {}, c.under);
		ASSERT_TRUE(real);
		if (!stops_here) {
			EXPECT_EQ(real->status, 0) << real->errors;
			EXPECT_EQ(real->output, "");
		} else if (yrtfirst) {
			EXPECT_NE(real->status, 0);
			// "(exit status 1)" where yrtfirst gives up itself.
			if (text->output.find("\n  yrtfirst stops (exit status 1)") != std::string::npos) {
				EXPECT_EQ(real->status, 1) << real->errors;
			}
			EXPECT_EQ(real->output, "");
		} else {
			EXPECT_EQ(real->status, 1) << real->errors;
			EXPECT_EQ(real->output, expected->second);
		}
	}
	// On a board without a record of --catch-up, yrtfirst's next run is the
	// first --catch-up of the 1st, which runs the script.
	if (!stops.contains("yrtfirst") && !fs::exists(checked.at("yrt_1st.done")) &&
	    json.at("first_of_month").at("crlf_line_ends") == false &&
	    json.at("first_of_month").at("other_interpreter").is_null()) {
		EXPECT_NE(text->output.find("\n  yrtfirst runs as configured; its next --catch-up run runs \"yrt_1st\" "
		                            "for 2027-01\n"),
		          std::string::npos)
		    << text->output;
	}
	// yrtfirst is no part of yrtcheck's exit status.
	EXPECT_EQ(text->status, board_program_stops ? 1 : 0);
	EXPECT_EQ(json.at("exit_status"), text->status);
}

TEST_F(YrtcheckPromise, WhatTheReportSaysEachProgramDoesItDoes)
{
	YRT_NEEDS_FAULT_SEAM();
	if (test::windows_programs())
		GTEST_SKIP() << "the boards of the table are POSIX boards: FIFOs, links, owners and /bin/sh";
	bool root = ::geteuid() == 0;
	// The board's account must reach the copies of the boards.
	fs::permissions(dir(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
	// It runs the programs only where it may reach them too: a build in a
	// folder that only root may enter has the rows as root alone.
	bool board_runs = root && test::run_unprivileged("yrtcheck", dir(), {}, {"--version"}).has_value();
	if (root && !board_runs)
		std::printf("the board's account can't run the programs here: the rows as root alone\n");
	for (const PromiseCase& c : promise_cases()) {
		SCOPED_TRACE(c.what);
		if (c.both_accounts && !root)
			continue;   // only root can give a file to the board's account
		check_row(c, Account::root_or_self, c.outcome);
		if (c.both_accounts && board_runs) {
			SCOPED_TRACE("as the board's account");
			check_row(c, Account::board, c.as_board_account);
		}
	}
}

// The report keeps the true total and says that the screen shows the
// capped one, and its preview is the very screen the program writes.
TEST_F(YrtcheckPromise, APreviewOfACappedTotalIsTheScreenWritten)
{
	Board board{path("board")};
	clean_board(board);
	std::vector<RecordFields> users = {{.name = "A", .stored_total = rolled_total("9999999"), .month_counter = 65535},
	                                   {.name = "B", .stored_total = rolled_total("65535"), .month_counter = 65535}};
	board.write("USERS", test::user_file_of(users));
	test::Run r = test::run_program("yrtcheck", board.dir, first_of_month, {"--preview"});
	Json json = Json::parse(test::run_program("yrtcheck", board.dir, first_of_month, {"--json", "--preview"}).output);
	EXPECT_EQ(json.at("standings").at("yrtmonth").at("total"), 131070);
	EXPECT_EQ(json.at("standings").at("yrtmonth").at("screen_total"), 99999);
	EXPECT_NE(r.output.find("\n  note: yrtmonth's Total Msgs. 131070 has more digits than its screen's field: "
	                        "the screen shows 99999\n"),
	          std::string::npos)
	    << r.output;
	ASSERT_EQ(test::run_program("yrtmonth", board.dir, first_of_month).status, 0);
	ASSERT_EQ(test::run_program("yrtall", board.dir, first_of_month).status, 0);
	for (const auto& [program, file] : {std::pair{"yrtmonth", "bull/month.asc"}, std::pair{"yrtall", "bull/yrt_all.asc"}}) {
		SCOPED_TRACE(program);
		Bytes written = test::read_file(board.at(file));
		std::string converted;
		append_cp437_unescaped(converted, written);
		EXPECT_EQ(json.at("screens").at(program), converted);
	}
	std::string month_screen = test::text_of(test::read_file(board.at("bull/month.asc")));
	EXPECT_NE(month_screen.find("99999"), std::string::npos);
	EXPECT_EQ(month_screen.find("131070"), std::string::npos);
}

} // namespace
} // namespace yrt
