// SPDX-License-Identifier: MIT
#include "settings_check.h"

#include "bulletin_file.h"
#include "clock.h"
#include "date_check.h"
#include "dates.h"
#include "files.h"
#include "messages.h"
#include "outcomes.h"
#include "screen.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace yrt {

namespace {

// The programs that take line `number`, in the report's order.
std::vector<std::string_view> line_programs(int number)
{
	std::vector<std::string_view> programs;
	for (const KitProgramInfo& program : kit)
		if (program.reads_settings && format_of_line(number).taken_by(program.use))
			programs.push_back(program.name);
	return programs;
}

bool has_control_bytes(std::span<const unsigned char> text)
{
	return std::any_of(text.begin(), text.end(),
	                   [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

void find_line_ends(SettingsFacts& facts, const SettingsFile& file)
{
	for (const SettingsLine& line : file.lines)
		if (line.present && line.end == LineEnd::lf)
			++facts.lines_ending_in_lf;
	facts.last_line_unended =
	    file.lines_present > 0 && file.line(file.lines_present).end == LineEnd::none;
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

// The folders of a DOS path, its drive left out: "C:\\BBS\\USERS" gives
// "BBS" and "USERS".
std::vector<std::string> dos_components(std::string_view path)
{
	if (path.size() >= 2 && path[1] == ':')
		path.remove_prefix(2);
	std::vector<std::string> parts;
	std::string part;
	for (char c : path) {
		if (c != '\\' && c != '/') {
			part += c;
			continue;
		}
		if (!part.empty())
			parts.push_back(std::move(part));
		part.clear();
	}
	if (!part.empty())
		parts.push_back(std::move(part));
	return parts;
}

// Whether `path`, written with "/", names what a program needs there: the
// user file (line 1) itself, a bulletin (line 2) a directory to go in.
bool names_what_is_there(int line, const std::string& path)
{
	if (line == 1)
		return path_kind(path.c_str()) == PathKind::regular_file;
	return path_kind(std::string(directory_of(path)).c_str()) == PathKind::directory;
}

// The name in `folder` that is `name` or, failing that, differs from it only
// in case (a board copied from DOS, whose names have no case); `name`
// itself when there is neither.
std::string name_as_found(const std::string& folder, const std::string& name)
{
	auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
	std::string here = folder.empty() ? std::string(".") : folder;
	if (path_kind((folder.empty() ? name : folder + "/" + name).c_str()) != PathKind::missing)
		return name;
	for (const std::string& found : names_in_folder(here.c_str(), {})) {
		if (found.size() != name.size())
			continue;
		bool same = true;
		for (std::size_t i = 0; i < name.size() && same; ++i)
			same = lower(found[i]) == lower(name[i]);
		if (same)
			return found;
	}
	return name;
}

// The path as it would be written here, from the board's directory: no
// drive, "/" between folders, and the folders of the DOS board that are not
// here left off the front, so that the path leads to what is really there
// ("C:\\BBS\\USERS.DAT" is "USERS.DAT" on a board whose directory holds
// it). The whole path, found false, when no shorter one does either.
DosPathFacts dos_path_facts(int line, std::string_view path)
{
	std::vector<std::string> parts = dos_components(path);
	DosPathFacts dos{line, std::string(path), {}, {}, false};
	for (std::size_t first = 0; first < parts.size(); ++first) {
		// Each folder as it is spelt here; the file too on line 1, which
		// names one that is there, while line 2's is made as written.
		std::string candidate;
		for (std::size_t i = first; i < parts.size(); ++i) {
			bool last = i + 1 == parts.size();
			std::string part = last && line == 2 ? parts[i] : name_as_found(candidate, parts[i]);
			candidate += (i == first ? "" : "/") + part;
		}
		if (first == 0)
			dos.posix = candidate;
		if (names_what_is_there(line, candidate)) {
			dos.posix = candidate;
			dos.found = true;
			break;
		}
	}
	return dos;
}

void find_dos_paths(SettingsFacts& facts, const Board& board)
{
	if (dos_paths)
		return;
	std::string_view user_file = board.of(SettingsUse::maintenance).user_file_path.text();
	std::string_view bulletin = board.of(SettingsUse::monthly).bulletin_path.text();
	if (is_dos_path(user_file))
		facts.dos_paths.push_back(dos_path_facts(1, user_file));
	if (is_dos_path(bulletin)) {
		BulletinPath all_time = all_time_bulletin_path(board.of(SettingsUse::all_time).bulletin_path.view());
		DosPathFacts dos = dos_path_facts(2, bulletin);
		dos.all_time_file = all_time.text();
		facts.dos_paths.push_back(std::move(dos));
	}
}

// The first character of `text` that is UTF-8 for a letter or a mark of
// punctuation, where the programs take CP437 (and callers see two or three
// characters for it). A pair of CP437 box characters may be valid UTF-8 as
// well ("\xC8\xBC", a corner and a corner, is U+023C): of the letters past
// Latin Extended-A only those whose second byte is no CP437 box or shade
// character (0xB0 and up) count, so that box art is never taken for text.
std::string_view utf8_text_in(std::string_view text)
{
	auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
	auto follows = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
	for (std::size_t i = 0; i < text.size(); ++i) {
		unsigned char lead = byte(i);
		if (lead >= 0xC3 && lead <= 0xC9 && follows(i + 1) && !follows(i + 2)) {
			unsigned next = byte(i + 1);
			// U+00C0-U+017F, then U+0180-U+024F.
			if (lead <= 0xC5 || (next < 0xB0 && (lead < 0xC9 || next < 0x90)))
				return text.substr(i, 2);
		}
		if (lead == 0xE2 && follows(i + 1) && follows(i + 2) && !follows(i + 3) && byte(i + 1) == 0x80 &&
		    byte(i + 2) >= 0x90 && byte(i + 2) <= 0xA7)
			return text.substr(i, 3);   // U+2010-U+2027: dashes, quotes, the ellipsis
	}
	return {};
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

void find_utf8_text(SettingsFacts& facts)
{
	for (std::size_t i = 0; i < facts.lines.size(); ++i) {
		std::string_view raw = facts.lines[i].raw;
		if (i == 0 && raw.starts_with(byte_order_mark)) {
			facts.byte_order_mark = true;
			raw.remove_prefix(byte_order_mark.size());
		}
		if (std::string_view found = utf8_text_in(raw); !found.empty())
			facts.utf8_text.push_back({static_cast<int>(i + 1), std::string(found)});
	}
}

// A name that differs from `name` only in case, in the current directory.
std::string name_in_other_case(std::string_view name)
{
	auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
	for (const std::string& found : names_in_folder(".", {})) {
		if (found.size() != name.size() || found == name)
			continue;
		bool same = true;
		for (std::size_t i = 0; i < name.size() && same; ++i)
			same = lower(found[i]) == lower(name[i]);
		if (same && path_kind(found.c_str()) == PathKind::regular_file)
			return found;
	}
	return {};
}

// UTF-16, as a Windows editor saves "Unicode" text: a byte-order mark, or
// every other byte of line 1 a NUL. The programs read it byte by byte, so
// each line holds NULs and ends in a NUL-led line end.
std::string_view utf16_form(std::string_view line)
{
	if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"))
		return "UTF-16";
	if (line.size() >= 2 && line[0] != 0 && line[1] == 0)
		return "UTF-16LE";
	if (line.size() >= 2 && line[0] == 0 && line[1] != 0)
		return "UTF-16BE";
	return {};
}

std::size_t trailing_blanks(std::string_view text)
{
	std::size_t kept = text.find_last_not_of(" \t");
	return kept == std::string_view::npos ? text.size() : text.size() - kept - 1;
}

void find_unreadable_settings(ReportFacts& facts, const SettingsFile& file, const FileHandle& refused)
{
	if (refused.refusal() == OpenRefusal::root) {
		facts.settings.why_not = Unreadable::refused_as_root;
		add_root_refusal(facts, RefusalSection::settings, settings_file_name, refused.root_reason(),
		                 refused.owner(), user_file_programs, message_text({settings_open_failure}));
		return;
	}
	// Every program that needs a line it couldn't read stops with the
	// settings file's message.
	facts.settings.why_not = why_unreadable(settings_file_name);
	if (facts.settings.why_not == Unreadable::missing && !dos_paths)
		facts.settings.near_name = name_in_other_case(settings_file_name);
	for (std::size_t i = 0; i < kit.size(); ++i)
		if (kit[i].reads_settings && file.lines_read < settings_lines_read(kit[i].use))
			stop(facts, static_cast<KitProgram>(i), message_text({settings_open_failure}));
}

// Month 13 and more with a day of 12 or less: month and day were written
// the other way round (DD,MM,YYYY), and the line that means that day is the
// fix.
void find_swapped_date(DateFacts& date)
{
	const DateLineReading& reading = date.reading;
	const ReferenceDate& read = reading.read;
	if (!reading.has_fields || read.month <= 12 || read.day < 1 || read.day > 12)
		return;
	ReferenceDate swapped{read.day, read.month, read.year};
	std::string line = date_line_for(swapped);
	std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(line.data()), line.size());
	if (line.empty() || !read_date_line(bytes).on_calendar)
		return;
	date.swapped_line = line;
	date.swapped_date = iso_date({swapped.year, swapped.month, swapped.day});
}

} // namespace

void check_settings(ReportFacts& facts, Board& board)
{
	facts.root.running_as_root = running_as_root();
	FileHandle refused;
	board.settings_read = read_settings_file(board.settings_file, settings_line_count, refused);
	if (!board.settings_read) {
		find_unreadable_settings(facts, board.settings_file, refused);
		return;
	}
	for (std::size_t i = 0; i < use_count; ++i)
		board.by_use[i] = settings_for(static_cast<SettingsUse>(i), board.settings_file);
	SettingsFacts& settings = facts.settings;
	settings.readable = true;
	settings.lines_present = static_cast<std::size_t>(board.settings_file.lines_present);
	settings.more_lines = board.settings_file.more_lines;
	for (int number = 1; number <= settings_line_count; ++number) {
		const SettingsLine& line = board.line(number);
		const SettingsLineFormat& format = format_of_line(number);
		std::span<const unsigned char> raw = line.text(SettingsLine::raw_room);
		std::span<const unsigned char> value = line.text(format.max);
		settings.lines[static_cast<std::size_t>(number - 1)] = {
		    format.purpose, line_programs(number), line.present, std::string(raw.begin(), raw.end()),
		    line.length,    format.max,            std::string(value.begin(), value.end()),
		    has_control_bytes(value)};
	}
	find_line_ends(settings, board.settings_file);
	settings.utf16 = utf16_form(settings.lines[0].raw);
	if (!settings.utf16.empty())
		return;
	find_dos_paths(settings, board);
	find_utf8_text(settings);
	settings.bulletin_trailing_blanks = trailing_blanks(settings.lines[1].value);
}

void check_date_line(ReportFacts& facts, const Board& board)
{
	if (!board.settings_read)
		return;
	std::span<const unsigned char> line =
	    board.line(reference_date_line).text(format_of_line(reference_date_line).max);
	DateFacts& date = facts.date;
	date.known = true;
	date.reading = read_date_line(line);
	date.counts_to = iso_date(date.reading.counted);
	if (DatesMeant words = date_in_words(line); words.count > 0) {
		date.in_words = true;
		date.meant.assign(words.dates.begin(), words.dates.begin() + static_cast<std::ptrdiff_t>(words.count));
	} else if (!date.reading.has_comma) {
		DatesMeant meant = dates_meant(line);
		date.meant.assign(meant.dates.begin(), meant.dates.begin() + static_cast<std::ptrdiff_t>(meant.count));
	}
	LocalDate today = local_today();
	FixedText<11> counter = day_counter_text(date.reading.read, today);
	date.today = iso_date({today.year, today.month, today.day});
	date.day_counter = counter.text();
	constexpr std::size_t room = counter_text_position - day_counter_position;
	if (counter.length > room && !board.of(SettingsUse::all_time).counter_text.empty())
		date.counter_over = counter.length - room;
	find_swapped_date(date);
}

} // namespace yrt
