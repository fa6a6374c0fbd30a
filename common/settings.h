// SPDX-License-Identifier: MIT
#pragma once
// The settings file "yrt_post.cfg": eight text lines written by the sysop in
// the current directory. Line 1 names the user file, line 2 places the
// bulletins, lines 3 to 8 hold the bulletins' texts and the reference date.

#include "fixed_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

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

// One line of the settings file as read: the bytes up to and including the
// next LF, or up to the end of the file. The text is the line without its
// line end (the LF and a CR just before it, or a CR that is the file's last
// byte); only its first `raw_room`
// bytes are kept, the rest of the line is skipped so that it never runs
// into the next line.
struct SettingsLine {
	static constexpr std::size_t raw_room = 256;
	std::array<unsigned char, raw_room> raw{};
	std::size_t length = 0;      // length of the whole text, which may pass raw_room
	bool present = false;        // false for a line past the end of the file
	bool ended_by_lf = false;    // a LF ends the line
	bool ended_by_cr_lf = false; // a CR LF ends the line

	// The first `max` bytes of the text (fewer if the text is shorter).
	std::span<const unsigned char> text(std::size_t max) const
	{
		std::size_t n = length < max ? length : max;
		if (n > raw_room)
			n = raw_room;
		return {raw.data(), n};
	}
};

// Reads the next line from `file`; a line past the end of the file comes back
// empty and not present. Returns false on a read error.
bool read_settings_line(std::FILE* file, SettingsLine& line);

// How many lines a program reads from the top of the file.
int settings_lines_read(SettingsUse use);

// The maximum length a program keeps of line `number` (1 to 8), 0 for a line
// it reads and ignores.
std::size_t settings_line_max(SettingsUse use, int number);

// The date line "MM,DD,YYYY": with the first comma at c, the month is read
// from at most the two characters just before it, the day from at most two
// characters at c + 1, the year from at most four at c + 4. Nothing is range
// checked. A line without a comma gives 0, 0, 0.
ReferenceDate parse_reference_date(std::span<const unsigned char> line);

// Takes what line `number` gives to the program into `settings`.
void apply_settings_line(SettingsUse use, int number, const SettingsLine& line,
                         Settings& settings);

// Reads "yrt_post.cfg" from the current directory, as far as the program
// needs it, and closes it before returning. Missing lines give empty values.
// Returns false when the file can't be opened or read; the caller then
// reports settings_open_failure (messages.h).
bool read_settings(SettingsUse use, Settings& settings);

} // namespace yrt
