// SPDX-License-Identifier: MIT
#include "history.h"

#include "number.h"

#include <algorithm>
#include <array>

namespace yrt {

namespace {

constexpr unsigned char field_separator = '\t';
constexpr unsigned char line_end = '\n';
constexpr unsigned char control_stand_in = '?';
// The month, the total, and a name and a count for each place.
constexpr std::size_t history_fields = 2 + 2 * standings_slots;

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// A tab or LF inside a name would break a history line into wrong fields, so history_line replaces
// whatever this accepts.
bool is_control(unsigned char c)
{
	return c < 0x20 || c == 0x7F;
}

std::span<const unsigned char> bytes_of(std::string_view text)
{
	return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

void append_decimal(std::string& line, std::uint32_t value)
{
	// Ten digits hold the largest 32-bit value, 4294967295.
	std::array<unsigned char, 10> digits{};
	std::size_t n = write_decimal(value, digits);
	line.append(reinterpret_cast<const char*>(digits.data()), n);
}

// A count of the history: decimal digits only, at most what 32 bits hold.
std::optional<std::uint32_t> parse_count(std::span<const unsigned char> text)
{
	// At most ten digits keeps the 64-bit sum below from wrapping. 4294967296 passes this length
	// check and is refused by the comparison with UINT32_MAX.
	if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), is_digit))
		return std::nullopt;
	std::uint64_t value = 0;
	for (unsigned char c : text)
		value = value * 10 + static_cast<std::uint64_t>(c - '0');
	if (value > UINT32_MAX)
		return std::nullopt;
	return static_cast<std::uint32_t>(value);
}

// The fields of one line (without its LF), at most `fields.size()`; the last
// one takes the rest of the line. Returns how many there are.
std::size_t split_fields(std::span<const unsigned char> line,
                         std::span<std::span<const unsigned char>> fields)
{
	// The loop stops one field short so that the remainder always has a place: with room for two,
	// the fields 2026-12, 57 and Ann come back as 2026-12 and "57, tab, Ann". An empty line counts
	// as one empty field. `fields` needs room for at least one.
	std::size_t count = 0;
	while (count + 1 < fields.size()) {
		auto tab = std::find(line.begin(), line.end(), field_separator);
		if (tab == line.end())
			break;
		fields[count++] = line.first(static_cast<std::size_t>(tab - line.begin()));
		line = line.subspan(static_cast<std::size_t>(tab - line.begin()) + 1);
	}
	fields[count++] = line;
	return count;
}

// Calls `visit` with each whole line of the history, without its LF, first
// to last.
template <typename Visit>
void each_line(std::span<const unsigned char> history, Visit visit)
{
	// With the unfinished tail cut off, the rest is either empty or ends in LF, so the search
	// below always finds one and length + 1 stays in range.
	std::span<const unsigned char> rest = whole_lines(history);
	while (!rest.empty()) {
		auto lf = std::find(rest.begin(), rest.end(), line_end);
		std::size_t length = static_cast<std::size_t>(lf - rest.begin());
		visit(rest.first(length));
		rest = rest.subspan(length + 1);
	}
}

bool is_header(std::span<const unsigned char> line)
{
	std::string header = history_header();
	std::span<const unsigned char> first = bytes_of(header);
	// The header text ends in LF, which each_line has already taken off the line.
	return std::ranges::equal(line, first.first(first.size() - 1));
}

} // namespace

std::optional<MonthText> parse_month(std::string_view text)
{
	// The length is tested first, since the indexes below reach up to 6.
	if (text.size() != month_text_length || text[4] != '-')
		return std::nullopt;
	for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
		if (!is_digit(static_cast<unsigned char>(text[i])))
			return std::nullopt;
	int month = (text[5] - '0') * 10 + (text[6] - '0');
	if (month < 1 || month > 12)
		return std::nullopt;
	MonthText parsed;
	parsed.assign(bytes_of(text));
	return parsed;
}

BulletinPath archive_path(std::span<const unsigned char> bulletin_path, const MonthText& month)
{
	BulletinPath path;
	if (bulletin_path.empty())
		return path;
	auto is_separator = [](unsigned char c) { return c == '/' || c == '\\'; };
	// base() turns the reverse position into the one just after the separator, or the start of the
	// path when there is none.
	auto last_part = std::find_if(bulletin_path.rbegin(), bulletin_path.rend(), is_separator).base();
	std::size_t part_start = static_cast<std::size_t>(last_part - bulletin_path.begin());
	std::size_t insert_at = bulletin_path.size();
	// A dot that opens the name starts no extension.
	for (std::size_t i = bulletin_path.size(); i > part_start + 1; --i)
		if (bulletin_path[i - 1] == '.') {
			insert_at = i - 1;
			break;
		}
	// /b/top.asc becomes /b/top-2026-12.asc, while a name without an extension, or .asc alone,
	// gets the month at its end. The 8 bytes added fit in the room BulletinPath keeps for the 11
	// of yrt_all.asc.
	path.assign(bulletin_path.first(insert_at));
	path.append("-");
	path.append(month.view());
	path.append(bulletin_path.subspan(insert_at));
	return path;
}

std::string history_header()
{
	std::string line = "month\ttotal";
	// The columns stand in the order history_line writes them. is_header compares against this
	// exact text, so after a change here an existing header would be taken for a month's line.
	for (std::size_t place = 1; place <= standings_slots; ++place) {
		std::string number = std::to_string(place);
		line += "\tname " + number + "\tcount " + number;
	}
	line += '\n';
	return line;
}

std::string history_line(const MonthText& month, const Standings& standings)
{
	std::string line(month.text());
	line += static_cast<char>(field_separator);
	append_decimal(line, standings.total);
	for (std::size_t slot = 0; slot < standings_slots; ++slot) {
		const StandingsEntry& entry = standings.slots[slot];
		std::int32_t count = entry_value(entry);
		line += static_cast<char>(field_separator);
		// A place without a positive count still writes both its fields, an empty name and 0, so
		// that every line has the same number of columns.
		if (count > 0)
			for (unsigned char c : entry_name(entry))
				line += static_cast<char>(is_control(c) ? control_stand_in : c);
		line += static_cast<char>(field_separator);
		append_decimal(line, count > 0 ? static_cast<std::uint32_t>(count) : 0);
	}
	line += static_cast<char>(line_end);
	return line;
}

std::span<const unsigned char> whole_lines(std::span<const unsigned char> history)
{
	// Without any LF the search ends at rend() and the result is empty; otherwise it runs up to
	// and including the last LF.
	auto last_lf = std::find(history.rbegin(), history.rend(), line_end);
	return history.first(static_cast<std::size_t>(history.rend() - last_lf));
}

bool history_has_month(std::span<const unsigned char> history, const MonthText& month)
{
	bool found = false;
	each_line(history, [&](std::span<const unsigned char> line) {
		std::array<std::span<const unsigned char>, 2> fields;
		// Two fields are asked for so that the first ends at a tab: a line holding nothing but the
		// month doesn't count as kept.
		if (split_fields(line, fields) == 2 && std::ranges::equal(fields[0], month.view()))
			found = true;
	});
	return found;
}

LastMonthFound last_kept_month(std::span<const unsigned char> history, KeptMonth& kept)
{
	std::span<const unsigned char> last;
	bool any = false;
	each_line(history, [&](std::span<const unsigned char> line) {
		if (line.empty() || is_header(line))
			return;
		// The span points into `history` itself, so it stays valid after each_line returns.
		last = line;
		any = true;
	});
	if (!any)
		return LastMonthFound::none;
	std::array<std::span<const unsigned char>, history_fields> fields;
	std::size_t count = split_fields(last, fields);
	std::string_view month_text(reinterpret_cast<const char*>(fields[0].data()), fields[0].size());
	std::optional<MonthText> month = parse_month(month_text);
	// The first four fields are the month, the total, and the name and count of first place.
	// Fields past `count` were never filled, hence the test before reading the fourth. Later
	// places aren't checked, and `kept` changes only once these have passed.
	std::optional<std::uint32_t> top_count = count >= 4 ? parse_count(fields[3]) : std::nullopt;
	if (!month || count < 4 || !parse_count(fields[1]) || !top_count)
		return LastMonthFound::damaged;
	kept.month = *month;
	kept.top_name.assign(fields[2]);
	kept.top_count = *top_count;
	return LastMonthFound::found;
}

FixedText<last_winner_max> winner_text(std::span<const unsigned char> name)
{
	std::array<unsigned char, last_winner_max> text{};
	// A longer name is cut to last_winner_max bytes, and each control byte is replaced by one
	// byte, so the length stays n.
	std::size_t n = std::min(name.size(), text.size());
	for (std::size_t i = 0; i < n; ++i)
		text[i] = is_control(name[i]) ? control_stand_in : name[i];
	FixedText<last_winner_max> winner;
	winner.assign(std::span(text).first(n));
	return winner;
}

} // namespace yrt
