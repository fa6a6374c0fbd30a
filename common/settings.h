// SPDX-License-Identifier: MIT
#pragma once
// The settings file "yrt_post.cfg": eight text lines written by the sysop in
// the current directory. Line 1 names the user file, line 2 places the
// bulletins, lines 3 to 8 hold the bulletins' texts and the reference date.

#include "fixed_text.h"
#include "files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace yrt {

inline constexpr const char* settings_file_name = "yrt_post.cfg";

// Which program reads the file decides how many lines are read and what each
// line gives.
enum class SettingsUse { all_time, monthly, maintenance };

inline constexpr int settings_line_count = 8;

// Maximum length of each value, in bytes.
inline constexpr std::size_t user_file_path_max = 34;
inline constexpr std::size_t bulletin_path_max = 34;
inline constexpr std::size_t monthly_header_max = 38;    // line 3
inline constexpr std::size_t last_winner_max = 20;       // line 4
inline constexpr std::size_t credit_line_max = 44;       // line 5
inline constexpr std::size_t all_time_header_max = 64;   // line 6: up to the right border
inline constexpr std::size_t counter_text_max = 42;      // line 8
inline constexpr std::size_t date_line_max = 92;         // line 7

struct ReferenceDate {
	std::int16_t month = 0;
	std::int16_t day = 0;
	std::int16_t year = 0;
};

struct Settings {
	FixedText<user_file_path_max> user_file_path;       // line 1
	FixedText<bulletin_path_max> bulletin_path;         // line 2
	FixedText<all_time_header_max> header_text;         // line 3 (monthly) or 6 (all-time)
	FixedText<last_winner_max> last_winner_text;        // line 4
	FixedText<credit_line_max> credit_line_text;        // line 5
	ReferenceDate reference_date;                       // line 7
	FixedText<counter_text_max> counter_text;           // line 8
};

// The eight lines, by number.
inline constexpr int user_file_line = 1;
inline constexpr int bulletin_path_line = 2;
inline constexpr int monthly_header_line = 3;
inline constexpr int last_winner_line = 4;
inline constexpr int credit_text_line = 5;
inline constexpr int all_time_header_line = 6;
inline constexpr int reference_date_line = 7;
inline constexpr int counter_text_line = 8;

// What a line of the settings file is for, the longest value kept of it, and
// which programs take it. Every program that takes a line keeps the same
// maximum of it.
struct SettingsLineFormat {
	std::string_view purpose;
	std::size_t max = 0;
	bool all_time = false;      // yrtall
	bool monthly = false;       // yrtmonth
	bool maintenance = false;   // yrtroll and yrtback

	constexpr bool taken_by(SettingsUse use) const
	{
		return use == SettingsUse::all_time  ? all_time
		       : use == SettingsUse::monthly ? monthly
		                                     : maintenance;
	}
};

// The settings file's format, line 1 first.
inline constexpr std::array<SettingsLineFormat, settings_line_count> settings_format{{
    {"user file", user_file_path_max, true, true, true},
    {"bulletin path", bulletin_path_max, true, true, false},
    {"monthly header", monthly_header_max, false, true, false},
    {"text after \"Last #1:\"", last_winner_max, false, true, false},
    {"credit line", credit_line_max, true, true, false},
    {"all-time header", all_time_header_max, true, false, false},
    {"reference date", date_line_max, true, true, false},
    {"text after the day counter", counter_text_max, true, true, false},
}};

constexpr const SettingsLineFormat& format_of_line(int number)
{
	return settings_format[static_cast<std::size_t>(number - 1)];
}

// How many lines a program reads from the top of the file: up to the last
// line it takes.
constexpr int settings_lines_read(SettingsUse use)
{
	int last = 0;
	for (int number = 1; number <= settings_line_count; ++number)
		if (format_of_line(number).taken_by(use))
			last = number;
	return last;
}

// How a line of the settings file ends.
enum class LineEnd {
	none,       // the file ends within the line
	lf,
	cr_lf,
	final_cr,   // a CR that is the file's last byte: a CR LF cut after its CR
};

// One line of the settings file as read: the bytes up to and including the
// next LF, or up to the end of the file. The text is the line without its
// line end (the LF and a CR just before it, or a CR that is the file's last
// byte); only its first `raw_room` bytes are kept, the rest of the line is
// skipped so that it never runs into the next line.
struct SettingsLine {
	static constexpr std::size_t raw_room = 256;
	std::array<unsigned char, raw_room> raw{};
	std::size_t length = 0;      // length of the whole text, which may pass raw_room
	bool present = false;        // false for a line past the end of the file
	LineEnd end = LineEnd::none;

	// The first `max` bytes of the text (fewer if the text is shorter).
	std::span<const unsigned char> text(std::size_t max) const
	{
		std::size_t n = length < max ? length : max;
		if (n > raw_room)
			n = raw_room;
		return {raw.data(), n};
	}
};

// The lines of a settings file as read from its top, once, for every use.
struct SettingsFile {
	std::array<SettingsLine, settings_line_count> lines{};
	int lines_read = 0;       // lines read whole; a line past the end of the file counts
	int lines_present = 0;    // lines that the file holds, of those read
	bool more_lines = false;  // the file goes on after the lines read

	const SettingsLine& line(int number) const
	{
		return lines[static_cast<std::size_t>(number - 1)];
	}
};

// A settings file held in memory, read as from disk: its first `lines_wanted`
// lines, and whether more follow.
SettingsFile settings_file_of(std::span<const unsigned char> bytes,
                              int lines_wanted = settings_line_count);

// Reads the first `lines_wanted` lines of "yrt_post.cfg" in the current
// directory, and whether more follow, through one shared read-only open,
// closed before returning. Returns false when the file can't be opened or a
// read fails; `file` then holds the lines read whole before the failure, and
// `refused`, when the open refused the file, the refusal (platform.h).
bool read_settings_file(SettingsFile& file, int lines_wanted, FileHandle& refused);
bool read_settings_file(SettingsFile& file, int lines_wanted = settings_line_count);

// The date line "MM,DD,YYYY": with the first comma at c, the month is read
// from at most the two characters just before it, the day from at most two
// characters at c + 1, the year from at most four at c + 4. Nothing is range
// checked. A line without a comma gives 0, 0, 0.
ReferenceDate parse_reference_date(std::span<const unsigned char> line);

// What a program takes from the lines: each value is the first bytes of its
// line's text, up to the line's maximum; a line the program doesn't take, or
// past the end of the file, gives an empty value.
Settings settings_for(SettingsUse use, const SettingsFile& file);

// Reads "yrt_post.cfg" from the current directory, as far as the program
// needs it, and closes it before returning. Missing lines give empty values.
// Returns false when the file can't be opened or read; the caller then
// reports settings_open_failure (messages.h), with the open's refusal in
// `refused` for the reason on stderr (fail_open).
bool read_settings(SettingsUse use, Settings& settings, FileHandle& refused);
bool read_settings(SettingsUse use, Settings& settings);

// ---- Writing one line --------------------------------------------------
//
// The kit writes one line of the settings file, line 4 (yrtmonth
// --last-winner), and keeps every other byte: the sysop's other lines, each
// line's end as it is (LF or CR LF), whatever follows line 8.

// The file that a new settings file is written to before it is renamed over
// the old one, in the same folder.
inline constexpr const char* settings_new_file_name = "yrt_post.cfg.new";

// The bytes of a settings file, `file`, with the text of line `number`
// replaced by `text` in `replaced`: the line's end, and every byte before
// and after the line, as they were. A line's text is what the reader takes
// as its text (without the LF, the CR just before it, or a CR that is the
// file's last byte). False, and `replaced` empty, when the file holds fewer
// than `number` lines.
bool settings_with_line(std::span<const unsigned char> file, int number,
                        std::span<const unsigned char> text, std::vector<unsigned char>& replaced);

// What became of a new line.
enum class LineReplaceOutcome {
	written,         // the new file is in place
	unchanged,       // the line held the text already: nothing was written
	link,            // the settings file is a symbolic link
	more_links,      // the settings file has more than one name (a hard link)
	too_few_lines,   // the file holds fewer lines than the number
	folder_closed,   // its folder takes no new file (error() says why)
	refused,         // the open of the settings file or of the new file was refused (`refused`)
	read_failed,     // the settings file couldn't be read (`error`)
	write_failed,    // the new file couldn't be written or renamed (`error`)
};

struct LineReplace {
	LineReplaceOutcome outcome = LineReplaceOutcome::written;
	int error = 0;             // the system's error number, where there is one
	FileHandle refused;        // an open that was refused, for the reason
	const char* refused_path = settings_file_name;
};

// Replaces the text of line `number` of "yrt_post.cfg" in the current
// directory by `text`: writes the whole new file as "yrt_post.cfg.new"
// beside it, with the old file's permission bits, puts it on the disk and
// renames it over the old one, so that the board and the kit always read
// either the old file or the new one whole. A settings file that is a
// symbolic link, or has more than one name, is not written: a new file would
// replace the link, or part the name from the file's other names, instead of
// changing the file they lead to. The opens follow the root rule (files.h).
LineReplace replace_settings_line(int number, std::span<const unsigned char> text);

} // namespace yrt
