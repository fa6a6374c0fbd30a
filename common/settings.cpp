// SPDX-License-Identifier: MIT
#include "settings.h"

#include "number.h"

#include <algorithm>
#include <memory>

namespace yrt {

namespace {

struct FileCloser {
	void operator()(std::FILE* f) const { std::fclose(f); }
};
using SettingsFile = std::unique_ptr<std::FILE, FileCloser>;

// A window of at most `count` bytes of `line` from `start`, empty past its end.
std::span<const unsigned char> window(std::span<const unsigned char> line, std::size_t start,
                                      std::size_t count)
{
	if (start >= line.size())
		return {};
	return line.subspan(start, std::min(count, line.size() - start));
}

} // namespace

bool read_settings_line(std::FILE* file, SettingsLine& line)
{
	line = SettingsLine{};
	bool last_was_cr = false;
	for (;;) {
		int c = std::getc(file);
		if (c == EOF)
			break;
		line.present = true;
		if (c == '\n') {
			line.ended_by_lf = true;
			if (last_was_cr) {
				line.ended_by_cr_lf = true;
				--line.length;   // the CR belongs to the line end
			}
			break;
		}
		if (line.length < SettingsLine::raw_room)
			line.raw[line.length] = static_cast<unsigned char>(c);
		++line.length;
		last_was_cr = c == '\r';
	}
	// A file cut after the CR of its last CR LF: that CR is a line end too,
	// or it would end up in a path or on the caller's screen.
	if (last_was_cr && !line.ended_by_lf)
		--line.length;
	return std::ferror(file) == 0;
}

int settings_lines_read(SettingsUse use)
{
	return use == SettingsUse::maintenance ? 1 : settings_line_count;
}

std::size_t settings_line_max(SettingsUse use, int number)
{
	bool all_time = use == SettingsUse::all_time;
	bool monthly = use == SettingsUse::monthly;
	switch (number) {
	case 1: return user_file_path_max;
	case 2: return all_time || monthly ? bulletin_path_max : 0;
	case 3: return monthly ? monthly_header_max : 0;
	case 4: return monthly ? last_winner_max : 0;
	case 5: return all_time || monthly ? credit_line_max : 0;
	case 6: return all_time ? all_time_header_max : 0;
	case 7: return all_time || monthly ? date_line_max : 0;
	case 8: return all_time || monthly ? counter_text_max : 0;
	default: return 0;
	}
}

ReferenceDate parse_reference_date(std::span<const unsigned char> line)
{
	auto comma = std::find(line.begin(), line.end(), static_cast<unsigned char>(','));
	if (comma == line.end())
		return {};
	std::size_t c = static_cast<std::size_t>(comma - line.begin());
	std::size_t month_start = c >= 2 ? c - 2 : 0;
	ReferenceDate date;
	date.month = read_i16(window(line, month_start, c - month_start));
	date.day = read_i16(window(line, c + 1, 2));
	date.year = read_i16(window(line, c + 4, 4));
	return date;
}

void apply_settings_line(SettingsUse use, int number, const SettingsLine& line,
                         Settings& settings)
{
	std::size_t max = settings_line_max(use, number);
	if (max == 0)
		return;
	auto text = line.text(max);
	switch (number) {
	case 1: settings.user_file_path.assign(text); break;
	case 2: settings.bulletin_path.assign(text); break;
	case 3: settings.header_text.assign(text); break;
	case 4: settings.last_winner_text.assign(text); break;
	case 5: settings.credit_line_text.assign(text); break;
	case 6: settings.header_text.assign(text); break;
	case 7: settings.reference_date = parse_reference_date(text); break;
	case 8: settings.counter_text.assign(text); break;
	default: break;
	}
}

bool read_settings(SettingsUse use, Settings& settings)
{
	settings = Settings{};
	SettingsFile file(std::fopen(settings_file_name, "rb"));
	if (!file)
		return false;
	SettingsLine line;
	for (int number = 1; number <= settings_lines_read(use); ++number) {
		// A file that can't be read (a directory, say) counts as one that
		// can't be opened.
		if (!read_settings_line(file.get(), line))
			return false;
		apply_settings_line(use, number, line, settings);
	}
	return true;
}

} // namespace yrt
