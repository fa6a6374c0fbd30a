// SPDX-License-Identifier: MIT
#include "text_report.h"

#include "cp437.h"
#include "date_check.h"
#include "first_of_month.h"
#include "history.h"
#include "kit.h"
#include "messages.h"
#include "screen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace yrt {

namespace {

// The report as it is written: its text, and each finding as it is told.
struct Printer {
	// Text and findings grow together: add_finding puts the same words into both, and text_report
	// hands this member to its caller once the last section is printed.
	TextReport report;
	// Counts warnings, not notes. It is final only when print_outcomes reads it for the "Result:"
	// line.
	int warnings = 0;
};

// Ends the line but adds no indent, so callers bring their own leading blanks: two for a line of a
// section, four for a place in the standings.
void add_line(Printer& out, std::string_view text)
{
	out.report.text += text;
	out.report.text += '\n';
}

// A section of the report: an empty line, then its heading.
void add_heading(Printer& out, std::string_view text)
{
	// The empty line goes before the heading, not after a section's end, so a section that returns
	// early without printing leaves no stray gap.
	out.report.text += '\n';
	add_line(out, text);
}

// Writes one finding twice: into the text behind an indented "warning:" or "note:", and into the
// findings list without that prefix, so a user of the list gets the bare words and the kind apart.
// The words are copied into a string of their own because callers pass temporaries.
void add_finding(Printer& out, FindingKind kind, std::string_view id, std::string_view text)
{
	out.report.text += kind == FindingKind::warning ? "  warning: " : "  note: ";
	add_line(out, text);
	out.report.findings.push_back({kind, id, std::string(text)});
}

// The one place where the warning count rises. A warning sent straight to add_finding would appear
// in the text but be missing from the total in the "Result:" line.
void add_warning(Printer& out, std::string_view id, std::string_view text)
{
	add_finding(out, FindingKind::warning, id, text);
	++out.warnings;
}

void add_note(Printer& out, std::string_view id, std::string_view text)
{
	add_finding(out, FindingKind::note, id, text);
}

// The report's one way to quote a path, a line of the settings file or a message. The note on
// control characters in print_settings tells the reader how such bytes look in this form, so the
// two have to stay in step.
std::string shown(std::string_view text)
{
	return quoted_message(text);
}

// Gives the number and the words that agree with it: 1 takes `one`, and any other count, 0
// included, takes `many`. The words may carry their verb, as in "1 line ends" and "3 lines end".
std::string plural(std::uint64_t count, std::string_view one, std::string_view many)
{
	return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "yrtall, yrtmonth".
std::string joined(const std::vector<std::string_view>& names)
{
	// The separator goes in front of a name once something has been written, so neither end has a
	// stray comma and an empty list gives an empty string.
	std::string out;
	for (std::string_view name : names)
		out += (out.empty() ? "" : ", ") + std::string(name);
	return out;
}

// A word of a shell command: the text as it stands where the shell takes
// it so, and in single quotes otherwise.
std::string shell_word(std::string_view text)
{
	// A list of the characters that may go unquoted, not of those that may not: whatever is
	// missing from it, such as a blank, "$" or "~", leads to quotes. Empty text isn't plain
	// either, since without quotes the shell would see no word at all; it comes out as ''.
	bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
	                                                     "0123456789._-/+:,=@%") == std::string_view::npos;
	if (plain)
		return std::string(text);
	// Between single quotes the shell takes each character as it stands and has no escape for the
	// quote itself. A quote in the text therefore closes the quoted part, stands escaped outside
	// it and opens a new one: it's becomes 'it'\''s'.
	std::string out = "'";
	for (char c : text)
		out += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return out + "'";
}

// The files a run as root refuses that `section` found; whether there was one.
bool print_refusals(Printer& out, const RootFacts& root, RefusalSection section)
{
	// Refusals of all sections share one list in RootFacts; each section prints its own, and
	// callers use the result to decide whether to print their all-clear line or go on.
	bool any = false;
	for (const RootRefusalFacts& refused : root.refusals) {
		if (refused.section != section)
			continue;
		any = true;
		// Root's own file or folder that others may write is made root's
		// alone; a file of another account is that account's to use.
		std::string fix(root_refusal_end);
		// These two kinds can be cured by a chmod, so its command replaces the general ending. For
		// a writable folder the command names the folder, not the file in it, because the folder's
		// permissions are what the refusal is about.
		if (refused.kind == RootRefusal::writable || refused.kind == RootRefusal::folder_writable) {
			std::string_view target = refused.kind == RootRefusal::writable
			                              ? std::string_view(refused.path)
			                              : directory_of(refused.path);
			fix = "; take group's and others' write permission away: chmod go-w " + shell_word(target);
		}
		// The reason and the ending are joined without a separator, so `fix` has to begin with its
		// own punctuation, as the chmod text does with "; ".
		add_warning(out, "root-refusal", "as root, " + joined(refused.programs) + " would refuse " +
		                                     shown(refused.path) + ": " + refused.reason + fix);
	}
	return any;
}

// ---- The settings file -----------------------------------------------------

void print_cut(Printer& out, int number, const SettingsLineFacts& line)
{
	// `length` is the line's full length, while `raw` holds only as much of it as was kept, so the
	// lost part may be known in full or in part. With a maximum of 40, a length of 50 and 45
	// characters kept, the report quotes characters 41 to 45 and adds that 5 more are lost; with
	// all 50 kept it quotes the last 10.
	std::size_t max = line.maximum;
	// A line of exactly its maximum loses nothing and gets no warning.
	if (line.length <= max)
		return;
	std::size_t kept_raw = line.raw.size();
	// The min keeps the start within the text: substr throws when it begins past the end, which
	// would happen if fewer characters were kept than the maximum. The quoted part is then empty.
	std::string_view lost = std::string_view(line.raw).substr(std::min(max, kept_raw));
	std::string text = "line " + std::to_string(number) + " has " +
	                   plural(line.length, "character", "characters") + ", over its maximum of " +
	                   std::to_string(max) + ": only the first " + std::to_string(max) +
	                   " are used, " + shown(lost);
	if (line.length > kept_raw)
		text += " and " + plural(line.length - kept_raw, "more character", "more characters") +
		        " are lost";
	else
		text += " is lost";
	add_warning(out, "settings-line-cut", text);
}

// Judges the shape of the file, not what the lines say. Oddities that cost the programs nothing
// are notes; lines that are missing, and so read as empty, are a warning.
void print_line_ends(Printer& out, const SettingsFacts& settings)
{
	if (settings.lines_ending_in_lf > 0)
		add_note(out, "settings-lf-line-ends",
		              plural(settings.lines_ending_in_lf, "line ends", "lines end") +
		                  " in LF alone, not CR LF; that is fine, a LF alone ends a line too");
	if (settings.last_line_unended)
		add_note(out, "settings-no-final-line-end", "line " + std::to_string(settings.lines_present) +
		                                                " has no line end; that is fine, nothing of it is lost");
	// The check uses settings_line_count, but the words below say "8" and "eight" outright, so a
	// change of the constant needs a change of these texts too.
	if (settings.lines_present < static_cast<std::size_t>(settings_line_count)) {
		std::size_t first_missing = settings.lines_present + 1;
		std::string missing = first_missing == static_cast<std::size_t>(settings_line_count)
		                          ? "line 8 reads"
		                          : "lines " + std::to_string(first_missing) + " to 8 read";
		std::uint64_t present = settings.lines_present;
		// An empty file has a key of its own, so a user of the findings can tell it from a file
		// that merely stops too soon.
		if (present == 0)
			add_warning(out, "settings-file-empty", "the file is empty: all eight lines read as empty");
		else
			add_warning(out, "settings-lines-missing", "the file has " + plural(present, "line", "lines") +
			                                               ", not 8: " + missing + " as empty");
	}
	if (settings.more_lines)
		add_note(out, "settings-more-lines", "the file goes on after line 8; no program reads further");
}

void print_dos_path(Printer& out, const DosPathFacts& dos)
{
	std::string opened = dos.line == 1 ? "yrtall, yrtmonth, yrtroll and yrtback open a file named " +
	                                         shown(dos.path)
	                                   : "yrtall writes a file named " + shown(dos.all_time_file) +
	                                         " and yrtmonth one named " + shown(dos.path);
	// The path suggested leads to what is there; without one that does, the
	// report says so.
	add_warning(out, "settings-dos-path",
	                 "line " + std::to_string(dos.line) + " " + shown(dos.path) +
	                     " is a DOS path: here \"\\\" and \"C:\" are part of a file name, so " + opened +
	                     " in the board's directory; write the path with \"/\" and no drive letter, e.g. " +
	                     shown(dos.posix) + " from the board's directory" +
	                     (dos.found ? std::string()
	                                : dos.line == 1 ? std::string(" (no such file is there yet)")
	                                                : std::string(" (no such directory is there yet)")));
}

// The encoding found by utf16_form goes straight into the iconv command, so the words that
// function returns have to be names iconv knows: UTF-16 for a file with a byte-order mark,
// UTF-16LE or UTF-16BE for one without.
void print_utf16(Printer& out, const SettingsFacts& settings)
{
	// The converted text goes to a second file because the shell empties the target of ">" before
	// iconv has read it. The "&&" in the command keeps the old file in place when the conversion
	// fails.
	std::string converted = std::string(settings_file_name) + ".new";
	add_warning(out, "settings-utf16",
	                 "the file is saved as UTF-16 text (\"Unicode\"), with a NUL byte after or before "
	                 "every character: the programs read it byte by byte, so no line means what it says; "
	                 "save it as plain text (CP437 or ASCII): iconv -f " +
	                     std::string(settings.utf16) + " -t CP437 " + settings_file_name + " > " + converted +
	                     " && mv " + converted + " " + settings_file_name);
}

// Text saved as UTF-8, where the programs write each byte as a CP437
// character of the screen.
void print_utf8_text(Printer& out, const SettingsFacts& settings)
{
	if (settings.byte_order_mark)
		add_warning(out, "settings-byte-order-mark",
		                 "the file starts with a UTF-8 byte-order mark (EF BB BF): the programs read it "
		                 "as the first characters of line 1, " +
		                     shown(settings.lines[0].raw) +
		                     "; save the file as plain text without it (CP437 or ASCII)");
	// The same bytes are printed twice on purpose: first in the report's quoted form, as callers
	// see them, then as they stand, so that a terminal set to UTF-8 shows the character the sysop
	// typed. There is at most one entry for a line, its first such character.
	for (const Utf8TextFacts& text : settings.utf8_text)
		add_warning(out, "settings-utf8-text",
		                 "line " + std::to_string(text.line) + " holds UTF-8 text, not CP437: callers see " +
		                     shown(text.bytes) + " for \"" + text.bytes +
		                     "\"; write the line in CP437 or in plain ASCII");
}

// Goes from the file as a whole to its details: whether it opens, whether it is text the programs
// can use, then each line, and last what concerns the line ends or single lines. The first two end
// the section when they fail, since nothing after them would mean anything.
void print_settings(Printer& out, const ReportFacts& facts)
{
	const SettingsFacts& settings = facts.settings;
	std::string heading = std::string("Settings file ") + settings_file_name;
	if (!settings.readable) {
		add_heading(out, heading + ": can't be opened, " + settings_why_not(facts));
		// Prints something only when a run as root refused the settings file. The result isn't
		// needed, as the heading has already given the reason.
		print_refusals(out, facts.root, RefusalSection::settings);
		if (!settings.near_name.empty())
			add_warning(out, "settings-file-name-differs",
			                 "there is no " + shown(settings_file_name) + ", but there is " +
			                     shown(settings.near_name) +
			                     ": the programs look for the name in small letters; rename it: mv " +
			                     shell_word(settings.near_name) + " " + settings_file_name);
		return;
	}
	add_heading(out, heading);
	// Text saved as UTF-16 holds a NUL after every character: each line is
	// cut and each date misread, which the one warning says for all.
	if (!settings.utf16.empty()) {
		print_utf16(out, settings);
		return;
	}
	// Line numbers start at 1 and the array at 0, hence the "- 1" below.
	for (int number = 1; number <= settings_line_count; ++number) {
		const SettingsLineFacts& line = settings.lines[static_cast<std::size_t>(number - 1)];
		// Shows the value cut to the line's maximum, which is what the programs take; print_cut
		// then tells what was left out. A line that is there but empty is shown as an empty quoted
		// text, so it can be told from a missing one.
		add_line(out, "  line " + std::to_string(number) + ", " + std::string(line.purpose) + " (" +
		              joined(line.programs) + "): " +
		              (line.present ? shown(line.value) : std::string("missing, read as empty")));
		print_cut(out, number, line);
		// The flag is worked out from the cut value, so a control character past the maximum gives
		// no note.
		if (line.control_characters)
			add_note(out, "settings-control-characters",
			              "line " + std::to_string(number) +
			                  " holds control characters, shown escaped (\\t, \\x1b, ...)");
	}
	print_line_ends(out, settings);
	for (const DosPathFacts& dos : settings.dos_paths)
		print_dos_path(out, dos);
	print_utf8_text(out, settings);
	// Spaces and tabs at the end count as blanks. The name without them is the first
	// size-minus-blanks characters: "BULL.TXT  " has 10 characters and 2 blanks, so the first 8
	// are kept. The count was taken from this same value, so the subtraction can't go below 0.
	if (settings.bulletin_trailing_blanks > 0)
		add_warning(out, "settings-bulletin-trailing-blanks",
		                 "line 2 ends in " + plural(settings.bulletin_trailing_blanks, "blank", "blanks") +
		                     ": yrtmonth writes " + shown(settings.lines[1].value) +
		                     ", blanks and all, a file that the board, showing " +
		                     shown(std::string_view(settings.lines[1].value)
		                               .substr(0, settings.lines[1].value.size() -
		                                              settings.bulletin_trailing_blanks)) +
		                     ", never shows; write line 2 as " +
		                     shown(std::string_view(settings.lines[1].value)
		                               .substr(0, settings.lines[1].value.size() -
		                                              settings.bulletin_trailing_blanks)));
}

// ---- The reference date ----------------------------------------------------

CivilDate civil_of(const ReferenceDate& date)
{
	return {date.year, date.month, date.day};
}

// Where the fields the reader finds differ from those the sysop wrote
// between the commas: "year 997, not 1997".
std::string field_differences(const ReferenceDate& read, const ReferenceDate& written)
{
	// Stays empty when month, day and year agree, which is how print_date_warnings knows that the
	// fields were read as written. Fields that agree are left out, and two or three differences
	// are joined by commas.
	std::string out;
	auto add = [&](std::string_view field, int is, int was) {
		if (is == was)
			return;
		if (!out.empty())
			out += ", ";
		out += std::string(field) + " " + std::to_string(is) + ", not " + std::to_string(was);
	};
	add("month", read.month, written.month);
	add("day", read.day, written.day);
	add("year", read.year, written.year);
	return out;
}

// A date written with slashes, dashes or dots gets the line that means the
// same day; where month and day could stand either way round, both.
std::string line_to_write(const std::vector<ReferenceDate>& meant)
{
	// `meant` must not be empty, or the sentence would name no line. Both callers see to it: a
	// date in words is flagged only when at least one date was found, and the warning about a
	// missing comma tests for it first.
	std::string text = "; the line to write is ";
	for (std::size_t i = 0; i < meant.size(); ++i) {
		if (i > 0)
			text += " or ";
		text += shown(date_line_for(meant[i])) + " for " + iso_date(civil_of(meant[i]));
	}
	return text + " (MM,DD,YYYY)";
}

// The warnings about the date the line gives; whether the date is not the
// day the sysop wrote (the day counter then counts to another day, and its
// length is that date's fault alone).
bool print_date_warnings(Printer& out, const DateFacts& date)
{
	// The first two cases, a month in words and no comma, return at once, because the numbers read
	// there have little to do with what was written and further warnings would only repeat that.
	// After them shifted fields, an impossible date and a short year are checked in turn, so one
	// line can draw more than one warning.
	const DateLineReading& reading = date.reading;
	const ReferenceDate& read = reading.read;
	std::string counts_to = "the counter counts to " + date.counts_to;
	// The programs read digits at fixed places, so a month in words gives
	// a month, a day and a year of its own; the line to write says it all.
	if (date.in_words) {
		add_warning(out, "date-in-words",
		                 "line 7 names the month in words, but the programs read digits at fixed places: "
		                 "month " + std::to_string(read.month) + ", day " + std::to_string(read.day) +
		                     ", year " + std::to_string(read.year) + ", and " + counts_to +
		                     line_to_write(date.meant));
		return true;
	}
	if (!reading.has_comma) {
		add_warning(out, "date-no-comma", "line 7 has no comma: month, day and year read as 0, and " +
		                                      counts_to +
		                                      (date.meant.empty() ? std::string() : line_to_write(date.meant)));
		return true;
	}
	bool bad = false;
	// The fields as written can be compared only when the reader could split the line at its
	// commas.
	if (reading.has_fields) {
		std::string differences = field_differences(read, reading.written);
		if (!differences.empty()) {
			std::string text = "line 7 reads " + differences +
			                   ": month and day take two characters each (MM,DD,YYYY)";
			// date_line_for can come back empty; the warning then stands without a suggestion.
			std::string fixed = date_line_for(reading.written);
			if (!fixed.empty())
				text += "; write " + shown(fixed);
			add_warning(out, "date-fields-shifted", text);
			bad = true;
		}
	}
	// A date can be read just as it was written and still not exist, so this counts as bad even
	// without shifted fields. A short year alone doesn't: the counter then counts to the very date
	// on the line.
	bad = bad || !reading.on_calendar;
	// One warning at most from this chain, the most exact first. A wrong month or day is also off
	// the calendar, so the calendar test comes last and catches what passes the other two, such as
	// February 30 or April 31. "25,12,1997" reads as month 25 and day 12; find_swapped_date turns
	// these round, and the warning offers the line for December 25.
	if (read.month < 1 || read.month > 12)
		add_warning(out, "date-month-out-of-range",
		                 "month " + std::to_string(read.month) + " is not a month: " + counts_to +
		                     (date.swapped_line.empty()
		                          ? std::string()
		                          : "; if " + std::to_string(read.month) + " is the day, write " +
		                                shown(date.swapped_line) + " for " + date.swapped_date +
		                                " (MM,DD,YYYY)"));
	else if (read.day < 1 || read.day > 31)
		add_warning(out, "date-day-out-of-range",
		                 "day " + std::to_string(read.day) + " is not a day of a month: " + counts_to);
	else if (!reading.on_calendar)
		add_warning(out, "date-not-on-calendar",
		                 iso_date(civil_of(read)) + " is not on the calendar: " + counts_to);
	// Stands apart from the chain above, as a short year can come with a good or a bad month and
	// day.
	if (reading.year_digits < 4)
		add_warning(out, "date-year-short", "year " + std::to_string(read.year) +
		                                        " is taken as it stands, no century is added: write all "
		                                        "four digits of the year");
	return bad;
}

void print_date_line(Printer& out, const DateFacts& date, const SettingsFacts& settings)
{
	// `known` is false when the settings weren't read. In UTF-16 text each line is broken up by
	// NULs, which print_settings has already told once for the whole file.
	if (!date.known || !settings.utf16.empty())
		return;
	add_heading(out, "Reference date, line 7");
	const ReferenceDate& read = date.reading.read;
	std::string read_as = "  read as month " + std::to_string(read.month) + ", day " +
	                      std::to_string(read.day) + ", year " + std::to_string(read.year);
	// The date is added only when it is on the calendar; otherwise the day the counter counts to
	// isn't the one just read, and the warnings below explain the difference.
	if (date.reading.on_calendar)
		read_as += ": " + date.counts_to;
	add_line(out, read_as);
	// The result is kept for the last check of this section: a counter made too long by a misread
	// date needs no warning of its own.
	bool bad = print_date_warnings(out, date);
	add_line(out, "  today is " + date.today +
	              "; the day counter on today's screens: " + shown(date.day_counter));
	if (date.counter_over > 0 && !bad)
		add_warning(out, "day-counter-too-long",
		                 "the day counter has " + plural(date.day_counter.size(), "character", "characters") +
		                     ", " + std::to_string(date.counter_over) +
		                     " more than its room on the screens: the text of line 8 covers the last " +
		                     std::to_string(date.counter_over));
}

// ---- The bulletin files and a run as root ----------------------------------

void print_bulletin_files(Printer& out, const ReportFacts& facts)
{
	// The first entry's flag stands for both programs' entries.
	if (!facts.bulletins[0].known)
		return;
	add_heading(out, "Bulletin files, line 2");
	// The entries of facts.bulletins follow the order of bulletin_programs. The warnings below
	// also rely on it: they take entry 0 for yrtall and entry 1 for yrtmonth.
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i) {
		const BulletinFacts& bulletin = facts.bulletins[i];
		add_line(out, "  " + std::string(name_of(bulletin_programs[i].program)) + " writes " +
		              shown(bulletin.path) + ": " + bulletin_why(bulletin));
	}
	// Settings saved as UTF-16 hold NULs everywhere: their one warning
	// says so.
	if (facts.settings.utf16.empty() && !facts.bulletins[1].formed.empty()) {
		// The part before the first NUL is what the system takes as the name, and it is also the
		// line suggested: from "A.TXT", a NUL and "B" it is "A.TXT". Without a NUL, find gives
		// npos and substr keeps the whole line.
		std::string_view line = facts.settings.lines[1].value;
		add_warning(out, "settings-bulletin-nul",
		                 "line 2 holds a NUL byte after " + shown(line.substr(0, line.find('\0'))) +
		                     ": the system takes a file name to end there, so yrtall writes " +
		                     shown(facts.bulletins[0].path) + " and yrtmonth " + shown(facts.bulletins[1].path) +
		                     ", not the files line 2 goes on to name; write line 2 as " +
		                     shown(line.substr(0, line.find('\0'))));
	}
	if (facts.bulletins_same_file)
		add_warning(out, "bulletins-same-file", "yrtall and yrtmonth both write " +
		                                            shown(facts.bulletins[1].path) +
		                                            ": whichever runs later replaces the other's screen");
}

// Told once, after the sections whose programs it stops.
void print_file_size_limit(Printer& out, const FileSizeLimitFacts& limit)
{
	// A limit of 0 means there is nothing to tell.
	if (limit.limit == 0)
		return;
	// Built from up to two clauses, one for the bulletins and one for the month close. At least
	// one of the flags has to be set along with the limit, or the warning would name nothing that
	// is stopped.
	std::string stopped;
	if (limit.bulletins)
		stopped = "yrtall and yrtmonth refuse to write their bulletins of " + std::to_string(screen_size) +
		          " bytes";
	// ", and " is needed only when the clause about the bulletins came before this one.
	if (limit.close)
		stopped += std::string(stopped.empty() ? "" : ", and ") +
		           "yrtroll and yrtback can't write the month close's journal of " +
		           std::to_string(limit.journal_size) + " bytes or the user file to its end";
	add_warning(out, "file-size-limit",
	                 "the file-size limit (ulimit -f) of this shell is " +
	                     plural(limit.limit, "byte", "bytes") + ": started from here, " + stopped +
	                     "; lift it (ulimit -f unlimited) where the kit's programs are started");
}

void print_root_rule(Printer& out, const RootFacts& root)
{
	if (!root.checked)
		return;
	add_heading(out, "Run as root");
	// The all-clear line depends on the result: it is printed only when this section had no
	// refusal. Those of the settings file, the script and the record are told in their own
	// sections.
	if (!print_refusals(out, root, RefusalSection::run_as_root))
		add_line(out, "  every file the programs open passes the checks of a run as root");
}

// ---- The user file and the month close --------------------------------------

void print_user_file_counts(Printer& out, const UserFileFacts& user_file)
{
	// A negative size stands for one that couldn't be found out. It is tested before the cast,
	// which would turn it into a huge unsigned number.
	std::string size = user_file.size < 0
	                       ? std::string("size unknown")
	                       : plural(static_cast<std::uint64_t>(user_file.size), "byte", "bytes");
	std::string records = plural(user_file.records, "whole record", "whole records");
	add_line(out, "  " + size + ": " + records);
	// Ends here because the totals below would cover only the records before the error and could
	// be taken for the whole file's.
	if (user_file.read_failed) {
		add_warning(out, "user-file-read-error",
		                 "a read error after " + records +
		                     ": yrtall, yrtmonth, yrtroll and yrtback stop there with their read messages");
		return;
	}
	// Doesn't end the section: the whole records before the leftover bytes are still counted and
	// shown.
	if (user_file.partial_record_bytes > 0)
		add_warning(out, "user-file-partial-record",
		                 "a partial record of " + plural(user_file.partial_record_bytes, "byte", "bytes") +
		                     " follows the last whole record; no program uses it");
	// With no record each figure below would be 0, so the warning takes their place.
	if (user_file.records == 0) {
		add_warning(out, "user-file-no-records",
		                 "the user file holds no whole record: the bulletins will show nobody");
		return;
	}
	add_line(out, "  excluded users: " + std::to_string(user_file.excluded));
	// The three states tell which program last touched a user's stored total, so a file in which
	// rolled over and emptied records stand side by side shows up here.
	add_line(out, "  stored totals: " + std::to_string(user_file.rolled_over) +
	              " rolled over (yrtroll added a month in), " + std::to_string(user_file.emptied) +
	              " emptied (yrtback took it back out), " + std::to_string(user_file.untouched) +
	              " untouched (neither has written it)");
	add_line(out, "  month counters above 0: " + std::to_string(user_file.counters_above_zero) +
	              "; messages this month: " + std::to_string(user_file.month_messages) +
	              ", excluded users not counted");
}

// The signs of another layout, each with how many records show it.
void print_record_layout(Printer& out, const RecordLayoutFacts& layout)
{
	// Whether the layout is another one was decided before; the counts below only explain that
	// verdict, and none of them brings the warning about by itself.
	if (!layout.other_layout)
		return;
	// Without a number of records looked at, "of the first ..." is left out and the signs follow
	// the colon directly.
	std::string of = layout.looked_at == 0 ? std::string()
	                                       : " of the first " + std::to_string(layout.looked_at) + " records";
	// Here the two words are forms of a verb, so that each sign reads as a sentence about the
	// records: "1 holds ...", "12 hold ...".
	auto count = [](std::uint64_t n, std::string_view one, std::string_view many) {
		return std::to_string(n) + " " + std::string(n == 1 ? one : many);
	};
	// The signs are gathered before any is written, because the word that joins them depends on
	// which one is last.
	std::vector<std::string> signs;
	if (layout.name_not_text > 0)
		signs.push_back(count(layout.name_not_text, "holds", "hold") +
		                " no name at offset 1 (control bytes, or no NUL within 80 bytes)");
	if (layout.name_empty > 0)
		signs.push_back(count(layout.name_empty, "has", "have") + " an empty name");
	if (layout.total_elsewhere > 0)
		signs.push_back(count(layout.total_elsewhere, "holds", "hold") +
		                " a stored total in the form a month close writes, but not at offset 215");
	if (layout.status_not_flags > 0)
		signs.push_back(count(layout.status_not_flags, "holds", "hold") +
		                " a letter in the status byte at offset 435");
	std::string text = "the records don't look like the board's 1016-byte user records:" + of + ", ";
	// Puts nothing before the first sign, " and " before the last and ", " before those between:
	// three signs read "a, b and c", two read "a and b".
	for (std::size_t i = 0; i < signs.size(); ++i)
		text += (i == 0 ? "" : i + 1 == signs.size() ? " and " : ", ") + signs[i];
	text += "; yrtroll and yrtback would write the stored total and the month counter into other "
	        "bytes of these records, and the bulletins rank what they find there: make sure line 1 "
	        "names the board's user file";
	add_warning(out, "user-file-other-layout", text);
}

void print_user_file(Printer& out, const ReportFacts& facts)
{
	const UserFileFacts& user_file = facts.user_file;
	if (!user_file.known)
		return;
	add_heading(out, "User file, line 1: " + shown(user_file.path));
	// Without a readable file there are no records to count, so the section ends after the reason
	// and, where one was found, the name that is really there.
	if (!user_file.readable) {
		add_line(out, "  can't be opened for reading, " + user_file_why_not(user_file));
		if (!user_file.near_name.empty())
			add_warning(out, "user-file-name-differs",
			                 "there is no file " + shown(user_file.path) + ", but there is " +
			                     shown(user_file.near_name) + ": write line 1 as " + shown(user_file.near_name));
		return;
	}
	// No return here: the bulletin programs only read the user file, so its counts still matter
	// when the month can't be closed.
	if (!user_file.writable)
		add_line(out, "  can't be written: yrtroll and yrtback can't close the month");
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
		if (facts.bulletins[i].is_user_file)
			add_warning(out, "bulletin-is-user-file",
			                 std::string(name_of(bulletin_programs[i].program)) +
			                     "'s bulletin is the user file: it refuses to write over it");
	print_user_file_counts(out, user_file);
	print_record_layout(out, facts.record_layout);
}

// A moment as "YYYY-MM-DD HH:MM" in UTC, as the journal keeps a close's
// start.
std::string utc_minute(std::uint64_t since_epoch)
{
	using namespace std::chrono;
	// The number is taken as seconds since the start of 1970 in UTC, the zero of sys_seconds.
	// 90060 gives "1970-01-02 01:01": one whole day of 86400 seconds, then 3660 seconds, an hour
	// and a minute.
	sys_seconds at{seconds(static_cast<std::int64_t>(since_epoch))};
	// Rounds down to midnight, so that what is left over, `at - day`, is less than a day and
	// splits into hours 0 to 23 and minutes.
	sys_days day = floor<days>(at);
	year_month_day date{day};
	hh_mm_ss time{at - day};
	// Always two digits, so 7 becomes "07". From 100 up only the last two digits would remain,
	// which months, days, hours and minutes never reach.
	auto two = [](unsigned value) {
		return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
	};
	// Seconds are dropped, not rounded, so the minute shown is the one in which the close began.
	return std::to_string(static_cast<int>(date.year())) + "-" + two(static_cast<unsigned>(date.month())) + "-" +
	       two(static_cast<unsigned>(date.day())) + " " + two(static_cast<unsigned>(time.hours().count())) + ":" +
	       two(static_cast<unsigned>(time.minutes().count()));
}

// The warning's key of a journal that stops the close.
std::string_view journal_warning_key(JournalVerdict verdict)
{
	// Has to keep in step with the group of verdicts that print_month_close hands over: one added
	// there without a line here would be reported under the bare key "journal".
	switch (verdict) {
	case JournalVerdict::not_this_file: return "journal-not-this-file";
	case JournalVerdict::damaged: return "journal-damaged";
	case JournalVerdict::not_a_journal: return "journal-not-a-journal";
	case JournalVerdict::not_a_file: return "journal-not-a-file";
	case JournalVerdict::refused: return "journal-refused-as-root";
	case JournalVerdict::release_1_1: return "journal-of-release-1.1";
	case JournalVerdict::release_1_2: return "journal-of-release-1.2";
	case JournalVerdict::several: return "journal-several";
	default: return "journal";
	}
}

void print_month_close(Printer& out, const MonthCloseFacts& close)
{
	// Until the user file's journal has been looked for there is no verdict to print.
	if (!close.known)
		return;
	add_heading(out, "Month close");
	std::string journal = shown(close.journal_path);
	// One verdict gives one message. There is no default, so a verdict without a case here would
	// leave the section without a word about the journal.
	switch (close.journal) {
	case JournalVerdict::none:
		add_line(out, "  no close is running, and none was left unfinished");
		break;
	case JournalVerdict::running:
		// A warning though nothing is wrong with the board: the user file was read while a close
		// was writing it, so the counts printed before this section may not belong together.
		add_warning(out, "month-close-running",
		                 "a month close is running now: yrtroll or yrtback holds the user file, so the "
		                 "figures above may be half written; yrtall and yrtmonth wait up to " +
		                     std::to_string(month_close_wait_seconds) +
		                     " seconds for it, a second yrtroll or yrtback stops at once");
		break;
	case JournalVerdict::interrupted:
		// The step tells which program left off and so which has to run again: "roll-back" means
		// yrtback, anything else yrtroll.
		add_warning(out, "interrupted-close",
		                 close.step == "roll-back" ? "undoing a month close was interrupted; run yrtback again"
		                                           : "a month close was interrupted; run yrtroll again");
		// A start of 0 means that no time is known. The first record is then left out as well,
		// since it is part of the same line.
		if (close.started != 0)
			add_line(out, "  that close started " + utc_minute(close.started) + " UTC; its journaled span starts "
			              "at record " + std::to_string(close.first_record));
		break;
	case JournalVerdict::other_file:
		add_warning(out, "journal-of-another-file",
		                 "the journal " + journal +
		                     " was left by a month close of another user file; unless that close is still "
		                     "to be finished through this name, remove it: rm " +
		                     shown(close.journal_path));
		break;
	case JournalVerdict::unreadable:
		// The reason is added without a separator, here and in the group below, so it has to begin
		// with its own blank or punctuation.
		add_warning(out, "journal-unreadable", "the journal " + journal + " of a month close" + close.reason);
		break;
	case JournalVerdict::not_this_file:
	case JournalVerdict::damaged:
	case JournalVerdict::not_a_journal:
	case JournalVerdict::not_a_file:
	case JournalVerdict::refused:
	case JournalVerdict::release_1_1:
	case JournalVerdict::release_1_2:
	case JournalVerdict::several:
		// These verdicts share one sentence and differ in the reason and in the key, which lets a
		// user of the findings tell them apart.
		add_warning(out, journal_warning_key(close.journal), "the journal " + journal + close.reason);
		break;
	}
	// Checked whatever the verdict on the journal was: a folder closed to this user stops the next
	// close even when no old journal is there.
	if (!close.folder_writable)
		add_warning(out, "journal-folder-not-writable",
		                 "this user may not create a file in " + shown(close.journal_folder) +
		                     ", the user file's folder: yrtroll and yrtback can't create the month close's "
		                     "journal there and stop before they change a byte; let the board's account "
		                     "write in that folder");
	// One warning for each journal, all under the same key, so the key may occur more than once in
	// the findings.
	for (const std::string& other : close.other_journals)
		add_warning(out, "journal-beside-no-user-file",
		            "the journal " + shown(other) +
		                " was left by a month close of another file (a backup put back as a new file, a user "
		                "file since removed, or another user file in this folder); no run of this user file "
		                "finishes it: remove it once that close is known to be finished or given up");
}

// ---- The standings -----------------------------------------------------------

// One bulletin program's table: how many qualify at the threshold the table
// ended at, which may be more than it keeps, and its first places.
void print_table(Printer& out, const BulletinProgram& bulletin, const StandingsFacts& table)
{
	std::string name(name_of(bulletin.program));
	// A table at 0 takes everyone who is not excluded.
	auto with = [](std::uint16_t threshold) { return " with " + std::to_string(threshold) + " or more"; };
	// `rescanned` means that the table ended at another threshold than the program starts with.
	// The note gives both: how many were too many at bulletin.threshold, and the higher
	// table.threshold used now. A program that starts at 0 sets no lower bound, hence the words
	// "are not excluded".
	if (table.rescanned)
		add_note(out, bulletin.overflow_id,
		              "more than " + std::to_string(bulletin.max_entries) + " users " +
		                  (bulletin.threshold > 0 ? "have a " + std::string(bulletin.ranked_by) + " of " +
		                                                std::to_string(bulletin.threshold) + " or more"
		                                          : std::string("are not excluded")) +
		                  ": the table overflows, so " + name + " ranks only users" +
		                  with(table.threshold) + std::string(bulletin.unit));
	// The number told is of those who qualify, not of the places kept, so it may be larger than
	// the table.
	add_line(out, "  " + name + ", by " + std::string(bulletin.ranked_by) + ": " +
	              plural(table.qualifying, "user", "users") +
	              (table.threshold > 0 ? with(table.threshold) : std::string(", everyone not excluded")) +
	              "; Total Msgs. " + std::to_string(table.total));
	// The two totals differ only when the full one doesn't fit its field on the screen; the report
	// gives the real number and the one shown.
	if (table.screen_total != table.total)
		add_note(out, "screen-total-capped",
		              name + "'s Total Msgs. " + std::to_string(table.total) +
		                  " has more digits than its screen's field: the screen shows " +
		                  std::to_string(table.screen_total));
	// Raising the threshold may not be enough: when the table has filled up again at the higher
	// one, those with the lowest counts may be left out although they qualify.
	if (table.rescanned && table.kept >= bulletin.max_entries)
		add_note(out, bulletin.full_id,
		              "the table is full again: " + plural(table.qualifying, "user qualifies", "users qualify") +
		                  " and " + name + " keeps the " + std::to_string(bulletin.max_entries) + " highest " +
		                  std::string(bulletin.ranked_by) + "s");
	if (table.top.empty())
		add_line(out, "    nobody qualifies");
	// At most three places. Unlike the list made for the screen, this one doesn't end at a count
	// of 0, so a user with nothing posted can appear.
	for (const PlaceFacts& place : table.top) {
		std::string text = "    " + std::to_string(place.place) + ". " + std::to_string(place.count) + "  ";
		// Names are stored as CP437 bytes, so they go through append_cp437 and not straight into
		// the text, where letters and box characters past ASCII would come out wrong.
		append_cp437(text, std::span(reinterpret_cast<const unsigned char*>(place.name.data()),
		                             place.name.size()));
		add_line(out, text);
	}
}

void print_standings(Printer& out, const ReportFacts& facts)
{
	// check_standings fills the entries of both programs in one loop or none of them, so the first
	// entry's flag stands for both.
	if (!facts.standings[0].known)
		return;
	add_heading(out, "Standings");
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
		print_table(out, bulletin_programs[i], facts.standings[i]);
}

// ---- The first-of-month script -----------------------------------------------

// The fix keeps the script as it is, under a name yrtfirst doesn't look
// for, and makes the script yrtfirst runs start it with its interpreter.
void print_other_interpreter(Printer& out, const FirstOfMonthFacts& first)
{
	// Finds the short name of the interpreter in three cuts. For "/usr/bin/env bash -e" the first
	// word is "/usr/bin/env"; since that is env, the text after it, "bash -e", takes its place;
	// the folder and then the arguments are cut off, which leaves "bash". "/bin/bash" needs only
	// the folder cut off.
	std::string_view interpreter = first.other_interpreter;
	std::string_view program = interpreter.substr(0, interpreter.find_first_of(" \t"));
	std::string_view rest = interpreter.substr(program.size());
	// "/usr/bin/env bash" names its program after env.
	if (program.ends_with("/env") && !rest.empty())
		program = rest.substr(rest.find_first_not_of(" \t"));
	// Without a "/" find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
	program = program.substr(program.find_last_of('/') + 1);
	program = program.substr(0, program.find_first_of(" \t"));
	std::string script(first.script);
	// The program's name becomes the ending, so yrt_1st asking for bash would be kept as
	// yrt_1st.bash.
	std::string kept = script + "." + std::string(program);
	// The new script holds the interpreter's text in full, arguments included, not just the short
	// name. The "&&" in the command makes sure that the script's old name is written anew only
	// after the old script has been moved away.
	add_warning(out, "first-of-month-script-interpreter",
	                 "the first line of " + shown(first.script) + " asks for " + shown(interpreter) +
	                     ", but yrtfirst runs the script with /bin/sh, which takes that line for a comment: "
	                     "what only " + shown(program) + " understands ends in an error on the 1st of a "
	                     "month, and the month is not closed; keep the script under another name and let "
	                     "the script yrtfirst runs start it: mv " + shell_word(script) + " " + shell_word(kept) +
	                     " && echo 'exec " + std::string(interpreter) + " ./" + kept + "' > " +
	                     shell_word(script));
}

void print_script(Printer& out, const ReportFacts& facts)
{
	// The tests go from the file's being there to what it holds, and the first that applies is the
	// one told. The test for refusals prints them as it runs, so it is reached only for a script
	// that exists and can be read; when it finds some, the section says no more about the script.
	const FirstOfMonthFacts& first = facts.first_of_month;
	if (first.script.empty())
		add_warning(out, "first-of-month-script-missing",
		                 "neither " + shown(first.looked_for[0]) + " nor " + shown(first.looked_for[1]) +
		                     " is in " + shown(facts.directory) +
		                     ": on the 1st of a month yrtfirst has no script to run, and the month is "
		                     "not closed; " +
		                     (dos_paths ? std::string("copy the example yrt_1st.bat of the kit's folder here")
		                                : "start from the example the kit ships: cp " +
		                                      shell_word(first.examples_folder + "/yrt_1st") + " ."));
	else if (!first.readable)
		add_warning(out, "first-of-month-script-unreadable",
		                 shown(first.script) + " is there, but this user may not read it: on the 1st "
		                                       "of a month yrtfirst's run of it fails");
	else if (print_refusals(out, facts.root, RefusalSection::first_of_month_script))
		return;
	else if (first.script_crlf)
		add_warning(out, "first-of-month-script-crlf",
		                 shown(first.script) +
		                     " has CR LF line ends: /bin/sh takes each CR for part of a command, so on the "
		                     "1st of a month its commands are not found or end in a syntax error; remove "
		                     "them: sed -i 's/\\r$//' " +
		                     std::string(first.script));
	else if (first.other_interpreter.empty())
		add_line(out, "  on the 1st of a month yrtfirst runs " + shown(first.script) +
		              ": it is there and can be read");
	// Outside the chain, because a script can have both CR LF line ends and another interpreter's
	// first line, and each needs its own remedy.
	if (!first.other_interpreter.empty())
		print_other_interpreter(out, first);
}

// The report's words for what the next yrtfirst --catch-up does, after what
// its record says; a warning where the run would fail. The month of a run
// that runs the script follows its words.
struct CatchUpWords {
	// Matched against FirstOfMonthFacts::next_catch_up; never printed.
	std::string_view name;
	std::string_view warning_id;   // none for a line of its own
	// Follows the words about the record without a separator, so it begins with its own
	// punctuation.
	std::string_view text;
};

// print_catch_up uses the entry it finds without testing for the end of the table, so each value
// of next_catch_up that gets that far needs an entry here.
constexpr std::array<CatchUpWords, 5> catch_up_words = {{
    {"run-job", {}, "; the next yrtfirst --catch-up runs the script for "},
    {"nothing", {}, "; yrtfirst --catch-up runs nothing more this month"},
    {"wait-for-the-first", {},
     "; yrtfirst --catch-up starts on the next 1st of a month (or, if this month was closed by "
     "hand, after --mark-done)"},
    {"unfinished", "catch-up-unfinished",
     ": that month's job did not finish, so yrtfirst --catch-up runs nothing and exits 1; finish "
     "the month by hand, then run yrtfirst --catch-up --mark-done"},
    {"future", "catch-up-record-future",
     ", a month after today's (a clock set back?): yrtfirst --catch-up runs nothing and exits 1"},
}};

void print_catch_up(Printer& out, const ReportFacts& facts)
{
	const FirstOfMonthFacts& first = facts.first_of_month;
	const std::string record_file = shown(month_record_file);
	// The three bad states of the record are told first, and each returns: what the next run does
	// is looked up only from a record that could be read or from none at all.
	if (first.record == "damaged") {
		add_warning(out, "catch-up-record-damaged",
		                 record_file + " is not one line \"YYYY-MM started\" or \"YYYY-MM done\": "
		                               "yrtfirst --catch-up runs nothing and exits 1 until it is mended");
		return;
	}
	if (first.record == "refused") {
		print_refusals(out, facts.root, RefusalSection::catch_up_record);
		return;
	}
	if (first.record == "unreadable") {
		add_warning(out, "catch-up-record-unreadable",
		                 record_file + " can't be read: yrtfirst --catch-up runs nothing and exits 1");
		return;
	}
	// Only "valid" has a line to quote; what is left after the returns above is a board where
	// yrtfirst has not written its record yet.
	std::string text = first.record == "valid" ? record_file + " says " + shown(first.record_line)
	                                           : record_file + ": none yet";
	const CatchUpWords& words =
	    *std::find_if(catch_up_words.begin(), catch_up_words.end(),
	                  [&first](const CatchUpWords& w) { return w.name == first.next_catch_up; });
	// With a record "2024-05 done" and the month 2024-06 to run, the sentence ends "says "2024-05
	// done"; the next yrtfirst --catch-up runs the script for 2024-06". The month is added for
	// "run-job" alone, whose text is the one that ends in "for ".
	text += words.text;
	if (words.name == "run-job")
		text += first.month;
	// The indent is given only to a plain line, since add_finding brings its own.
	if (words.warning_id.empty())
		add_line(out, "  " + text);
	else
		add_warning(out, words.warning_id, text);
	// Told in addition to the line above, because a good record doesn't help when the next one
	// can't be written. The chown command is added only when the board's account is known and not
	// on DOS, which has no owners of files.
	if (!first.record_folder_writable)
		add_warning(out, "catch-up-record-folder-not-writable",
		                 "this user may not create " + shown(month_record_new_file) + " in " +
		                     shown(facts.directory) + ": yrtfirst --catch-up can't replace its record " +
		                     record_file + " and exits 1 before it runs the script, so the month is "
		                     "never closed; let the board's account create files in that folder" +
		                     (first.account.empty() || dos_paths
		                          ? std::string()
		                          : ", as root: chown " + shell_word(first.account) + " " +
		                                shell_word(facts.directory)));
}

void print_first_of_month(Printer& out, const ReportFacts& facts)
{
	// Has no test of its own before the heading, unlike most sections: a missing script or record
	// is itself what there is to tell.
	add_heading(out, "First-of-month script");
	print_script(out, facts);
	print_catch_up(out, facts);
	// The schedule itself is out of sight (a crontab, a timer of systemd,
	// the board's own event): the report says which run it predicts.
	add_line(out, "  yrtcheck can't see the schedule: it takes yrtfirst to run as yrtfirst --catch-up, "
	              "as every schedule the kit ships runs it");
}

// ---- The bulletin refresh -----------------------------------------------------

// What the refresh does today, as the report words it after "it".
std::string refresh_words(const RefreshFacts& refresh)
{
	// Each result continues a sentence that print_refresh begins with "it", so it starts with a
	// verb in the present and has no full stop.
	const std::string record_file = shown(month_record_file);
	if (refresh.action == "rebuild")
		return "rebuilds both bulletins, yrtmonth then yrtall";
	// Has to come before the general failure below: there the cause is one of the kit's programs
	// stopping, here it is a stranger's lock, which the "Programs" section can't explain.
	if (refresh.action == "fail" && refresh.reason == "lock-held")
		return "fails: a process that is no month close holds the user file's lock, so yrtmonth stops when "
		       "its minute's wait ends, and " + std::string(refresh.script) + " prints that and exits 1";
	if (refresh.action == "fail")
		return "fails: " + std::string(refresh.failing) + " stops (see Programs), and " +
		       std::string(refresh.script) + " prints its message and exits 1";
	// From here on the refresh does nothing; each reason completes this beginning.
	std::string alone = "leaves today alone, saying nothing: ";
	if (refresh.reason == "first-of-month")
		return alone + "today is the 1st, the day of the month close, and there is no " + record_file +
		       " to say the close has run";
	if (refresh.reason == "month-not-closed")
		return alone + record_file + " says " + shown(refresh.record_line) + ", not " +
		       shown(refresh.month + " done") + ": this month's close has not run yet, or did not finish";
	if (refresh.reason == "closed-today")
		return alone + record_file + " was written today, the day of this month's close";
	if (refresh.reason == "close-unfinished")
		return alone + "a month close was stopped half way (see above), and the bulletin programs refuse "
		               "the half-closed user file";
	// The last reason isn't tested for: whatever wasn't named above is told as a running close, so
	// a new reason needs a test of its own before this line.
	return alone + "a month close is running now, and the bulletin programs refuse the user file it holds "
	               "(unless the close ends within the minute they wait)";
}

// What the kit's refresh would do now, whether or not the board has it:
// without it the bulletins change only when the first-of-month script
// writes them.
void print_refresh(Printer& out, const ReportFacts& facts)
{
	const RefreshFacts& refresh = facts.refresh;
	if (!refresh.known)
		return;
	add_heading(out, "Bulletin refresh");
	const std::string script = shown(refresh.script);
	// With the script in place one line is enough. Without it the same forecast is still given
	// below, worded for the kit's script, after the advice on how to get it.
	if (refresh.present) {
		add_line(out, "  " + script + " is here; run now, it " + refresh_words(refresh));
		return;
	}
	// A note, not a warning: the board works without the refresh, so its absence doesn't count in
	// the verdict.
	add_note(out, "refresh-script-missing",
	         script + " is not in " + shown(facts.directory) +
	             ": the bulletins change only when the first-of-month script writes them; to keep them "
	             "current, " +
	             (dos_paths ? "copy the example yrt_refresh.bat of the kit's folder here"
	                        : "start from the example the kit ships: cp " +
	                              shell_word(refresh.examples_folder + "/yrt_refresh") + " .") +
	             " and run it every day (README: Keeping the bulletins current)");
	add_line(out, "  run now, the kit's " + script + " " + refresh_words(refresh));
}

// ---- The history of the closed months ----------------------------------------

struct Line4Words {
	// Matched against HistoryFacts::line4_blocked; the other two fields are what the reader sees.
	std::string_view name;
	std::string_view why;
	std::string_view fix;
};

constexpr std::array<Line4Words, 4> line4_words{{
    {"link", line4_link, "put the file itself at the name yrt_post.cfg"},
    {"more-links", line4_more_links,
     "give the settings file a name of its own (cp yrt_post.cfg yrt_post.tmp && mv yrt_post.tmp yrt_post.cfg)"},
    {"too-few-lines", line4_too_few_lines, "write lines 1 to 8 as yrt_post.cfg(5) shows them"},
    {"folder-closed",
     "the board's folder takes no new file from this user, and the settings file is written new and renamed "
     "into place",
     "let the board's account create files in its folder"},
}};

void print_line4_blocked(Printer& out, const HistoryFacts& history)
{
	// An empty line4_blocked, or one without an entry in the table, prints nothing, so callers
	// need no test before the call.
	for (const Line4Words& words : line4_words)
		if (words.name == history.line4_blocked)
			add_warning(out, "history-line4-not-written",
			            "yrtmonth --last-winner leaves settings line 4 as it is and says so: " +
			                std::string(words.why) + "; " + std::string(words.fix));
}

// Only a board that keeps a history (its first-of-month script runs yrtmonth
// --keep-month) gets this section.
void print_history(Printer& out, const HistoryFacts& history)
{
	if (history.state == "absent")
		return;
	const std::string file = shown(history_file_name);
	add_heading(out, "Month history " + file);
	if (history.state == "unreadable") {
		add_warning(out, "history-unreadable",
		            file + " can't be read: yrtmonth --keep-month and --last-winner exit 1 and change nothing");
	} else if (history.state == "damaged") {
		add_warning(out, "history-damaged",
		            file + ": its last line is not a month as yrtmonth --keep-month writes it: yrtmonth "
		                   "--last-winner exits 1 and leaves line 4 as it is");
	} else if (history.state == "empty") {
		add_line(out, "  no month kept yet: yrtmonth --last-winner exits 1 until yrtmonth --keep-month keeps one");
	} else if (history.top_count == 0) {
		add_line(out, "  last month kept: " + history.last_month +
		                  ", in which nobody posted: yrtmonth --last-winner leaves line 4 as it is");
	} else {
		add_line(out, "  last month kept: " + history.last_month + ", #1 " + shown(history.top_name) + " with " +
		                  std::to_string(history.top_count) + ": yrtmonth --last-winner writes " +
		                  shown(history.line4) + " into line 4");
	}
	// Called after each of the cases above, since a settings file that can't be replaced is worth
	// knowing even before there is a winner to write.
	print_line4_blocked(out, history);
	// Both parts are needed: the month alone wouldn't say where its screen goes.
	if (!history.next_month.empty() && !history.next_archive.empty())
		add_line(out, "  the close of " + history.next_month + " keeps its screen in " +
		                  shown(history.next_archive) + " and its line in " + file);
}

// ---- The screens and the verdict ---------------------------------------------

void print_previews(Printer& out, const ReportFacts& facts)
{
	if (!facts.preview)
		return;
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i) {
		std::string name(name_of(bulletin_programs[i].program));
		std::string heading = "Preview of " + name + "'s screen";
		const ScreenFacts& screen = facts.screens[i];
		// check_previews writes no screen for a program that would stop or when the tables weren't
		// ranked. The heading is still printed, so a missing preview is explained and not just
		// absent.
		if (!screen.written) {
			add_heading(out, heading + ": none, " + name + " stops before it writes one");
			continue;
		}
		add_heading(out, heading + ", " + shown(facts.bulletins[i].path));
		// Goes into the text directly and not through add_line, as the bytes are a whole screen
		// with its own lines.
		append_cp437_screen(out.report.text,
		                    std::span(reinterpret_cast<const unsigned char*>(screen.bytes.data()),
		                              screen.bytes.size()));
	}
}

// When yrtfirst's next run is: the next run of --catch-up, or, while it
// waits for the 1st, the run on the next 1st of a month.
std::string yrtfirst_when(const FirstOfMonthFacts& first)
{
	// Used for a run that fails; yrtfirst_runs has its own wording for one that doesn't.
	return first.next_catch_up == "wait-for-the-first" ? "on the next 1st of a month"
	                                                   : "on its next --catch-up run";
}

// What yrtfirst's next run does when it runs as configured.
std::string yrtfirst_runs(const FirstOfMonthFacts& first)
{
	// The script's part of the sentence, with a pointer to each warning that print_script gave
	// about a script that will run but may not do what it should.
	std::string runs = "runs " + shown(first.script) +
	                   (first.script_crlf ? std::string(" (mind the warning about its line ends)") : std::string()) +
	                   (first.other_interpreter.empty() ? std::string()
	                                                    : std::string(" with /bin/sh (mind the warning about its "
	                                                                  "first line)"));
	if (first.next_catch_up == "run-job")
		return "its next --catch-up run " + runs + " for " + first.month;
	if (first.next_catch_up == "wait-for-the-first")
		return "on the next 1st of a month its --catch-up run " + runs;
	// Reached when this month has nothing left to run. A record that is unfinished or from the
	// future makes yrtfirst stop, and print_outcomes then asks for yrtfirst_stop_text instead.
	return "its next --catch-up run runs nothing this month";
}

// Why yrtfirst's next run fails, and with what exit status: 1 where
// yrtfirst itself gives up, the shell's where the script's run fails.
struct YrtfirstStop {
	// Matched against FirstOfMonthFacts::stops_because.
	std::string_view reason;
	// True where the status comes from the shell that failed to run the script; the report then
	// says only that it isn't 0, as the number is the shell's to choose.
	bool shell_status;
	std::string_view text;
};

// yrtfirst_stop_text uses the entry it finds without testing for the end of the table, so a new
// value of stops_because needs its entry here.
constexpr std::array<YrtfirstStop, 9> yrtfirst_stops = {{
    {"no-script", false, "there is no script to run"},
    {"script-refused", false, "a run as root refuses the script, see above"},
    {"script-unreadable", true, "/bin/sh can't read the script"},
    {"record-refused", false, "a run as root refuses the record, see above"},
    {"record-damaged", false, "its record is damaged"},
    {"record-unreadable", false, "its record can't be read"},
    {"unfinished", false, "its record shows a month whose job did not finish"},
    {"future", false, "its record names a month after today's"},
    {"record-unwritable", false, "it can't write its record in this directory"},
}};

// Begins with a blank because it is added right after "stops". For a damaged record it gives
// "stops (exit status 1) on its next --catch-up run: its record is damaged".
std::string yrtfirst_stop_text(const FirstOfMonthFacts& first)
{
	const YrtfirstStop& stop =
	    *std::find_if(yrtfirst_stops.begin(), yrtfirst_stops.end(),
	                  [&first](const YrtfirstStop& s) { return s.reason == first.stops_because; });
	return std::string(stop.shell_status ? " (exit status not 0) " : " (exit status 1) ") +
	       yrtfirst_when(first) + ": " + std::string(stop.text);
}

void print_outcomes(Printer& out, const ReportFacts& facts)
{
	add_heading(out, "Programs");
	std::size_t stopping = 0;
	for (const ProgramOutcome& o : facts.outcomes) {
		// yrtfirst is told apart because it stops for reasons of its own script and record, which
		// have their words in the table above, where the other programs stop with a message that
		// can be quoted.
		bool yrtfirst = o.program == name_of(KitProgram::yrtfirst);
		std::string text = "  " + std::string(o.program);
		if (o.stops) {
			++stopping;
			text += yrtfirst ? " stops" + yrtfirst_stop_text(facts.first_of_month)
			                 : " stops with " + shown(o.message);
		} else {
			text += " runs as configured";
			if (yrtfirst)
				text += "; " + yrtfirst_runs(facts.first_of_month);
		}
		add_line(out, text);
	}
	// The number of programs is written out as "five", so it has to follow the size of
	// facts.outcomes.
	std::string result = stopping == 0 ? std::string("Result: all five programs run as configured")
	                                    : "Result: " + std::to_string(stopping) +
	                                          " of the five programs would stop";
	// Tells the reader why yrtcheck may end well although a program is counted as stopping.
	if (facts.outcomes[static_cast<std::size_t>(KitProgram::yrtfirst)].stops)
		result += " (yrtfirst's stop leaves yrtcheck's exit status as it is)";
	// Reads the count of warnings, so this has to stay the last thing printed: a warning added
	// later would not be in the total.
	result += out.warnings == 0
	              ? std::string("; no warnings")
	              : "; " + plural(static_cast<std::uint64_t>(out.warnings), "warning", "warnings");
	add_line(out, result);
}

} // namespace

std::string settings_why_not(const ReportFacts& facts)
{
	// A missing file leaves the switch and gets the sentence after it, which also serves as the
	// answer for a value without a case, so there is a reason on each path.
	switch (facts.settings.why_not) {
	case Unreadable::directory: return "it is a directory";
	case Unreadable::not_permitted: return "it can't be read";
	case Unreadable::refused_as_root: return "a run as root refuses it";
	case Unreadable::missing: break;
	}
	return "there is no such file in " + shown(facts.directory);
}

std::string user_file_why_not(const UserFileFacts& user_file)
{
	// Built like settings_why_not, but with its own words: the refusal points back to the "Run as
	// root" section, which comes before the user file's.
	switch (user_file.why_not) {
	case Unreadable::directory: return "it is a directory";
	case Unreadable::not_permitted: return "this user may not read it";
	case Unreadable::refused_as_root: return "a run as root refuses it, see above";
	case Unreadable::missing: break;
	}
	return "there is no such file";
}

std::string bulletin_why(const BulletinFacts& bulletin)
{
	// Tested before the access, because the kind of file settles the matter whatever the
	// permissions say.
	if (bulletin.special)
		return "can't be written, it is no regular file (a FIFO, a device or a socket)";
	switch (bulletin.access) {
	case WriteAccess::replace: return "it exists and can be replaced";
	case WriteAccess::create: return "it can be created";
	case WriteAccess::no_name: return "can't be written, line 2 names no file";
	case WriteAccess::directory: return "can't be written, it is a directory";
	case WriteAccess::not_permitted: return "can't be written, this user may not change it";
	case WriteAccess::no_directory:
		return "can't be created, its directory " + shown(bulletin.directory) + " doesn't exist";
	// Leaves the switch for the last sentence, so that the function has a result for a value
	// without a case too.
	case WriteAccess::directory_not_writable: break;
	}
	return "can't be created, this user may not add files to its directory";
}

TextReport text_report(const ReportFacts& facts)
{
	// The order of the calls below matters to the wording. Texts that say "see above" rely on it:
	// the refresh points back to the month close, the user file to the run as root. Causes come
	// before the programs they stop, and print_outcomes comes last because it adds up the warnings
	// of the rest.
	Printer out;
	// The directory is named only when the facts say so; otherwise the report speaks of "this
	// directory".
	add_line(out, facts.directory_named ? "yrtcheck: what the kit will do in " + shown(facts.directory)
	                                    : std::string("yrtcheck: what the kit will do in this directory"));
	print_settings(out, facts);
	print_date_line(out, facts.date, facts.settings);
	print_bulletin_files(out, facts);
	print_root_rule(out, facts.root);
	print_user_file(out, facts);
	print_month_close(out, facts.month_close);
	print_file_size_limit(out, facts.file_size_limit);
	print_standings(out, facts);
	print_first_of_month(out, facts);
	print_refresh(out, facts);
	print_history(out, facts.history);
	print_previews(out, facts);
	print_outcomes(out, facts);
	// A member of a local object isn't moved on return by itself, so without std::move the whole
	// text and the findings would be copied.
	return std::move(out.report);
}

} // namespace yrt
