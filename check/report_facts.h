// SPDX-License-Identifier: MIT
#pragma once
// What yrtcheck found, as plain values: the report's sections fill them, and
// the text report and the JSON report are both written from them alone.
// Texts of the board (settings lines, paths, names, messages, screens) are
// kept as the board's own bytes, CP437; the report's own words are UTF-8.
// A finding of the report is a value here that its printers word.

#include "close_journal.h"
#include "date_check.h"
#include "files.h"
#include "settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// Whether a program of the kit would run as configured, or the failure
// message it would print (the board's bytes, CP437, exactly as printed).
struct ProgramOutcome {
	std::string_view program;
	bool stops = false;
	std::string message;
};

inline constexpr std::size_t kit_programs = 5;

// Why a file can't be opened for reading: nothing is at its place, a
// directory, a file that this user may not read, or one that a run as root
// refuses.
enum class Unreadable { missing, directory, not_permitted, refused_as_root };

struct SettingsLineFacts {
	std::string_view purpose;               // "user file", ...
	std::vector<std::string_view> programs; // the programs that take the line
	bool present = false;
	std::string raw;           // the line without its line end, as far as it is kept
	std::size_t length = 0;    // the length of the whole line, which may pass raw
	std::size_t maximum = 0;   // what the programs keep of it
	std::string value;         // what they keep; for line 7 the text the date is read from
	bool control_characters = false;   // in value
};

// A path of the settings written as on DOS: here it names a file of that
// very name in the board's directory.
struct DosPathFacts {
	int line = 0;               // 1, the user file, or 2, the bulletin path
	std::string path;
	std::string all_time_file;  // of line 2: the file yrtall writes from it
	std::string posix;          // the path as it would be written here
	// posix names what is really there, relative to the board's directory:
	// line 1 an existing file, line 2 a file in an existing directory.
	bool found = false;
};

// A line of the settings that holds UTF-8 text where the programs take
// CP437: the first such character, its bytes as they stand.
struct Utf8TextFacts {
	int line = 0;
	std::string bytes;
};

struct SettingsFacts {
	bool readable = false;
	Unreadable why_not = Unreadable::missing;   // when it can't be read
	std::size_t lines_present = 0;
	bool more_lines = false;
	std::size_t lines_ending_in_lf = 0;   // LF alone, not CR LF
	bool last_line_unended = false;
	std::array<SettingsLineFacts, settings_line_count> lines{};
	std::vector<DosPathFacts> dos_paths;
	bool byte_order_mark = false;         // line 1 starts with EF BB BF
	std::vector<Utf8TextFacts> utf8_text;
	// The file is UTF-16 text, as iconv names its form ("UTF-16" with a
	// byte-order mark, "UTF-16LE", "UTF-16BE"); empty when it is not.
	std::string_view utf16;
	// Blanks and tabs at the end of line 2, which the monthly bulletin's
	// name keeps.
	std::size_t bulletin_trailing_blanks = 0;
	// Of a settings file that isn't there: a file in the board's directory
	// whose name differs from it only in case (a board copied from DOS).
	std::string near_name;
};

struct DateFacts {
	bool known = false;
	DateLineReading reading;
	std::vector<ReferenceDate> meant;   // of a line without a comma, the days it may mean
	bool in_words = false;              // meant is the day of a line that names its month
	std::string counts_to;     // "2030-12-31", the day the counter counts to
	std::string today;
	std::string day_counter;   // as today's screens show it
	// How many characters of the day counter the text of line 8 covers.
	std::size_t counter_over = 0;
	// The line that means the day when month and day were written the
	// other way round (month 13 and more, day 12 or less); empty otherwise.
	std::string swapped_line;
	std::string swapped_date;   // "1997-01-13", the day that line means
};

struct BulletinFacts {
	bool known = false;
	std::string path;          // the file the program really writes
	// The path as the program forms it, where it holds a NUL byte: the
	// system takes the name to end there, so `path` is its text up to it.
	std::string formed;
	bool writable = false;
	WriteAccess access = WriteAccess::create;
	std::string directory;     // its directory, when that doesn't exist
	bool is_user_file = false; // the program refuses to write over the user file
	bool special = false;      // a FIFO, a device or a socket: no file the program writes
};

struct UserFileFacts {
	bool known = false;
	std::string path;
	bool readable = false;
	bool writable = false;
	Unreadable why_not = Unreadable::missing;   // when it can't be read
	std::int64_t size = -1;
	std::uint64_t records = 0;
	std::uint64_t excluded = 0;
	std::uint64_t rolled_over = 0;
	std::uint64_t emptied = 0;
	std::uint64_t untouched = 0;
	std::uint64_t counters_above_zero = 0;
	std::uint64_t month_messages = 0;   // of the users who are not excluded
	bool read_failed = false;           // the walk ended on a read error
	std::uint64_t partial_record_bytes = 0;   // after the last whole record
	// How many users who are not excluded reach each bulletin's starting and
	// raised thresholds (yrtall's, then yrtmonth's), so that the report can
	// say how many qualify when a table keeps only the highest.
	std::array<std::uint64_t, 2> at_threshold{};
	std::array<std::uint64_t, 2> at_raised{};
	// Of a user file that isn't there: a file in its folder whose name differs
	// only in case or in blanks at the end, as a path to write on line 1.
	std::string near_name;
};

// How the user file's records compare with the board's records of 1016
// bytes: how many of those looked at show each sign of another layout.
struct RecordLayoutFacts {
	std::uint64_t looked_at = 0;
	std::uint64_t odd = 0;               // records with any of the signs below
	std::uint64_t name_not_text = 0;     // no name text at offset 1
	std::uint64_t name_empty = 0;
	std::uint64_t total_elsewhere = 0;   // a stored total a close wrote, at another offset
	std::uint64_t total_in_place = 0;    // one at offset 215
	std::uint64_t status_not_flags = 0;  // a letter in the status byte
	bool other_layout = false;
};

// A place of a bulletin's top ten, as the screen shows it.
struct PlaceFacts {
	std::size_t place = 0;
	std::string name;
	std::int32_t count = 0;
};

struct StandingsFacts {
	bool known = false;
	std::uint64_t qualifying = 0;   // users who reach the threshold
	std::size_t kept = 0;           // entries in the table
	std::uint16_t threshold = 0;
	std::uint32_t total = 0;
	std::uint32_t screen_total = 0;   // as the screen shows it: capped where too wide
	bool rescanned = false;
	std::vector<PlaceFacts> places;
	std::vector<PlaceFacts> top;    // the table's first entries, as the report lists them
};

// The month close's state beside the user file: a journal left by an
// interrupted yrtroll or yrtback, and a close running now.
struct MonthCloseFacts {
	bool known = false;
	std::string journal_path;
	JournalVerdict journal = JournalVerdict::none;   // running: a close holds the user file now
	std::string reason;                  // what the close says after the journal's path, where it refuses
	std::string_view step;               // of an interrupted close: "roll-over" or "roll-back"
	std::uint64_t first_record = 0;      // where its journaled span starts, counted from 1
	std::uint64_t started = 0;           // the close's start, seconds since the epoch (UTC)
	// Journals in the same folder whose content names another file (a
	// user file replaced or removed since), which no run of this one finds.
	std::vector<std::string> other_journals;
	// The folder the close writes its journal in, and whether this user may
	// create a file there.
	std::string journal_folder;
	bool folder_writable = true;
};

// The sections of the report that may find a file a run as root refuses.
enum class RefusalSection { settings, run_as_root, first_of_month_script, catch_up_record };

// A file that a run as root would refuse to open.
struct RootRefusalFacts {
	RefusalSection section = RefusalSection::run_as_root;
	std::string path;
	std::vector<std::string_view> programs;   // the programs that open it
	std::string reason;     // "it is owned by bbs (uid 1000)"
	std::uint32_t owner = 0;
	RootRefusal kind = RootRefusal::owner;
};

struct RootFacts {
	bool running_as_root = false;
	bool checked = false;   // the files the settings name were looked at
	std::vector<RootRefusalFacts> refusals;
};

// yrtfirst's script in the board's directory, and the record that
// yrtfirst --catch-up keeps there.
struct FirstOfMonthFacts {
	bool known = false;
	std::vector<std::string_view> looked_for;   // the names yrtfirst tries, in its order
	std::string_view script;                    // the one it runs; empty when none is there
	bool readable = false;
	std::string_view record = "absent";         // "absent", "valid", "damaged", "unreadable", "refused"
	std::string record_line;                    // a valid record's line, without its line end
	std::string_view next_catch_up;             // what the next --catch-up run does
	std::string month;                          // the month that run is about, "YYYY-MM"
	bool script_crlf = false;                   // the script's lines end in CR LF
	// The folder of the example scripts of the kit that runs this report:
	// PREFIX/share/doc/yrt/examples beside PREFIX/bin, or the source tree's
	// examples/ for a build tree.
	std::string examples_folder;
	// What the script's "#!" line names, where it names another program
	// than /bin/sh, which yrtfirst runs the script with all the same.
	std::string other_interpreter;
	// A record is there: the board has run yrtfirst --catch-up. The report
	// takes the next run to be one of --catch-up whether or not it is.
	bool catch_up_used = false;
	bool record_folder_writable = true;         // yrt_1st.done can be replaced here
	std::string account;                        // this user's name, where it has one
	// Why yrtfirst's next run ends with a failure, empty when it runs:
	// "no-script", "script-unreadable", "script-refused",
	// "record-damaged", "record-unreadable", "record-refused", "unfinished",
	// "future" or "record-unwritable".
	std::string_view stops_because;
};

// What the kit's bulletin refresh, the example script yrt_refresh, would do
// if it ran now in the board's directory, by the rules of that script.
struct RefreshFacts {
	bool known = false;
	std::string_view script;        // "yrt_refresh" ("yrt_refresh.bat" on Windows)
	bool present = false;           // a file of that name is in the board's directory
	std::string examples_folder;    // where the kit keeps the example, when none is here
	std::string month;              // this month, "YYYY-MM"
	bool record = false;            // yrt_1st.done is there
	std::string record_line;        // its first line as the script reads it
	// "rebuild" (both bulletins), "leave-alone" (today, saying nothing) or
	// "fail" (a bulletin program's failure is printed, status 1).
	std::string_view action;
	// Why the day is left alone: "first-of-month", "month-not-closed",
	// "closed-today", "close-unfinished" or "close-running"; why it fails
	// where no program is seen to stop: "lock-held", a process outside the
	// kit holds the user file's lock, which yrtmonth waits a minute for.
	std::string_view reason;
	std::string_view failing;       // of "fail": the program that stops
};

// The history of the closed months that yrtmonth --keep-month keeps, and
// where it keeps the next month.
struct HistoryFacts {
	// "absent" (the board doesn't keep one), "empty" (no month yet), "kept",
	// "damaged" (its last line is no month) or "unreadable"
	std::string_view state = "absent";
	std::string last_month;   // "2026-12"
	std::string top_name;     // that month's #1, empty when nobody posted
	std::uint32_t top_count = 0;
	std::string line4;        // what yrtmonth --last-winner writes into line 4
	std::string next_month;   // the month now running, which the next close keeps
	std::string next_archive; // where its screen goes
	// Why yrtmonth --last-winner would leave line 4 as it is: "link",
	// "more-links", "too-few-lines" or "folder-closed"; empty when it writes.
	std::string_view line4_blocked;
};

// The file-size limit (ulimit -f) of this run, which the programs started
// from the same shell inherit, where a file they write is larger.
struct FileSizeLimitFacts {
	std::uint64_t limit = 0;        // 0: no limit that matters
	bool bulletins = false;         // below a bulletin's size
	// Below the size of the month close's journal or of the user file, both
	// of which the close writes to their ends.
	bool close = false;
	std::uint64_t journal_size = 0;
};

struct ScreenFacts {
	bool written = false;
	std::string bytes;
};

struct ReportFacts {
	std::string directory;          // where the board was checked
	bool directory_named = false;   // with -C: the report names it
	bool preview = false;           // the screens were written too
	SettingsFacts settings;
	DateFacts date;
	std::array<BulletinFacts, 2> bulletins;   // yrtall's, then yrtmonth's
	bool bulletins_same_file = false;
	FileSizeLimitFacts file_size_limit;
	RootFacts root;
	UserFileFacts user_file;
	RecordLayoutFacts record_layout;
	MonthCloseFacts month_close;
	std::array<StandingsFacts, 2> standings;
	FirstOfMonthFacts first_of_month;
	HistoryFacts history;
	RefreshFacts refresh;
	std::array<ScreenFacts, 2> screens;
	std::array<ProgramOutcome, kit_programs> outcomes;
};

} // namespace yrt
