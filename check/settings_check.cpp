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

void find_dos_paths(SettingsFacts& facts, const Board& board)
{
	if (dos_paths)
		return;
	std::string_view user_file = board.of(SettingsUse::maintenance).user_file_path.text();
	std::string_view bulletin = board.of(SettingsUse::monthly).bulletin_path.text();
	if (is_dos_path(user_file))
		facts.dos_paths.push_back({1, std::string(user_file), {}, posix_spelling(user_file)});
	if (is_dos_path(bulletin)) {
		BulletinPath all_time = all_time_bulletin_path(board.of(SettingsUse::all_time).bulletin_path.view());
		facts.dos_paths.push_back(
		    {2, std::string(bulletin), std::string(all_time.text()), posix_spelling(bulletin)});
	}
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
	for (std::size_t i = 0; i < kit.size(); ++i)
		if (kit[i].reads_settings && file.lines_read < settings_lines_read(kit[i].use))
			stop(facts, static_cast<KitProgram>(i), message_text({settings_open_failure}));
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
	find_dos_paths(settings, board);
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
	if (!date.reading.has_comma) {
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
}

} // namespace yrt
