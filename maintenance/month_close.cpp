// SPDX-License-Identifier: MIT
#include "month_close.h"

#include "close_journal.h"

#include "messages.h"
#include "settings.h"

#include <algorithm>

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

CloseStep close_step_of(RecordStep step)
{
	return step == roll_back ? CloseStep::roll_back : CloseStep::roll_over;
}

RecordStep record_step_of(CloseStep step)
{
	return step == CloseStep::roll_back ? roll_back : roll_over;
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

int walk_status(const CloseRun& run, WalkResult result)
{
	switch (result) {
	case WalkResult::done:
		break;
	case WalkResult::read_failed:
		return fail(user_file_read_failure, run.shown);
	case WalkResult::write_failed:
		return fail(user_file_write_failure, run.shown);
	}
	return exit_success;
}

int refuse_journal(const CloseRun& run, std::string_view reason)
{
	tell_reason(run.program, {run.journal.path, reason});
	return fail(user_file_open_failure, run.shown);
}

// Finishes the close a dead run left in its journal: its block by
// difference, then the rest of its walk, with its own step. A yrtback that
// finds a roll-over journal thus completes the roll-over before undoing it.
int finish_dead_run(CloseRun& run, const JournalBlock& left)
{
	if (!(left.user_file == run.journal.user_file))
		return refuse_journal(run, journal_other_file);
	RecordStep step = record_step_of(left.step);
	CloseStep own = run.journal.step;
	run.journal.step = left.step;
	WalkResult result = finish_journaled_block(run.user_file, left, step);
	if (result == WalkResult::done)
		result = update_walk(run.user_file, step, &run.journal, left.offset + left.records * record_size);
	run.journal.step = own;
	return walk_status(run, result);
}

} // namespace

// The run holds the exclusive lock on the user file from before it looks at
// the journal until it ends, so that no other month close, and no bulletin,
// sees the records half written.
int close_month(RecordStep step)
{
	Settings settings;
	FileHandle refused;
	if (!read_settings(SettingsUse::maintenance, settings, refused))
		return fail_open(program_of(close_step_of(step)), refused, settings_file_name,
		                 {settings_open_failure});
	const char* path = settings.user_file_path.c_str();
	FileHandle user_file = open_user_file_update(path);
	if (!user_file.is_open())
		return fail_open(program_of(close_step_of(step)), user_file, user_file_open_failure,
		                 settings.user_file_path.text());
	CloseRun run{user_file, {journal_path(path), {}, close_step_of(step), {}},
	             program_of(close_step_of(step)), settings.user_file_path.text()};
	if (!lock_file(user_file, LockKind::exclusive, 0)) {
		tell_reason(run.program, {lock_held, run.shown});
		return fail(user_file_lock_failure, run.shown);
	}
	if (!file_identity(user_file, run.journal.user_file))
		return fail(user_file_open_failure, run.shown);

	JournalBlock left;
	bool walked = false;
	switch (read_journal(run.journal.path.c_str(), left)) {
	case JournalState::none:
		break;
	case JournalState::found:
		if (int status = finish_dead_run(run, left); status != exit_success)
			return status;
		walked = left.step == run.journal.step;
		break;
	case JournalState::damaged:
		return refuse_journal(run, journal_damaged);
	case JournalState::unreadable:
		return refuse_journal(run, journal_unreadable);
	}
	if (!walked) {
		if (int status = walk_status(run, update_walk(user_file, step, &run.journal));
		    status != exit_success)
			return status;
	}
	if (!sync_file(user_file))
		return fail(user_file_write_failure, run.shown);
	if (!remove_journal(run.journal)) {
		tell_reason(run.program, {run.journal.path, journal_unwritable});
		return fail(user_file_write_failure, run.shown);
	}
	return exit_success;
}

} // namespace yrt
