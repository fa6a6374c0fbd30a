// SPDX-License-Identifier: MIT
#include "refresh_check.h"

#include "clock.h"
#include "failure.h"
#include "files.h"
#include "first_of_month.h"
#include "first_of_month_check.h"
#include "kit.h"
#include "locks.h"
#include "messages.h"

#include <array>
#include <string>
#include <string_view>

namespace yrt {

namespace {

// The first line of the record of yrtfirst --catch-up, as the refresh reads
// it: sed's first line, a CR at its end left off. Empty when it can't be
// read; a line longer than a record's is cut, which keeps it no record.
std::string record_first_line()
{
	FileHandle file = open_shared_read(month_record_file);
	std::array<unsigned char, 256> bytes{};
	ReadResult got = file.is_open() ? read_at(file, 0, bytes) : ReadResult{};
	std::string_view text(reinterpret_cast<const char*>(bytes.data()), got.size);
	text = text.substr(0, text.find('\n'));
	if (text.ends_with('\r'))
		text.remove_suffix(1);
	return std::string(text);
}

void leave_alone(RefreshFacts& refresh, std::string_view reason)
{
	refresh.action = "leave-alone";
	refresh.reason = reason;
}

// Whether a bulletin program stops because of a month close's journal: it
// then names the close on standard error, which the refresh takes for a
// day to leave alone.
bool stopped_by_journal(const ReportFacts& facts, const ProgramOutcome& outcome)
{
	JournalVerdict journal = facts.month_close.journal;
	return journal != JournalVerdict::none && journal != JournalVerdict::running &&
	       outcome.message == message_text(bulletin_user_file_read_failure, facts.user_file.path);
}

// Whether the lock on the user file is a month close's: the bulletin
// programs then name the close when their wait ends, and otherwise a
// process outside the kit.
bool close_holds_lock(const std::string& user_file)
{
	FileHandle look = open_shared_read(user_file.c_str());
	return look.is_open() && month_close_holds(look);
}

} // namespace

// The rules are those of examples/yrt_refresh (and yrt_refresh.bat), in the
// order the script meets them; a change to one is a change to the other,
// and the examples' tests run both on the same boards.
void check_refresh(ReportFacts& facts)
{
	RefreshFacts& refresh = facts.refresh;
	refresh.known = true;
	refresh.script = dos_paths ? "yrt_refresh.bat" : "yrt_refresh";
	refresh.present = path_kind(std::string(refresh.script).c_str()) == PathKind::regular_file;
	if (!refresh.present && !dos_paths)
		refresh.examples_folder = examples_folder();
	LocalDate today = local_today();
	refresh.month = month_text({today.year, today.month, JobState::started}).text();
	// The day of the close, and the days before this month's close has run
	// by the record; without a record, only the 1st.
	PathKind record = path_kind(month_record_file);
	if (record != PathKind::missing && record != PathKind::unknown) {
		refresh.record = true;
		refresh.record_line = record_first_line();
		if (refresh.record_line != refresh.month + " done")
			return leave_alone(refresh, "month-not-closed");
		LocalDate changed = modified_day(month_record_file);
		if (changed.year == today.year && changed.month == today.month && changed.day == today.day)
			return leave_alone(refresh, "closed-today");
	} else if (today.day == 1) {
		return leave_alone(refresh, "first-of-month");
	}
	// Then yrtmonth and yrtall, each stopping the refresh where it fails.
	for (KitProgram program : {KitProgram::yrtmonth, KitProgram::yrtall}) {
		const ProgramOutcome& outcome = facts.outcomes[static_cast<std::size_t>(program)];
		if (!outcome.stops)
			continue;
		if (stopped_by_journal(facts, outcome))
			return leave_alone(refresh, "close-unfinished");
		refresh.action = "fail";
		refresh.failing = outcome.program;
		return;
	}
	if (facts.month_close.journal == JournalVerdict::running) {
		if (close_holds_lock(facts.user_file.path))
			return leave_alone(refresh, "close-running");
		refresh.action = "fail";
		refresh.reason = "lock-held";
		refresh.failing = name_of(KitProgram::yrtmonth);
		return;
	}
	refresh.action = "rebuild";
}

} // namespace yrt
