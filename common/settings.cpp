// SPDX-License-Identifier: MIT
#include "settings.h"

#include "number.h"
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <optional>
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

namespace {

// Where line `number` of `file` starts and where its text ends (before its
// line end), or nothing when the file holds fewer lines.
struct LineSpan {
	std::size_t start = 0;
	std::size_t end = 0;
};

std::optional<LineSpan> line_span(std::span<const unsigned char> file, int number)
{
	std::size_t start = 0;
	for (int line = 1; line < number; ++line) {
		auto lf = std::find(file.begin() + static_cast<std::ptrdiff_t>(start), file.end(),
		                    static_cast<unsigned char>('\n'));
		if (lf == file.end())
			return std::nullopt;
		start = static_cast<std::size_t>(lf - file.begin()) + 1;
	}
	if (start >= file.size())
		return std::nullopt;
	auto lf = std::find(file.begin() + static_cast<std::ptrdiff_t>(start), file.end(),
	                    static_cast<unsigned char>('\n'));
	std::size_t end = static_cast<std::size_t>(lf - file.begin());
	// The CR of a CR LF, or a CR that ends the file, belongs to the line end.
	if (end > start && file[end - 1] == '\r')
		--end;
	return LineSpan{start, end};
}

bool folder_takes_no_file(int error)
{
	return error == EACCES || error == EPERM || error == EROFS;
}

// The new settings file, written whole and on the disk, then renamed over the
// old one; a new file that can't be finished is removed again. The old file
// is closed before the rename: Windows renames nothing over a file that is
// open without leave to delete it.
LineReplace put_new_settings(FileHandle& old_file, std::span<const unsigned char> bytes)
{
	LineReplace result;
	FileHandle fresh = create_new(settings_new_file_name);
	// A new file left by a run that was stopped is the kit's own, and goes.
	if (!fresh.is_open() && fresh.error() == EEXIST && remove_path(settings_new_file_name))
		fresh = create_new(settings_new_file_name);
	if (!fresh.is_open()) {
		result.error = fresh.error();
		result.refused_path = settings_new_file_name;
		result.outcome = fresh.refusal() != OpenRefusal::none ? LineReplaceOutcome::refused
		                 : folder_takes_no_file(fresh.error()) ? LineReplaceOutcome::folder_closed
		                                                       : LineReplaceOutcome::write_failed;
		result.refused = std::move(fresh);
		return result;
	}
	FileIdentity identity;
	bool known = file_identity(fresh, identity);
	bool done = copy_permissions(old_file, fresh) && write_at(fresh, 0, bytes) && sync_file(fresh);
	int error = errno;
	if (!close_file(fresh) && done) {
		done = false;
		error = errno;
	}
	old_file = FileHandle();
	if (done && !replace_file(settings_new_file_name, settings_file_name)) {
		done = false;
		error = errno;
	}
	if (!done) {
		if (known)
			remove_file(settings_new_file_name, identity);
		result.outcome = LineReplaceOutcome::write_failed;
		result.error = error;
	}
	return result;
}

} // namespace

bool settings_with_line(std::span<const unsigned char> file, int number,
                        std::span<const unsigned char> text, std::vector<unsigned char>& replaced)
{
	replaced.clear();
	std::optional<LineSpan> line = line_span(file, number);
	if (!line)
		return false;
	replaced.reserve(file.size() + text.size());
	replaced.insert(replaced.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(line->start));
	replaced.insert(replaced.end(), text.begin(), text.end());
	replaced.insert(replaced.end(), file.begin() + static_cast<std::ptrdiff_t>(line->end), file.end());
	return true;
}

LineReplace replace_settings_line(int number, std::span<const unsigned char> text)
{
	LineReplace result;
	if (is_symbolic_link(settings_file_name)) {
		result.outcome = LineReplaceOutcome::link;
		return result;
	}
	FileHandle old_file = open_own_read(settings_file_name);
	if (!old_file.is_open()) {
		// A link put there since the look above fails the open with ELOOP.
		result.outcome = old_file.error() == ELOOP             ? LineReplaceOutcome::link
		                 : old_file.refusal() != OpenRefusal::none ? LineReplaceOutcome::refused
		                                                       : LineReplaceOutcome::read_failed;
		result.error = old_file.error();
		result.refused = std::move(old_file);
		return result;
	}
	if (link_count(old_file) > 1) {
		result.outcome = LineReplaceOutcome::more_links;
		return result;
	}
	std::vector<unsigned char> bytes;
	if (!read_all(old_file, bytes)) {
		result.outcome = LineReplaceOutcome::read_failed;
		result.error = errno;
		return result;
	}
	std::vector<unsigned char> replaced;
	if (!settings_with_line(bytes, number, text, replaced)) {
		result.outcome = LineReplaceOutcome::too_few_lines;
		return result;
	}
	if (replaced == bytes) {
		result.outcome = LineReplaceOutcome::unchanged;
		return result;
	}
	return put_new_settings(old_file, replaced);
}

} // namespace yrt
