// SPDX-License-Identifier: MIT
#include "history_check.h"

#include "clock.h"
#include "files.h"
#include "history.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace yrt {

namespace {

std::string text_of(std::span<const unsigned char> bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

// "2026-12" of a date; empty when the clock couldn't be read.
std::string month_of(const LocalDate& date)
{
	if (date.year <= 0 || date.month <= 0)
		return {};
	std::array<char, 16> text{};
	std::snprintf(text.data(), text.size(), "%04d-%02d", date.year % 10000, date.month);
	return text.data();
}

// The state of the history and its last month, from the file's bytes.
void read_history(HistoryFacts& history, const FileHandle& file)
{
	std::vector<unsigned char> bytes;
	if (!read_all(file, bytes)) {
		history.state = "unreadable";
		return;
	}
	KeptMonth kept;
	switch (last_kept_month(bytes, kept)) {
	case LastMonthFound::none: history.state = "empty"; return;
	case LastMonthFound::damaged: history.state = "damaged"; return;
	case LastMonthFound::found: break;
	}
	history.state = "kept";
	history.last_month = std::string(kept.month.text());
	history.top_count = kept.top_count;
	history.top_name = text_of(kept.top_name.view());
	if (kept.top_count > 0)
		history.line4 = text_of(winner_text(kept.top_name.view()).view());
}

// What keeps yrtmonth --last-winner from replacing the settings file, as it
// looks before it writes.
std::string_view line4_blocked(const ReportFacts& facts)
{
	if (is_symbolic_link(settings_file_name))
		return "link";
	if (!facts.settings.readable)
		return {};
	if (FileHandle file = open_own_read(settings_file_name); file.is_open() && link_count(file) > 1)
		return "more-links";
	if (facts.settings.lines_present < static_cast<std::size_t>(last_winner_line))
		return "too-few-lines";
	if (!writable(can_write(settings_new_file_name)))
		return "folder-closed";
	return {};
}

} // namespace

void check_history(ReportFacts& facts, const Board& board)
{
	HistoryFacts& history = facts.history;
	FileHandle file = open_own_read(history_file_name);
	// A board that keeps no history has opted out: nothing to say.
	if (!file.is_open() && file.refusal() == OpenRefusal::none && file.error() == ENOENT)
		return;
	if (file.is_open())
		read_history(history, file);
	else
		history.state = "unreadable";
	history.line4_blocked = line4_blocked(facts);
	history.next_month = month_of(local_today());
	if (std::optional<MonthText> month = parse_month(history.next_month); month && board.settings_read)
		history.next_archive =
		    std::string(archive_path(board.of(SettingsUse::monthly).bulletin_path.view(), *month).text());
}

} // namespace yrt
