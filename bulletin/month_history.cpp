// SPDX-License-Identifier: MIT
#include "month_history.h"

#include "bulletin_run.h"
#include "failure.h"
#include "files.h"
#include "messages.h"

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace yrt {

namespace {

constexpr std::string_view keep_month_option = "--keep-month";
constexpr std::string_view last_winner_option = "--last-winner";

std::string_view program()
{
	return yrtmonth_texts.name;
}

// A file that an open refused or couldn't open: one line on standard error
// with the root rule's reason or the system's, then `after`.
int fail_to_open(const FileHandle& refused, std::string_view path, std::string_view doing,
                 std::string_view after)
{
	if (refused.refusal() == OpenRefusal::root) {
		std::array<char, root_reason_room> text;
		std::string_view reason = root_refusal_reason(refused.root_reason(), refused.owner(), text);
		return fail_with_reason(program(), {root_refusal_before, path, root_refusal_as_root, reason,
		                                    root_refusal_end});
	}
	if (refused.refusal() == OpenRefusal::not_regular)
		return fail_with_reason(program(), {doing, path, not_regular_reason, after});
	return fail_with_reason(program(), {doing, path, ": ", error_text(refused.error()), after});
}

// The history as it stands; none yet is an empty one. False, having said
// why, when it is there but can't be read.
bool read_history(std::vector<unsigned char>& history, std::string_view after)
{
	FileHandle file = open_own_read(history_file_name);
	if (!file.is_open()) {
		if (file.refusal() == OpenRefusal::none && file.error() == ENOENT)
			return true;
		fail_to_open(file, history_file_name, history_cant_read, after);
		return false;
	}
	if (!read_all(file, history)) {
		fail_with_reason(program(), {history_cant_read, history_file_name, ": ", error_text(errno), after});
		return false;
	}
	return true;
}

// The history with `line` after its whole lines (and after the line that
// names the fields, in a new history), written in place: the bytes before
// the new line are written as they were, so a write that is stopped half way
// leaves every month that was kept.
int add_history_line(std::span<const unsigned char> history, std::string_view line)
{
	std::span<const unsigned char> kept = whole_lines(history);
	std::vector<unsigned char> bytes(kept.begin(), kept.end());
	if (bytes.empty()) {
		std::string header = history_header();
		bytes.insert(bytes.end(), header.begin(), header.end());
	}
	bytes.insert(bytes.end(), line.begin(), line.end());
	FileHandle file = open_for_replace(history_file_name);
	if (!file.is_open())
		return fail_to_open(file, history_file_name, history_cant_write, history_not_kept);
	if (!replace_contents(file, bytes) || !close_file(file))
		return fail_with_reason(program(), {history_cant_write, history_file_name, ": ", error_text(errno),
		                                    history_not_kept});
	return exit_success;
}

// A settings file that the kit leaves as it is: why, and the name to write
// there by hand.
int warn_not_written(std::initializer_list<std::string_view> why, std::span<const unsigned char> name)
{
	std::string reason(line4_not_written);
	for (std::string_view part : why)
		reason += part;
	reason += line4_by_hand;
	reason.append(reinterpret_cast<const char*>(name.data()), name.size());
	tell_reason(program(), {reason});
	return exit_success;
}

int report_line_replace(const LineReplace& result, std::span<const unsigned char> name)
{
	switch (result.outcome) {
	case LineReplaceOutcome::written:
	case LineReplaceOutcome::unchanged: return exit_success;
	case LineReplaceOutcome::link: return warn_not_written({line4_link}, name);
	case LineReplaceOutcome::more_links: return warn_not_written({line4_more_links}, name);
	case LineReplaceOutcome::too_few_lines: return warn_not_written({line4_too_few_lines}, name);
	case LineReplaceOutcome::folder_closed:
		return warn_not_written({line4_folder_closed, settings_new_file_name, ": ", error_text(result.error),
		                         line4_folder_closed_after},
		                        name);
	case LineReplaceOutcome::refused:
		return fail_to_open(result.refused, result.refused_path, history_cant_write, last_winner_cant_write);
	case LineReplaceOutcome::read_failed:
		return fail_with_reason(program(), {history_cant_read, settings_file_name, ": ",
		                                    error_text(result.error), last_winner_cant_write});
	case LineReplaceOutcome::write_failed:
		return fail_with_reason(program(), {history_cant_write, settings_new_file_name, ": ",
		                                    error_text(result.error), last_winner_cant_write});
	}
	return exit_failure;
}

} // namespace

OptionTake take_month_option(std::span<char* const> words, MonthOptions& options)
{
	std::string_view word = words.front();
	if (word == last_winner_option) {
		if (options.keep_month)
			return {1, month_tasks_together};
		return take_switch(options.last_winner);
	}
	std::size_t taken = 1;
	std::string_view value;
	if (word == keep_month_option) {
		if (words.size() < 2)
			return {1, month_malformed};
		value = words[1];
		taken = 2;
	} else if (word.starts_with(keep_month_option) && word.size() > keep_month_option.size() &&
	           word[keep_month_option.size()] == '=') {
		value = word.substr(keep_month_option.size() + 1);
	} else {
		return {};
	}
	if (options.keep_month)
		return {taken, repeated_option};
	if (options.last_winner)
		return {taken, month_tasks_together};
	options.keep_month = parse_month(value);
	if (!options.keep_month)
		return {taken, month_malformed};
	return {taken, std::nullopt};
}

int keep_month(const MonthText& month, const Settings& settings)
{
	std::vector<unsigned char> history;
	if (!read_history(history, history_not_kept))
		return exit_failure;
	// The first-of-month script may run more than once on the 1st; after the
	// close the month counters are 0, and a second keeping would rank those.
	if (history_has_month(history, month))
		return exit_success;
	BulletinPath path = archive_path(settings.bulletin_path.view(), month);
	Standings standings;
	if (int status = make_bulletin(BulletinKind::monthly, path, scan_month, settings, &standings);
	    status != exit_success)
		return status;
	return add_history_line(history, history_line(month, standings));
}

int write_last_winner()
{
	std::vector<unsigned char> history;
	if (!read_history(history, last_winner_cant_write))
		return exit_failure;
	KeptMonth kept;
	switch (last_kept_month(history, kept)) {
	case LastMonthFound::none: return fail_with_reason(program(), {history_file_name, history_no_month});
	case LastMonthFound::damaged:
		return fail_with_reason(program(), {history_file_name, history_last_line_damaged});
	case LastMonthFound::found: break;
	}
	// A month in which nobody posted has no #1: the text stays.
	if (kept.top_count == 0)
		return exit_success;
	FixedText<last_winner_max> winner = winner_text(kept.top_name.view());
	return report_line_replace(replace_settings_line(last_winner_line, winner.view()), winner.view());
}

} // namespace yrt
