// SPDX-License-Identifier: MIT
#include "board_check.h"

#include "bulletin_file.h"
#include "bulletin_run.h"
#include "close_journal.h"
#include "cp437.h"
#include "date_check.h"
#include "first_of_month.h"
#include "job_files.h"
#include "dates.h"
#include "failure.h"
#include "messages.h"
#include "files.h"
#include "locks.h"
#include "screen.h"
#include "settings.h"
#include "standings.h"
#include "user_file.h"
#include "user_record.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace yrt {

namespace {

// ---- The programs and what they print when they stop ----------------------

enum class KitProgram { yrtall, yrtmonth, yrtroll, yrtback, yrtfirst };

// The programs in the order the report names them, each with the settings
// it takes; yrtfirst reads no settings file.
struct KitProgramInfo {
	std::string_view name;
	bool reads_settings;
	SettingsUse use;
};

constexpr std::array<KitProgramInfo, kit_programs> kit = {{
    {"yrtall", true, SettingsUse::all_time},
    {"yrtmonth", true, SettingsUse::monthly},
    {"yrtroll", true, SettingsUse::maintenance},
    {"yrtback", true, SettingsUse::maintenance},
    {"yrtfirst", false, SettingsUse::maintenance},
}};

std::string_view name_of(KitProgram program)
{
	return kit[static_cast<std::size_t>(program)].name;
}

ProgramOutcome& outcome(CheckReport& report, KitProgram program)
{
	return report.outcomes[static_cast<std::size_t>(program)];
}

// A program stops at its first failure; whatever it would meet later is never
// reached, so only the first message counts.
void stop(CheckReport& report, KitProgram program, const std::string& message)
{
	ProgramOutcome& o = outcome(report, program);
	if (o.stops)
		return;
	o.stops = true;
	o.message = message;
}

// The programs that read the settings and the user file, and the two that
// close the month.
constexpr std::initializer_list<KitProgram> user_file_programs = {
    KitProgram::yrtall, KitProgram::yrtmonth, KitProgram::yrtroll, KitProgram::yrtback};
constexpr std::initializer_list<KitProgram> close_programs = {KitProgram::yrtroll,
                                                              KitProgram::yrtback};

void stop_each(CheckReport& report, std::initializer_list<KitProgram> programs,
               const std::string& message)
{
	for (KitProgram program : programs)
		stop(report, program, message);
}

// The two bulletin programs, yrtall's table then yrtmonth's, and what the
// report says of each.
struct BulletinProgram {
	KitProgram program;
	BulletinKind kind;
	SettingsUse use;
	StandingsScan scan;
	std::uint16_t threshold;   // where the table starts
	std::uint16_t raised;      // where it ends up when it overflows there
	std::size_t max_entries;
	std::string_view ranked_by;
	std::string_view unit;     // of the raised threshold
	std::string_view overflow_id;
	std::string_view full_id;
};

constexpr std::array<BulletinProgram, 2> bulletin_programs = {{
    {KitProgram::yrtall, BulletinKind::all_time, SettingsUse::all_time, scan_all_time,
     all_time_threshold, all_time_raised_threshold, all_time_max_entries, "stored total", "",
     "all-time-table-overflows", "all-time-table-full"},
    {KitProgram::yrtmonth, BulletinKind::monthly, SettingsUse::monthly, scan_month,
     monthly_threshold, monthly_raised_threshold, monthly_max_entries, "month counter",
     " messages this month", "monthly-table-overflows", "monthly-table-full"},
}};

// ---- Report lines --------------------------------------------------------

void add_line(CheckReport& report, std::string_view text)
{
	report.text += text;
	report.text += '\n';
}

// A section of the report: an empty line, then its heading.
void add_heading(CheckReport& report, std::string_view text)
{
	report.text += '\n';
	add_line(report, text);
}

// A warning or a note: its line in the text, and the finding with its id
// for the JSON report.
void add_finding(CheckReport& report, FindingKind kind, std::string_view id, std::string_view text)
{
	report.text += kind == FindingKind::warning ? "  warning: " : "  note: ";
	add_line(report, text);
	report.facts.findings.push_back({kind, id, std::string(text)});
}

void add_warning(CheckReport& report, std::string_view id, std::string_view text)
{
	add_finding(report, FindingKind::warning, id, text);
	++report.warnings;
}

void add_note(CheckReport& report, std::string_view id, std::string_view text)
{
	add_finding(report, FindingKind::note, id, text);
}

std::string shown(std::span<const unsigned char> text)
{
	std::string out = "\"";
	append_cp437(out, text);
	out += '"';
	return out;
}

std::string shown(std::string_view text)
{
	return shown(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many)
{
	return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// ---- The settings file -----------------------------------------------------

constexpr std::size_t use_count = 3;

// The board as the report's sections find it, each from what the ones before
// it found: a section whose files couldn't be read adds nothing.
struct Board {
	SettingsFile settings_file;
	bool settings_read = false;
	std::array<Settings, use_count> by_use{};
	std::array<BulletinPath, 2> bulletins;        // yrtall's, then yrtmonth's
	std::unique_ptr<SharedUserFile> user_file;    // none when it can't be opened
	// Both tables, from the bulletin programs' own scans and sort of the one
	// shared open of the user file; none without it.
	bool ranked = false;
	std::array<Standings, 2> tables{};

	const SettingsLine& line(int number) const { return settings_file.line(number); }
	const Settings& of(SettingsUse use) const { return by_use[static_cast<std::size_t>(use)]; }
};

// Why a file can't be opened for reading, told from what is at its place: a
// directory, a file that this user may not read, or nothing.
std::string why_unreadable(const char* path, std::string_view unreadable, std::string missing)
{
	switch (can_write(path)) {
	case WriteAccess::directory: return "it is a directory";
	case WriteAccess::replace:
	case WriteAccess::not_permitted: return std::string(unreadable);
	default: return missing;
	}
}

// The programs that take line `number`, in the report's order.
std::vector<std::string_view> line_programs(int number)
{
	std::vector<std::string_view> programs;
	for (const KitProgramInfo& program : kit)
		if (program.reads_settings && format_of_line(number).taken_by(program.use))
			programs.push_back(program.name);
	return programs;
}

// "yrtall, yrtmonth".
std::string joined(const std::vector<std::string_view>& names)
{
	std::string out;
	for (std::string_view name : names)
		out += (out.empty() ? "" : ", ") + std::string(name);
	return out;
}

bool has_control_bytes(std::span<const unsigned char> text)
{
	return std::any_of(text.begin(), text.end(),
	                   [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

void report_cut(CheckReport& report, const SettingsLine& line, int number)
{
	std::size_t max = format_of_line(number).max;
	if (line.length <= max)
		return;
	std::size_t kept_raw = std::min(line.length, SettingsLine::raw_room);
	std::span<const unsigned char> lost =
	    std::span(line.raw).subspan(std::min(max, kept_raw), kept_raw - std::min(max, kept_raw));
	std::string text = "line " + std::to_string(number) + " has " +
	                   plural(line.length, "character", "characters") + ", over its maximum of " +
	                   std::to_string(max) + ": only the first " + std::to_string(max) +
	                   " are used, " + shown(lost);
	if (line.length > kept_raw)
		text += " and " + plural(line.length - kept_raw, "more character", "more characters") +
		        " are lost";
	else
		text += " is lost";
	add_warning(report, "settings-line-cut", text);
}

void report_line_ends(CheckReport& report, const SettingsFile& board)
{
	int lf_only = 0;
	for (const SettingsLine& line : board.lines)
		if (line.present && line.end == LineEnd::lf)
			++lf_only;
	if (lf_only > 0)
		add_note(report, "settings-lf-line-ends", plural(static_cast<std::uint64_t>(lf_only), "line ends", "lines end") +
		                     " in LF alone, not CR LF; that is fine, a LF alone ends a line too");
	if (board.lines_present > 0) {
		const SettingsLine& last = board.line(board.lines_present);
		if (last.end == LineEnd::none)
			add_note(report, "settings-no-final-line-end", "line " + std::to_string(board.lines_present) +
			                     " has no line end; that is fine, nothing of it is lost");
	}
	if (board.lines_present < settings_line_count) {
		int first_missing = board.lines_present + 1;
		std::string missing = first_missing == settings_line_count
		                          ? "line 8 reads"
		                          : "lines " + std::to_string(first_missing) + " to 8 read";
		std::uint64_t present = static_cast<std::uint64_t>(board.lines_present);
		add_warning(report, present == 0 ? "settings-file-empty" : "settings-lines-missing",
		            present == 0
		                        ? std::string("the file is empty: all eight lines read as empty")
		                        : "the file has " + plural(present, "line", "lines") + ", not 8: " +
		                              missing + " as empty");
	}
	if (board.more_lines)
		add_note(report, "settings-more-lines", "the file goes on after line 8; no program reads further");
}

// On POSIX a backslash is a character of a file name like any other, and
// "C:" is no drive: a path copied over from the DOS board names a file of
// that very name in the board's directory.
bool is_dos_path(std::string_view path)
{
	bool drive = path.size() >= 2 && path[1] == ':' &&
	             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
	return drive || path.find('\\') != std::string_view::npos;
}

// The path as it would be written here: no drive, "/" between folders.
std::string posix_spelling(std::string_view path)
{
	if (path.size() >= 2 && path[1] == ':')
		path.remove_prefix(2);
	std::string out(path);
	std::replace(out.begin(), out.end(), '\\', '/');
	std::size_t first = out.find_first_not_of('/');
	return first == std::string::npos ? std::string() : out.substr(first);
}

void report_dos_paths(CheckReport& report, const Board& board)
{
	if (dos_paths)
		return;
	std::string_view user_file = board.of(SettingsUse::maintenance).user_file_path.text();
	std::string_view bulletin = board.of(SettingsUse::monthly).bulletin_path.text();
	auto warn = [&](int number, std::string_view path, const std::string& opened) {
		add_warning(report, "settings-dos-path",
		            "line " + std::to_string(number) + " " + shown(path) +
		                " is a DOS path: here \"\\\" and \"C:\" are part of a file name, so " +
		                opened + " in the board's directory; write the path with \"/\" and no "
		                "drive letter, e.g. " + shown(posix_spelling(path)) +
		                " from the board's directory");
	};
	if (is_dos_path(user_file))
		warn(1, user_file, "yrtall, yrtmonth, yrtroll and yrtback open a file named " + shown(user_file));
	if (is_dos_path(bulletin)) {
		BulletinPath all_time = all_time_bulletin_path(board.of(SettingsUse::all_time).bulletin_path.view());
		warn(2, bulletin, "yrtall writes a file named " + shown(all_time.text()) +
		                      " and yrtmonth one named " + shown(bulletin));
	}
}

// A file that a run as root refuses: a warning that names it, why and whose
// it is, and each program that opens it stops with `message` (yrtfirst,
// which prints none, with none).
void add_root_refusal(CheckReport& report, std::string_view path, RootRefusal refusal,
                      std::uint32_t owner, std::initializer_list<KitProgram> programs,
                      const std::string& message)
{
	std::array<char, root_reason_room> text;
	RootRefusalFacts refused{std::string(path), {}, std::string(root_refusal_reason(refusal, owner, text)),
	                         owner};
	for (KitProgram program : programs)
		refused.programs.push_back(name_of(program));
	// yrtfirst says why on standard error alone: it prints no message of
	// its own.
	if (!message.empty())
		stop_each(report, programs, message);
	add_warning(report, "root-refusal",
	            "as root, " + joined(refused.programs) + " would refuse " + shown(path) + ": " + refused.reason +
	                std::string(root_refusal_end));
	report.facts.root.refusals.push_back(std::move(refused));
}

void report_unreadable_settings(CheckReport& report, const SettingsFile& file,
                                const FileHandle& refused)
{
	if (refused.refusal() == OpenRefusal::root) {
		add_heading(report, std::string("Settings file ") + settings_file_name +
		                        ": can't be opened, a run as root refuses it");
		report.facts.settings.why_not = "a run as root refuses it";
		add_root_refusal(report, settings_file_name, refused.root_reason(), refused.owner(),
		                 user_file_programs, message_text({settings_open_failure}));
		return;
	}
	// Every program that needs a line it couldn't read stops with the
	// settings file's message.
	std::string why = why_unreadable(settings_file_name, "it can't be read",
	                                 "there is no such file in " + shown(report.facts.directory));
	report.facts.settings.why_not = why;
	add_heading(report,
	            std::string("Settings file ") + settings_file_name + ": can't be opened, " + why);
	for (std::size_t i = 0; i < kit.size(); ++i)
		if (kit[i].reads_settings && file.lines_read < settings_lines_read(kit[i].use))
			stop(report, static_cast<KitProgram>(i), message_text({settings_open_failure}));
}

// Each line as the file holds it and as the programs take it, from one read
// of the file.
void check_settings(CheckReport& report, Board& board)
{
	report.facts.root.running_as_root = running_as_root();
	FileHandle refused;
	board.settings_read = read_settings_file(board.settings_file, settings_line_count, refused);
	if (!board.settings_read) {
		report_unreadable_settings(report, board.settings_file, refused);
		return;
	}
	for (std::size_t i = 0; i < use_count; ++i)
		board.by_use[i] = settings_for(static_cast<SettingsUse>(i), board.settings_file);
	SettingsFacts& facts = report.facts.settings;
	facts.readable = true;
	facts.lines_present = static_cast<std::size_t>(board.settings_file.lines_present);
	facts.more_lines = board.settings_file.more_lines;
	add_heading(report, std::string("Settings file ") + settings_file_name);
	for (int number = 1; number <= settings_line_count; ++number) {
		const SettingsLine& line = board.line(number);
		const SettingsLineFormat& format = format_of_line(number);
		std::span<const unsigned char> raw = line.text(SettingsLine::raw_room);
		std::span<const unsigned char> value = line.text(format.max);
		SettingsLineFacts& f = facts.lines[static_cast<std::size_t>(number - 1)];
		f = {format.purpose, line_programs(number), line.present, std::string(raw.begin(), raw.end()),
		     line.length,    format.max,            std::string(value.begin(), value.end())};
		add_line(report, "  line " + std::to_string(number) + ", " + std::string(f.purpose) + " (" +
		                     joined(f.programs) + "): " +
		                     (line.present ? shown(value) : std::string("missing, read as empty")));
		report_cut(report, line, number);
		if (has_control_bytes(value))
			add_note(report, "settings-control-characters", "line " + std::to_string(number) +
			                     " holds control characters, shown escaped (\\t, \\x1b, ...)");
	}
	report_line_ends(report, board.settings_file);
	report_dos_paths(report, board);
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
std::string line_to_write(const DatesMeant& meant)
{
	std::string text = "; the line to write is ";
	for (std::size_t i = 0; i < meant.count; ++i) {
		const ReferenceDate& date = meant.dates[i];
		if (i > 0)
			text += " or ";
		text += shown(date_line_for(date)) + " for " + iso_date(civil_of(date));
	}
	return text + " (MM,DD,YYYY)";
}

void report_date_warnings(CheckReport& report, const DateLineReading& reading,
                          std::span<const unsigned char> line)
{
	const ReferenceDate& read = reading.read;
	std::string counts_to = "the counter counts to " + iso_date(reading.counted);
	if (!reading.has_comma) {
		DatesMeant meant = dates_meant(line);
		add_warning(report, "date-no-comma", "line 7 has no comma: month, day and year read as 0, and " + counts_to +
		                        (meant.count > 0 ? line_to_write(meant) : std::string()));
		return;
	}
	if (reading.has_fields) {
		std::string differences = field_differences(read, reading.written);
		if (!differences.empty()) {
			std::string text = "line 7 reads " + differences +
			                   ": month and day take two characters each (MM,DD,YYYY)";
			std::string fixed = date_line_for(reading.written);
			if (!fixed.empty())
				text += "; write " + shown(fixed);
			add_warning(report, "date-fields-shifted", text);
		}
	}
	if (read.month < 1 || read.month > 12)
		add_warning(report, "date-month-out-of-range", "month " + std::to_string(read.month) + " is not a month: " + counts_to);
	else if (read.day < 1 || read.day > 31)
		add_warning(report, "date-day-out-of-range", "day " + std::to_string(read.day) + " is not a day of a month: " + counts_to);
	else if (!reading.on_calendar)
		add_warning(report, "date-not-on-calendar", iso_date(civil_of(read)) + " is not on the calendar: " + counts_to);
	if (reading.year_digits < 4)
		add_warning(report, "date-year-short", "year " + std::to_string(read.year) +
		                        " is taken as it stands, no century is added: write all four "
		                        "digits of the year");
}

void check_date_line(CheckReport& report, const Board& board)
{
	if (!board.settings_read)
		return;
	add_heading(report, "Reference date, line 7");
	std::span<const unsigned char> line = board.line(reference_date_line).text(format_of_line(reference_date_line).max);
	DateLineReading reading = read_date_line(line);
	const ReferenceDate& read = reading.read;
	std::string read_as = "  read as month " + std::to_string(read.month) + ", day " +
	                      std::to_string(read.day) + ", year " + std::to_string(read.year);
	if (reading.on_calendar)
		read_as += ": " + iso_date(reading.counted);
	add_line(report, read_as);
	report_date_warnings(report, reading, line);

	LocalDate today = local_today();
	FixedText<11> counter = day_counter_text(read, today);
	std::string today_text = iso_date({today.year, today.month, today.day});
	add_line(report, "  today is " + today_text +
	                     "; the day counter on today's screens: " + shown(counter.view()));
	report.facts.date = {true,       read, reading.on_calendar, iso_date(reading.counted),
	                     today_text, std::string(counter.text())};
	constexpr std::size_t room = counter_text_position - day_counter_position;
	const Settings& all_time = board.of(SettingsUse::all_time);
	if (counter.length > room && !all_time.counter_text.empty()) {
		std::size_t over = counter.length - room;
		add_warning(report, "day-counter-too-long", "the day counter has " + plural(counter.length, "character", "characters") +
		                        ", " + std::to_string(over) + " more than its room on the screens: the "
		                        "text of line 8 covers the last " + std::to_string(over));
	}
}

// ---- The bulletin files --------------------------------------------------------

// A bulletin program stops with the message of a bulletin it can't open.
void stop_bulletin(CheckReport& report, KitProgram program, const BulletinPath& path)
{
	stop(report, program, message_text(bulletin_open_failure, path.text()));
}

// Whether bulletin program `i` could open its bulletin, and why not.
void report_bulletin_place(CheckReport& report, std::size_t i, const BulletinPath& path)
{
	std::string text;
	WriteAccess access = can_write(path.c_str());
	switch (access) {
	case WriteAccess::replace: text = "it exists and can be replaced"; break;
	case WriteAccess::create: text = "it can be created"; break;
	case WriteAccess::no_name: text = "can't be written, line 2 names no file"; break;
	case WriteAccess::directory: text = "can't be written, it is a directory"; break;
	case WriteAccess::not_permitted: text = "can't be written, this user may not change it"; break;
	case WriteAccess::no_directory:
		text = "can't be created, its directory " + shown(directory_of(path.text())) +
		       " doesn't exist";
		break;
	case WriteAccess::directory_not_writable:
		text = "can't be created, this user may not add files to its directory";
		break;
	}
	KitProgram program = bulletin_programs[i].program;
	add_line(report, "  " + std::string(name_of(program)) + " writes " + shown(path.view()) + ": " + text);
	report.facts.bulletins[i] = {true, std::string(path.text()), writable(access), text};
	if (!writable(access))
		stop_bulletin(report, program, path);
}

// Two bulletin paths name one file when they are the same text or, for
// files that exist, when the system finds one file under both.
bool same_bulletin(const BulletinPath& a, const BulletinPath& b)
{
	return !a.empty() && !b.empty() && (a.text() == b.text() || same_file(a.c_str(), b.c_str()));
}

void check_bulletin_files(CheckReport& report, Board& board)
{
	if (!board.settings_read)
		return;
	board.bulletins = {all_time_bulletin_path(board.of(SettingsUse::all_time).bulletin_path.view()),
	                   monthly_bulletin_path(board.of(SettingsUse::monthly).bulletin_path.view())};
	add_heading(report, "Bulletin files, line 2");
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
		report_bulletin_place(report, i, board.bulletins[i]);
	report.facts.bulletins_same_file = same_bulletin(board.bulletins[0], board.bulletins[1]);
	if (report.facts.bulletins_same_file)
		add_warning(report, "bulletins-same-file", "yrtall and yrtmonth both write " + shown(board.bulletins[1].view()) +
		                        ": whichever runs later replaces the other's screen");
}

// ---- A run as root ----------------------------------------------------------------

// Run as root, the programs open only files and folders that root owns and
// no one else may write. yrtcheck opens nothing for writing, so it looks at
// each file the others would open and says which they would refuse, and
// whose it is: each such program stops with that file's open message.
void check_root_rule(CheckReport& report, const Board& board)
{
	if (!board.settings_read || !report.facts.root.running_as_root)
		return;
	add_heading(report, "Run as root");
	std::string_view user_file = board.of(SettingsUse::maintenance).user_file_path.text();
	std::string journal = journal_path(board.of(SettingsUse::maintenance).user_file_path.c_str());
	// Each file, the programs that open it, and the message each then stops
	// with: a journal that can't be written fails the close's first write.
	struct Opened {
		std::string_view path;
		std::initializer_list<KitProgram> programs;
		std::string message;
	};
	const Opened opened[] = {
	    {board.bulletins[0].text(), {KitProgram::yrtall},
	     message_text(bulletin_open_failure, board.bulletins[0].text())},
	    {board.bulletins[1].text(), {KitProgram::yrtmonth},
	     message_text(bulletin_open_failure, board.bulletins[1].text())},
	    {user_file, user_file_programs, message_text(user_file_open_failure, user_file)},
	    {journal, close_programs, message_text(user_file_write_failure, user_file)},
	};
	for (const Opened& o : opened) {
		std::uint32_t owner = 0;
		if (std::optional<RootRefusal> refusal = root_refusal(std::string(o.path).c_str(), owner))
			add_root_refusal(report, o.path, *refusal, owner, o.programs, o.message);
	}
	if (report.facts.root.refusals.empty())
		add_line(report, "  every file the programs open passes the checks of a run as root");
}

// ---- The user file ---------------------------------------------------------------

// One walk over the whole records, as the bulletin programs see them.
void count_user_file(SharedUserFile& user_file, UserFileFacts& facts)
{
	facts.size = file_length(user_file.file);
	UserRecord record;
	rewind_user_file(user_file);
	while (read_user_record(user_file, record)) {
		++facts.records;
		unsigned char total_state = record.bytes[stored_total_offset];
		if (total_state == stored_total_rolled)
			++facts.rolled_over;
		else if (total_state == stored_total_emptied)
			++facts.emptied;
		else
			++facts.untouched;
		std::uint16_t counter = month_counter(record);
		if (counter > 0)
			++facts.counters_above_zero;
		if (is_excluded(record)) {
			++facts.excluded;
			continue;
		}
		facts.month_messages += counter;
		const std::array<std::uint16_t, 2> value = {tested_value(stored_total_text(record)), counter};
		for (std::size_t i = 0; i < value.size(); ++i) {
			facts.at_threshold[i] += value[i] >= bulletin_programs[i].threshold;
			facts.at_raised[i] += value[i] >= bulletin_programs[i].raised;
		}
	}
	facts.read_failed = user_file.read_failed;
	std::uint64_t whole = facts.records * record_size;
	if (facts.size >= 0 && static_cast<std::uint64_t>(facts.size) > whole)
		facts.partial_record_bytes = static_cast<std::uint64_t>(facts.size) - whole;
}

void report_user_file_facts(CheckReport& report, const UserFileFacts& facts)
{
	std::string size = facts.size < 0 ? std::string("size unknown")
	                                  : plural(static_cast<std::uint64_t>(facts.size), "byte", "bytes");
	add_line(report, "  " + size + ": " + plural(facts.records, "whole record", "whole records"));
	if (facts.read_failed) {
		add_warning(report, "user-file-read-error", "a read error after " +
		                        plural(facts.records, "whole record", "whole records") +
		                        ": yrtall, yrtmonth, yrtroll and yrtback stop there with their read messages");
		return;
	}
	if (facts.partial_record_bytes > 0)
		add_warning(report, "user-file-partial-record", "a partial record of " +
		                        plural(facts.partial_record_bytes, "byte", "bytes") +
		                        " follows the last whole record; no program uses it");
	if (facts.records == 0) {
		add_warning(report, "user-file-no-records", "the user file holds no whole record: the bulletins will show nobody");
		return;
	}
	add_line(report, "  excluded users: " + std::to_string(facts.excluded));
	add_line(report, "  stored totals: " + std::to_string(facts.rolled_over) +
	                     " rolled over (yrtroll added a month in), " + std::to_string(facts.emptied) +
	                     " emptied (yrtback took it back out), " + std::to_string(facts.untouched) +
	                     " untouched (neither has written it)");
	add_line(report, "  month counters above 0: " + std::to_string(facts.counters_above_zero) +
	                     "; messages this month: " + std::to_string(facts.month_messages) +
	                     ", excluded users not counted");
}

// The user file as the four programs that open it find it: opened shared and
// read-only here, as the bulletin programs open it.
void check_user_file(CheckReport& report, Board& board)
{
	if (!board.settings_read)
		return;
	const Settings& settings = board.of(SettingsUse::maintenance);
	const char* path = settings.user_file_path.c_str();
	std::string open_failure = message_text(user_file_open_failure, settings.user_file_path.text());
	add_heading(report, "User file, line 1: " + shown(settings.user_file_path.view()));
	UserFileFacts& user_facts = report.facts.user_file;
	user_facts.known = true;
	user_facts.path = settings.user_file_path.text();
	auto user_file = std::make_unique<SharedUserFile>();
	if (!open_user_file_shared(path, *user_file)) {
		user_facts.why_not = user_file->file.refusal() == OpenRefusal::root
		                         ? std::string("a run as root refuses it, see above")
		                         : why_unreadable(path, "this user may not read it", "there is no such file");
		add_line(report, "  can't be opened for reading, " + user_facts.why_not);
		stop_each(report, user_file_programs, open_failure);
		return;
	}
	user_facts.readable = true;
	user_facts.writable = writable(can_write(path));
	if (!user_facts.writable) {
		add_line(report, "  can't be written: yrtroll and yrtback can't close the month");
		stop_each(report, close_programs, open_failure);
	}
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
		if (bulletin_is_user_file(board.bulletins[i], settings)) {
			KitProgram program = bulletin_programs[i].program;
			add_warning(report, "bulletin-is-user-file", std::string(name_of(program)) +
			                        "'s bulletin is the user file: it refuses to write over it");
			stop_bulletin(report, program, board.bulletins[i]);
		}
	count_user_file(*user_file, user_facts);
	report_user_file_facts(report, user_facts);
	// The bulletin programs meet the read error in their scan; yrtroll and
	// yrtback in their walk, after the month close's state (see there).
	if (user_facts.read_failed)
		stop_each(report, {KitProgram::yrtall, KitProgram::yrtmonth},
		          message_text(bulletin_user_file_read_failure, settings.user_file_path.text()));
	board.user_file = std::move(user_file);
}

// ---- The standings ---------------------------------------------------------------

constexpr std::size_t top_places_shown = 3;

void report_top_places(CheckReport& report, const Standings& standings)
{
	if (standings.count == 0) {
		add_line(report, "    nobody qualifies");
		return;
	}
	std::size_t shown_places = std::min(standings.count, top_places_shown);
	for (std::size_t i = 0; i < shown_places; ++i) {
		const StandingsEntry& entry = standings.slots[i];
		std::string text = "    " + std::to_string(i + 1) + ". " +
		                   std::to_string(entry_value(entry)) + "  ";
		append_cp437(text, entry_name(entry));
		add_line(report, text);
	}
}

// The places as the screen shows them: the entries in their order, up to
// ten; after the first, a count of 0 ends them, as it ends them on the
// screen.
std::vector<PlaceFacts> screen_places_of(const Standings& standings)
{
	std::vector<PlaceFacts> places;
	std::size_t count = std::min(standings.count, screen_places);
	for (std::size_t i = 0; i < count; ++i) {
		const StandingsEntry& entry = standings.slots[i];
		std::int32_t value = entry_value(entry);
		if (i > 0 && value == 0)
			break;
		std::span<const unsigned char> name = entry_name(entry);
		places.push_back({i + 1, std::string(name.begin(), name.end()), value});
	}
	return places;
}

// One bulletin program's table as the report tells it: how many qualify at
// the threshold the table ended at, which may be more than it keeps.
void report_table(CheckReport& report, std::size_t i, const Standings& standings)
{
	const BulletinProgram& bulletin = bulletin_programs[i];
	bool raised = standings.threshold != bulletin.threshold;
	const UserFileFacts& users = report.facts.user_file;
	StandingsFacts& facts = report.facts.standings[i];
	facts = {true,
	         raised ? users.at_raised[i] : users.at_threshold[i],
	         standings.count,
	         standings.threshold,
	         standings.total,
	         raised,
	         screen_places_of(standings)};
	std::string name(name_of(bulletin.program));
	// A table at 0 takes everyone who is not excluded.
	auto with = [](std::uint16_t threshold) { return " with " + std::to_string(threshold) + " or more"; };
	if (raised)
		add_note(report, bulletin.overflow_id,
		         "more than " + std::to_string(bulletin.max_entries) + " users " +
		             (bulletin.threshold > 0 ? "have a " + std::string(bulletin.ranked_by) + " of " +
		                                           std::to_string(bulletin.threshold) + " or more"
		                                     : std::string("are not excluded")) +
		             ": the table overflows, so " + name + " ranks only users" +
		             with(standings.threshold) + std::string(bulletin.unit));
	add_line(report, "  " + name + ", by " + std::string(bulletin.ranked_by) + ": " +
	                     plural(facts.qualifying, "user", "users") +
	                     (standings.threshold > 0 ? with(standings.threshold)
	                                              : std::string(", everyone not excluded")) +
	                     "; Total Msgs. " + std::to_string(standings.total));
	if (raised && facts.kept >= bulletin.max_entries)
		add_note(report, bulletin.full_id,
		         "the table is full again: " + plural(facts.qualifying, "user qualifies", "users qualify") +
		             " and " + name + " keeps the " + std::to_string(bulletin.max_entries) +
		             " highest " + std::string(bulletin.ranked_by) + "s");
	report_top_places(report, standings);
}

void check_standings(CheckReport& report, Board& board)
{
	if (!board.user_file)
		return;
	board.ranked = true;
	add_heading(report, "Standings");
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i) {
		rewind_user_file(*board.user_file);
		bulletin_programs[i].scan(*board.user_file, board.tables[i]);
		standings_sort(board.tables[i]);
		report_table(report, i, board.tables[i]);
	}
}

// ---- The screens -----------------------------------------------------------------

// Each bulletin program's screen as it would write it now; a program that
// would stop writes none, and the preview says so.
void check_previews(CheckReport& report, const Board& board)
{
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i) {
		const BulletinProgram& bulletin = bulletin_programs[i];
		const ProgramOutcome& o = outcome(report, bulletin.program);
		std::string heading = "Preview of " + std::string(o.program) + "'s screen";
		if (o.stops || !board.ranked) {
			add_heading(report, heading + ": none, " + std::string(o.program) +
			                        " stops before it writes one");
			continue;
		}
		add_heading(report, heading + ", " + shown(board.bulletins[i].view()));
		BulletinScreen screen;
		write_bulletin_screen(screen, bulletin.kind, board.tables[i], board.of(bulletin.use));
		append_cp437_screen(report.text, screen.bytes);
		report.facts.screens[i] = {true, std::string(screen.bytes.begin(), screen.bytes.end())};
	}
}

// ---- The month close ---------------------------------------------------------------

// A journal left by a month close that was stopped: the next run of the
// same program finishes it; one that can't be used stops both maintenance
// programs with the user file's open message.
void report_journal(CheckReport& report, const SharedUserFile& user_file, const Settings& settings)
{
	MonthCloseFacts& facts = report.facts.month_close;
	facts.journal_path = journal_path(settings.user_file_path.c_str());
	std::string journal = shown(facts.journal_path);
	JournalBlock left;
	FileIdentity identity;
	switch (read_journal(facts.journal_path.c_str(), left)) {
	case JournalState::none:
		return;
	case JournalState::found:
		if (file_identity(user_file.file, identity) && identity == left.user_file) {
			facts.journal = "interrupted";
			facts.step = left.step == CloseStep::roll_back ? "roll-back" : "roll-over";
			facts.first_record = left.offset / record_size + 1;
			add_warning(report, "interrupted-close",
			            left.step == CloseStep::roll_back
			                ? "undoing a month close was interrupted; run yrtback again"
			                : "a month close was interrupted; run yrtroll again");
			return;
		}
		facts.journal = "other-file";
		add_warning(report, "journal-of-another-file",
		            "the journal " + journal + " was left by a month close of another user file");
		break;
	case JournalState::damaged:
	case JournalState::unreadable:
		facts.journal = "unreadable";
		add_warning(report, "journal-unreadable",
		            "the journal " + journal + " of a month close can't be read");
		break;
	}
	stop_each(report, close_programs, message_text(user_file_open_failure, settings.user_file_path.text()));
}

// A close that runs now holds the user file's lock. The look takes the
// shared lock on an open of its own and lets it go at once, as a bulletin
// program would, so it keeps a close out for no longer than that.
bool report_running_close(CheckReport& report, const Settings& settings)
{
	FileHandle look = open_shared_read(settings.user_file_path.c_str());
	if (!look.is_open() || lock_file(look, LockKind::shared, 0))
		return false;
	report.facts.month_close.running = true;
	add_warning(report, "month-close-running",
	            "a month close is running now: yrtroll or yrtback holds the user file, so the "
	            "figures above may be half written; yrtall and yrtmonth wait up to " +
	                std::to_string(month_close_wait_seconds) +
	                " seconds for it, a second yrtroll or yrtback stops at once");
	stop_each(report, close_programs, message_text(user_file_lock_failure, settings.user_file_path.text()));
	return true;
}

void check_month_close(CheckReport& report, const Board& board)
{
	if (!board.user_file)
		return;
	const SharedUserFile& user_file = *board.user_file;
	const Settings& settings = board.of(SettingsUse::maintenance);
	add_heading(report, "Month close");
	report.facts.month_close.known = true;
	// A running close keeps a journal too; only one that no run holds was
	// left by an interrupted one.
	if (!report_running_close(report, settings)) {
		report_journal(report, user_file, settings);
		if (report.facts.month_close.journal == "none")
			add_line(report, "  no close is running, and none was left unfinished");
	}
	// A close takes the lock and looks at the journal before its walk reads
	// the records, so a read error is the message of a close that gets there.
	if (report.facts.user_file.read_failed)
		stop_each(report, close_programs, message_text(user_file_read_failure, settings.user_file_path.text()));
}

// ---- The first-of-month script -----------------------------------------------------

// The script yrtfirst runs on the 1st of a month, and whether it can.
void report_script(CheckReport& report)
{
	FirstOfMonthFacts& facts = report.facts.first_of_month;
	facts.known = true;
	facts.looked_for.assign(script_names.begin(), script_names.end());
	facts.script = first_of_month_script().value_or(std::string_view());
	outcome(report, KitProgram::yrtfirst).remark =
	    facts.script.empty() ? std::string("on the 1st of a month it finds no script")
	                         : "on the 1st of a month it runs " + shown(facts.script);
	if (facts.script.empty()) {
		add_warning(report, "first-of-month-script-missing",
		            "neither " + shown(script_names[0]) + " nor " + shown(script_names[1]) +
		                " is in " + shown(report.facts.directory) +
		                ": on the 1st of a month yrtfirst has no script to run, and the month is "
		                "not closed");
		return;
	}
	std::string script(facts.script);
	facts.readable = can_read(script.c_str());
	if (!facts.readable) {
		add_warning(report, "first-of-month-script-unreadable",
		            shown(facts.script) + " is there, but this user may not read it: on the 1st "
		            "of a month yrtfirst's run of it fails");
		return;
	}
	std::uint32_t owner = 0;
	if (std::optional<RootRefusal> refusal = root_refusal(script.c_str(), owner)) {
		add_root_refusal(report, script, *refusal, owner, {KitProgram::yrtfirst}, {});
		return;
	}
	add_line(report, "  on the 1st of a month yrtfirst runs " + shown(facts.script) +
	                     ": it is there and can be read");
}

// What the next yrtfirst --catch-up does: its name for the JSON report, and
// the report's words after what the record says, as a warning where the run
// would fail. The month of a run that runs the script follows its words.
struct CatchUpWords {
	CatchUp step;
	std::string_view name;
	std::string_view warning_id;   // none for a line of its own
	std::string_view text;
};

constexpr std::array<CatchUpWords, 5> catch_up_words = {{
    {CatchUp::run_job, "run-job", {}, "; the next yrtfirst --catch-up runs the script for "},
    {CatchUp::nothing, "nothing", {}, "; yrtfirst --catch-up runs nothing more this month"},
    {CatchUp::wait_for_the_first, "wait-for-the-first", {},
     "; yrtfirst --catch-up starts on the next 1st of a month (or, if this month was closed by "
     "hand, after --mark-done)"},
    {CatchUp::unfinished, "unfinished", "catch-up-unfinished",
     ": that month's job did not finish, so yrtfirst --catch-up runs nothing and exits 1; finish "
     "the month by hand, then run yrtfirst --catch-up --mark-done"},
    {CatchUp::future, "future", "catch-up-record-future",
     ", a month after today's (a clock set back?): yrtfirst --catch-up runs nothing and exits 1"},
}};

// The record of yrtfirst --catch-up, read as yrtfirst reads it, and what its
// next run does today. Plain yrtfirst reads no record: this matters only to a
// board that schedules --catch-up.
void report_catch_up(CheckReport& report)
{
	FirstOfMonthFacts& facts = report.facts.first_of_month;
	const std::string record_file = shown(std::string_view(month_record_file));
	RecordBytes bytes;
	Refusal refusal;
	std::optional<MonthRecord> record;
	switch (read_month_record_file(bytes, refusal)) {
	case FileOutcome::absent:
		break;
	case FileOutcome::done:
		record = read_month_record(bytes.text());
		if (!record) {
			facts.record = "damaged";
			add_warning(report, "catch-up-record-damaged",
			            record_file + " is not one line \"YYYY-MM started\" or \"YYYY-MM done\": "
			            "yrtfirst --catch-up runs nothing and exits 1 until it is mended");
			return;
		}
		break;
	case FileOutcome::refused:
		facts.record = "refused";
		add_root_refusal(report, month_record_file, refusal.reason, refusal.uid,
		                 {KitProgram::yrtfirst}, {});
		return;
	case FileOutcome::busy:
	case FileOutcome::failed:
		facts.record = "unreadable";
		add_warning(report, "catch-up-record-unreadable",
		            record_file + " can't be read: yrtfirst --catch-up runs nothing and exits 1");
		return;
	}
	LocalDate today = local_today();
	std::string this_month(month_text({today.year, today.month, JobState::started}).text());
	std::string says;
	if (record) {
		facts.record = "valid";
		MonthRecordLine line = month_record_line(*record);
		facts.record_line = line.text().substr(0, line.text().find_first_of("\r\n"));
		facts.month = month_text(*record).text();
		says = record_file + " says " + shown(facts.record_line);
	} else {
		says = record_file + ": none yet";
	}
	CatchUp step = catch_up_step(record, today);
	const CatchUpWords& words = *std::find_if(catch_up_words.begin(), catch_up_words.end(),
	                                          [step](const CatchUpWords& w) { return w.step == step; });
	facts.next_catch_up = words.name;
	std::string text = says + std::string(words.text);
	if (step == CatchUp::run_job) {
		facts.month = this_month;
		text += this_month;
	}
	if (words.warning_id.empty())
		add_line(report, "  " + text);
	else
		add_warning(report, words.warning_id, text);
}

void check_first_of_month(CheckReport& report)
{
	add_heading(report, "First-of-month script");
	report_script(report);
	report_catch_up(report);
}

// ---- The verdict -----------------------------------------------------------------

void check_outcomes(CheckReport& report)
{
	add_heading(report, "Programs");
	std::size_t stopping = 0;
	for (const ProgramOutcome& o : report.outcomes) {
		std::string text = "  " + std::string(o.program);
		if (o.stops) {
			++stopping;
			text += " stops with " + shown(o.message);
		} else {
			text += " runs as configured";
			if (!o.remark.empty())
				text += "; " + o.remark;
		}
		add_line(report, text);
	}
	std::string result = stopping == 0 ? std::string("Result: all five programs run as configured")
	                                    : "Result: " + std::to_string(stopping) +
	                                          " of the five programs would stop";
	result += report.warnings == 0
	              ? std::string("; no warnings")
	              : "; " + plural(static_cast<std::uint64_t>(report.warnings), "warning", "warnings");
	add_line(report, result);
}

} // namespace

std::string quoted_message(std::span<const unsigned char> message)
{
	return shown(message);
}

int check_exit_status(const CheckReport& report)
{
	bool stops = std::any_of(report.outcomes.begin(), report.outcomes.end(),
	                         [](const ProgramOutcome& o) { return o.stops; });
	return stops ? exit_failure : exit_success;
}

CheckReport check_board(const CheckOptions& options)
{
	CheckReport report;
	for (std::size_t i = 0; i < kit_programs; ++i)
		report.outcomes[i].program = kit[i].name;
	add_line(report, "yrtcheck: what the kit will do in this directory");
	report.facts.directory = current_directory();
	Board board;
	check_settings(report, board);
	check_date_line(report, board);
	check_bulletin_files(report, board);
	check_root_rule(report, board);
	check_user_file(report, board);
	check_month_close(report, board);
	check_standings(report, board);
	check_first_of_month(report);
	if (options.preview)
		check_previews(report, board);
	check_outcomes(report);
	return report;
}

} // namespace yrt
