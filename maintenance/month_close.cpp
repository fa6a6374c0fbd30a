// SPDX-License-Identifier: MIT
#include "month_close.h"

#include "close_journal.h"
#include "close_recovery.h"
#include "locks.h"

#include "messages.h"
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace yrt {

std::uint16_t capped_sum(std::uint16_t total, std::uint16_t counter)
{
	std::uint32_t sum = std::uint32_t{total} + counter;
	return static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, 0xFFFF));
}

FieldWrites roll_over(const UserRecord& record)
{
	std::uint16_t sum = capped_sum(stored_total_value(record), month_counter(record));
	FieldWrites writes;
	writes.total_length = write_rolled_total(sum, writes.total);
	write_month_counter(0, writes.counter);
	return writes;
}

FieldWrites roll_back(const UserRecord& record)
{
	std::uint16_t sum = capped_sum(stored_total_value(record), month_counter(record));
	FieldWrites writes;
	writes.total_length = write_emptied_total(writes.total);
	write_month_counter(sum, writes.counter);
	return writes;
}

namespace {

// The close's start as its journal keeps it, for the messages and yrtcheck.
std::uint64_t seconds_since_epoch()
{
	auto now = std::chrono::system_clock::now().time_since_epoch();
	std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
	return static_cast<std::uint64_t>(std::max<std::int64_t>(0, seconds));
}

CloseStep close_step_of(RecordStep step)
{
	return step == roll_back ? CloseStep::roll_back : CloseStep::roll_over;
}

std::string_view program_of(CloseStep step)
{
	return step == CloseStep::roll_back ? yrtback_texts.name : yrtroll_texts.name;
}

// What one run of yrtroll or yrtback works with.
struct CloseRun {
	const FileHandle& user_file;
	CloseJournal journal;
	std::string_view program;
	std::string_view shown;                 // the user file's path, for the messages
};

// The system's reason of a failed read, write or sync is in errno when the
// walk returns: nothing in between calls the system.
int walk_status(CloseRun& run, WalkResult result)
{
	int error = errno;
	switch (result) {
	case WalkResult::done:
		break;
	case WalkResult::read_failed:
		return fail_because(run.program, user_file_read_failure, run.shown, error);
	case WalkResult::write_failed:
		return fail_because(run.program, user_file_write_failure, run.shown, error);
	case WalkResult::journal_failed:
		if (run.journal.file.is_open())
			tell_reason(run.program, {journal_not_written, run.journal.path, ": ", error_text(run.journal.error)});
		else if (run.journal.new_left)
			tell_reason(run.program, {journal_new_unremovable, journal_new_path(run.journal.path), ": ",
			                          error_text(run.journal.error), journal_new_unremovable_after});
		else if (run.journal.error != 0)
			tell_reason(run.program, {journal_not_created, run.journal.path, ": ",
			                          error_text(run.journal.error), journal_folder_hint});
		return fail(user_file_write_failure, run.shown);
	}
	return exit_success;
}

int refuse_journal(const CloseRun& run, std::string_view path, std::string_view reason)
{
	tell_reason(run.program, {path, reason});
	return fail(user_file_open_failure, run.shown);
}

// A lock the system refused or couldn't take: the close fails with the
// system's reason, which errno still holds.
bool lock_error(LockTry tried)
{
	return tried == LockTry::refused || tried == LockTry::failed;
}

int lock_failure(const CloseRun& run)
{
	return fail_because(run.program, user_file_lock_failure, run.shown, errno);
}

// A lock that another holds: the close fails saying who, as `reason` does.
int lock_refusal(const CloseRun& run, std::string_view reason)
{
	tell_reason(run.program, {reason, run.shown});
	return fail(user_file_lock_failure, run.shown);
}

// Takes the user file for the close alone. A month close holds it for its
// whole run and is refused at once: a second close would close a month of a
// day. A bulletin run holds it only while it reads, and is waited for. The
// close's own lock comes first and is never waited for, so that of two
// closes started while a bulletin reads, the second is refused at once
// rather than waiting beside the first.
int take_lock(const CloseRun& run)
{
	LockTry tried = lock_month_close(run.user_file);
	if (lock_error(tried))
		return lock_failure(run);
	if (tried == LockTry::busy)
		return lock_refusal(run, lock_held);
	tried = lock_file(run.user_file, LockKind::exclusive, 0);
	if (tried == LockTry::taken)
		return exit_success;
	if (lock_error(tried))
		return lock_failure(run);
	// A shared lock is let in beside bulletin runs, but not beside an
	// exclusive lock, which no close holds now that this one has the close's
	// lock: a process outside the kit holds it.
	tried = lock_file(run.user_file, LockKind::shared, 0);
	if (lock_error(tried))
		return lock_failure(run);
	if (tried == LockTry::busy)
		return lock_refusal(run, lock_held_elsewhere);
	unlock_file(run.user_file);
	tried = lock_file(run.user_file, LockKind::exclusive, user_file_lock_wait_seconds);
	if (tried == LockTry::taken)
		return exit_success;
	if (lock_error(tried))
		return lock_failure(run);
	return lock_refusal(run, lock_held_by_bulletin);
}

// Removes the journal for good. The user file needs no sync of its own
// here: the walk and the recovery put each span's stores on the disk before
// they go on, the last span's included, so a close makes two syncs a span.
int end_close(CloseRun& run)
{
	std::string failed;
	if (!remove_journal(run.journal, failed)) {
		tell_reason(run.program, {failed, journal_unremovable, ": ", error_text(errno)});
		return fail(user_file_write_failure, run.shown);
	}
	return exit_success;
}

// A store or sync failed while this run finished the dead run's span: the
// span is journaled again, with the order of the stores unsure, in a
// journal file made new over the dead one (best effort), so that the next
// rerun doesn't trust the order of stores that may be lost.
void mark_rerun_unsure(CloseRun& run, const JournalFinding& dead)
{
	if (dead.path != run.journal.path)
		return;
	int error = errno;
	*run.journal.span = *dead.span;
	run.journal.step = dead.span->step;
	run.journal.started = dead.span->started;
	run.journal.sequence = 0;
	run.journal.span->flags |= journal_order_unsure;
	write_journal(run.journal);
	run.journal.file = FileHandle();
	errno = error;
}

// Finishes the close a dead run left in its journal, with the dead run's
// step: its span from the plan, then the rest of its walk. A yrtback that
// finds a roll-over journal thus completes the roll-over, puts it on the
// disk and removes that journal before it starts its own walk.
int finish_dead_run(CloseRun& run, const JournalFinding& dead, bool& walked)
{
	const JournalSpan& left = *dead.span;
	RecordStep step = journaled_step(left);
	WalkPlace place;
	LeftRecords alone;
	switch (finish_journaled_span(run.user_file, left, run.journal.boot, place, alone)) {
	case Recovery::finished:
		if (alone.count > 0)
			tell_reason(run.program,
			            {run.shown, ": record ", std::to_string(alone.first), alone.count > 1 ? " and " : "",
			             alone.count > 1 ? std::to_string(alone.count - 1) : "",
			             alone.count > 1 ? records_left_more : "", records_left_alone});
		break;
	case Recovery::not_this_file:
		return refuse_journal(run, dead.path, journal_not_this_file);
	case Recovery::read_failed:
		return fail_because(run.program, user_file_read_failure, run.shown, errno);
	case Recovery::write_failed:
		mark_rerun_unsure(run, dead);
		return fail_because(run.program, user_file_write_failure, run.shown, errno);
	}
	CloseStep own = run.journal.step;
	// The run's journal is a file of its own, made new over the dead one:
	// its versions start at 1 in the first slot, as every journal file's.
	run.journal.step = left.step;
	run.journal.sequence = 0;
	run.journal.started = left.started;
	int status = walk_status(run, update_walk(run.user_file, step, &run.journal, place));
	run.journal.step = own;
	if (status != exit_success)
		return status;
	walked = left.step == own;
	if (walked)
		return exit_success;
	status = end_close(run);
	run.journal.file = FileHandle();
	return status;
}

// A journal left by a dead run: finished, or refused with what to do.
int look_for_journal(CloseRun& run, const char* path, bool& walked)
{
	auto finding = std::make_unique<JournalFinding>();
	switch (judge_journal(run.user_file, path, JournalLook::by_the_close, *finding)) {
	case JournalVerdict::none:
	case JournalVerdict::running:
		return exit_success;
	case JournalVerdict::interrupted:
		// Found under another name (whatever name a journal has, its
		// content says whose it is): moved to the run's own first, so that
		// a run stopped while it finishes leaves one journal of the file.
		if (finding->path != run.journal.path && !replace_file(finding->path.c_str(), run.journal.path.c_str())) {
			tell_reason(run.program, {finding->path, ": ", error_text(errno)});
			return fail(user_file_write_failure, run.shown);
		}
		finding->path = run.journal.path;
		return finish_dead_run(run, *finding, walked);
	case JournalVerdict::other_file:
	case JournalVerdict::not_this_file:
	case JournalVerdict::damaged:
	case JournalVerdict::not_a_journal:
	case JournalVerdict::not_a_file:
	case JournalVerdict::refused:
	case JournalVerdict::unreadable:
	case JournalVerdict::release_1_1:
	case JournalVerdict::release_1_2:
	case JournalVerdict::several:
		break;
	}
	return refuse_journal(run, finding->path, journal_reason(*finding));
}

} // namespace

// The run holds the exclusive lock on the user file from before it looks at
// the journal until it ends, so that no other month close, and no bulletin,
// sees the records half written.
int close_month(RecordStep step)
{
	CloseStep own = close_step_of(step);
	Settings settings;
	FileHandle refused;
	if (!read_settings(SettingsUse::maintenance, settings, refused))
		return fail_open(program_of(own), refused, settings_file_name, {settings_open_failure});
	const char* path = settings.user_file_path.c_str();
	FileHandle user_file = open_user_file_update(path);
	if (!user_file.is_open())
		return fail_open(program_of(own), user_file, user_file_open_failure, settings.user_file_path.text());
	CloseRun run{user_file, {}, program_of(own), settings.user_file_path.text()};
	run.journal.step = own;
	if (int status = take_lock(run); status != exit_success)
		return status;
	if (!file_identity(user_file, run.journal.user_file))
		return fail(user_file_open_failure, run.shown);
	run.journal.folder = journal_folder(path);
	run.journal.path = journal_path(run.journal.folder, run.journal.user_file);
	run.journal.boot = boot_identity();
	run.journal.started = seconds_since_epoch();

	bool walked = false;
	if (int status = look_for_journal(run, path, walked); status != exit_success)
		return status;
	if (!walked) {
		run.journal.sequence = 0;
		if (int status = walk_status(run, update_walk(user_file, step, &run.journal)); status != exit_success)
			return status;
	}
	return end_close(run);
}

} // namespace yrt
