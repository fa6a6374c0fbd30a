// SPDX-License-Identifier: MIT
#include "job.h"

#include "job_files.h"
#include "messages.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace yrt {

namespace {

// yrtfirst's failure funnel: the message on standard error, then the status.
int complain(std::initializer_list<std::string_view> message, int status = exit_failure)
{
	for (std::string_view part : message) {
		if (!part.empty())
			std::fwrite(part.data(), 1, part.size(), stderr);
	}
	std::fflush(stderr);
	return status;
}

int complain(const MessageFormat& format, std::string_view text)
{
	return complain({format.before, text, format.after});
}

// "yrtfirst: refused FILE as root: REASON; run the kit as the board's
// account", the reason as the other programs of the kit give it.
int refuse(const Refusal& refusal)
{
	RootReasonText reason = root_reason_text(refusal.reason);
	std::array<char, owner_text_room> owner;
	std::string_view owned_by = reason.names_owner ? owner_text(refusal.owner.text(), refusal.uid, owner)
	                                               : std::string_view();
	return complain({"yrtfirst: ", root_refusal_before, refusal.file.text(), root_refusal_as_root, reason.text,
	                 owned_by, root_refusal_end, "\n"});
}

// Finds the script; a status when there is none to run.
std::optional<int> find_script(Script& script)
{
	Refusal refusal;
	switch (find_first_of_month_script(script, refusal)) {
	case FileOutcome::done:
		return std::nullopt;
	case FileOutcome::refused:
		return refuse(refusal);
	default:
		return complain(script_missing, working_directory().text());
	}
}

// Runs the script found for the job of `month`, which closes the month
// before it; its status, or 1 when it can't be started.
int run_script(const Script& script, const MonthRecord& month)
{
	ScriptRun run = run_first_of_month_script(script, month_before(month));
	if (run.outcome != ScriptOutcome::ran)
		return complain({interpreter_not_started});
	return run.status;
}

// Reads the record into `record` (none: there is no file yet); a status when
// it can't be read or is damaged.
std::optional<int> read_record(std::optional<MonthRecord>& record)
{
	Refusal refusal;
	RecordBytes bytes;
	switch (read_month_record_file(bytes, refusal)) {
	case FileOutcome::done:
		record = read_month_record(bytes.text());
		if (!record)
			return complain({month_record_damaged});
		return std::nullopt;
	case FileOutcome::absent:
		return std::nullopt;
	case FileOutcome::refused:
		return refuse(refusal);
	default:
		return complain({month_record_read_failure});
	}
}

// Takes the lock of the record; a status when another run holds it or it
// can't be taken.
std::optional<int> lock_record(FileHandle& lock)
{
	Refusal refusal;
	switch (lock_month_record(lock, refusal)) {
	case FileOutcome::done:
		return std::nullopt;
	case FileOutcome::refused:
		return refuse(refusal);
	case FileOutcome::busy:
		return complain(catch_up_busy, working_directory().text());
	default:
		return complain(month_record_lock_failure, working_directory().text());
	}
}

// Writes the record; a status when it can't be written.
std::optional<int> write_record(const MonthRecord& record)
{
	Refusal refusal;
	switch (write_month_record(month_record_line(record).text(), refusal)) {
	case FileOutcome::done:
		return std::nullopt;
	case FileOutcome::refused:
		return refuse(refusal);
	default:
		return complain({month_record_write_failure});
	}
}

// The record, read under the lock, and what it asks of this run; a status
// when the run ends before it decides anything.
std::optional<int> read_under_lock(FileHandle& lock, const LocalDate& today,
                                   std::optional<MonthRecord>& record)
{
	if (std::optional<int> status = lock_record(lock))
		return status;
	if (std::optional<int> status = read_record(record))
		return status;
	if (catch_up_step(record, today) == CatchUp::future)
		return complain(month_record_future, month_text(*record).text());
	return std::nullopt;
}

// What --mark-done tells once it has recorded `marked`: the month, and what
// the next --catch-up run does by the same rule it follows.
int tell_marked(const MonthRecord& marked, const LocalDate& today)
{
	FixedText<7> month = month_text(marked);
	if (catch_up_step(marked, today) == CatchUp::run_job) {
		MonthRecord now{today.year, today.month, JobState::started};
		return complain({mark_done_recorded, month.text(), mark_done_next_now, month_text(now).text(),
		                 mark_done_next_now_end},
		                exit_success);
	}
	return complain({mark_done_recorded, month.text(), mark_done_next_later,
	                 month_text(month_after(marked)).text(), "\n"},
	                exit_success);
}

} // namespace

int run_job(const LocalDate& today)
{
	Script script;
	if (std::optional<int> status = find_script(script))
		return *status;
	return run_script(script, {today.year, today.month, JobState::started});
}

int catch_up(const LocalDate& today)
{
	FileHandle lock;
	std::optional<MonthRecord> record;
	if (std::optional<int> status = read_under_lock(lock, today, record))
		return *status;
	switch (catch_up_step(record, today)) {
	case CatchUp::nothing:
		return exit_success;
	case CatchUp::wait_for_the_first:
		// Nothing to do yet, as on any day after the month's job: cron and
		// systemd hear nothing. yrtcheck tells when the job starts.
		return exit_success;
	case CatchUp::unfinished:
		return complain(catch_up_unfinished, month_text(*record).text());
	default:
		break;
	}

	// The month is recorded as started before the script runs, and as done
	// only after it ended with status 0: a job that failed half way may have
	// closed the month already, and is never run again by itself.
	MonthRecord month{today.year, today.month, JobState::started};
	Script script;
	if (std::optional<int> status = find_script(script))
		return *status;
	if (std::optional<int> status = write_record(month))
		return *status;
	// The month closed is the one before the month just recorded, not a new
	// reading of the clock, which may be in the next month by now.
	int status = run_script(script, month);
	if (status != exit_success)
		return status;
	month.state = JobState::done;
	Refusal refusal;
	if (write_month_record(month_record_line(month).text(), refusal) != FileOutcome::done)
		return complain(month_record_done_failure, month_text(month).text());
	return exit_success;
}

int mark_done(const LocalDate& today)
{
	FileHandle lock;
	std::optional<MonthRecord> record;
	if (std::optional<int> status = read_under_lock(lock, today, record))
		return *status;
	MonthRecord marked = marked_done(record, today);
	if (std::optional<int> status = write_record(marked))
		return *status;
	return tell_marked(marked, today);
}

} // namespace yrt
