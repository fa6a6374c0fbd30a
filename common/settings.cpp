// SPDX-License-Identifier: MIT
#include "settings.h"

#include "number.h"
#include "files.h"

#include <algorithm>
#include <utility>

namespace yrt {

namespace {

// A window of at most `count` bytes of `line` from `start`, empty past its end.
std::span<const unsigned char> window(std::span<const unsigned char> line, std::size_t start,
                                      std::size_t count)
{
	if (start >= line.size())
		return {};
	return line.subspan(start, std::min(count, line.size() - start));
}

// The one read loop over the settings file's bytes, taken a piece at a time
// as they come from the disk or from memory.
struct LineSplitter {
	SettingsFile& file;
	int lines_wanted;
	bool last_was_cr = false;

	// Whether every byte that could change `file` has been taken: the lines
	// wanted, and one byte more to tell whether the file goes on.
	bool done() const { return file.lines_read == lines_wanted && file.more_lines; }

	void take(std::span<const unsigned char> bytes)
	{
		for (unsigned char c : bytes) {
			if (file.lines_read == lines_wanted) {
				file.more_lines = true;
				return;
			}
			take_byte(c);
		}
	}

	void take_byte(unsigned char c)
	{
		SettingsLine& line = file.lines[static_cast<std::size_t>(file.lines_read)];
		if (!line.present) {
			line.present = true;
			++file.lines_present;
		}
		if (c == '\n') {
			line.end = last_was_cr ? LineEnd::cr_lf : LineEnd::lf;
			end_line();
			return;
		}
		if (line.length < SettingsLine::raw_room)
			line.raw[line.length] = c;
		++line.length;
		last_was_cr = c == '\r';
	}

	// A CR that ends the line belongs to the line end, not to its text.
	void end_line()
	{
		SettingsLine& line = file.lines[static_cast<std::size_t>(file.lines_read)];
		if (last_was_cr)
			--line.length;
		last_was_cr = false;
		++file.lines_read;
	}

	// The end of the file. A CR that is its last byte ends its line too, as
	// in a file cut after the CR of its last CR LF: kept, it would end up in
	// a path or on the caller's screen. The lines after it read as empty.
	void end_of_file()
	{
		if (file.lines_read == lines_wanted)
			return;
		if (file.lines[static_cast<std::size_t>(file.lines_read)].present) {
			if (last_was_cr)
				file.lines[static_cast<std::size_t>(file.lines_read)].end = LineEnd::final_cr;
			end_line();
		}
		file.lines_read = lines_wanted;
	}
};

constexpr std::size_t read_piece_size = 512;

} // namespace

SettingsFile settings_file_of(std::span<const unsigned char> bytes, int lines_wanted)
{
	SettingsFile file;
	LineSplitter splitter{file, lines_wanted};
	splitter.take(bytes);
	splitter.end_of_file();
	return file;
}

bool read_settings_file(SettingsFile& file, int lines_wanted, FileHandle& refused)
{
	file = SettingsFile{};
	FileHandle handle = open_shared_read(settings_file_name);
	if (!handle.is_open()) {
		refused = std::move(handle);
		return false;
	}
	LineSplitter splitter{file, lines_wanted};
	std::array<unsigned char, read_piece_size> piece;
	std::uint64_t offset = 0;
	while (!splitter.done()) {
		ReadResult read = read_at(handle, offset, piece);
		if (read.failed)
			return false;
		if (read.size == 0)
			break;
		splitter.take(std::span(piece).first(read.size));
		offset += read.size;
	}
	splitter.end_of_file();
	return true;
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

Settings settings_for(SettingsUse use, const SettingsFile& file)
{
	auto value = [&](int number) {
		const SettingsLineFormat& format = format_of_line(number);
		return format.taken_by(use) ? file.line(number).text(format.max)
		                            : std::span<const unsigned char>{};
	};
	Settings settings;
	settings.user_file_path.assign(value(user_file_line));
	settings.bulletin_path.assign(value(bulletin_path_line));
	settings.header_text.assign(use == SettingsUse::monthly ? value(monthly_header_line)
	                                                        : value(all_time_header_line));
	settings.last_winner_text.assign(value(last_winner_line));
	settings.credit_line_text.assign(value(credit_text_line));
	settings.reference_date = parse_reference_date(value(reference_date_line));
	settings.counter_text.assign(value(counter_text_line));
	return settings;
}

bool read_settings_file(SettingsFile& file, int lines_wanted)
{
	FileHandle refused;
	return read_settings_file(file, lines_wanted, refused);
}

bool read_settings(SettingsUse use, Settings& settings, FileHandle& refused)
{
	settings = Settings{};
	SettingsFile file;
	// A file that can't be read counts as one that can't be opened.
	if (!read_settings_file(file, settings_lines_read(use), refused))
		return false;
	settings = settings_for(use, file);
	return true;
}

bool read_settings(SettingsUse use, Settings& settings)
{
	FileHandle refused;
	return read_settings(use, settings, refused);
}

} // namespace yrt
