// SPDX-License-Identifier: MIT
#include "bulletin_run.h"

#include "messages.h"
#include "files.h"
#include "locks.h"

#include <cerrno>
#include <string>

namespace yrt {

namespace {

std::string_view program_name(BulletinKind kind)
{
	return kind == BulletinKind::all_time ? yrtall_texts.name : yrtmonth_texts.name;
}

// Everything after the bulletin is open: the user file, the scan, and the
// screen written into the bulletin, which is then closed. Returns the exit
// status, having printed the message of a failure.
int fill_bulletin(FileHandle& bulletin, BulletinKind kind, const BulletinPath& path,
                  StandingsScan scan, const Settings& settings)
{
	SharedUserFile user_file;
	if (!open_user_file_shared(settings.user_file_path.c_str(), user_file))
		return fail_open(program_name(kind), user_file.file, user_file_open_failure,
		                 settings.user_file_path.text());
	// A month close holds the user file's lock while its records are half
	// closed: the standings are never taken from those.
	if (!lock_file(user_file.file, LockKind::shared, month_close_wait_seconds)) {
		tell_reason(program_name(kind), {settings.user_file_path.text(), close_holds_the_user_file});
		return fail(bulletin_user_file_read_failure, settings.user_file_path.text());
	}
	// Nor after a close that was stopped, until it is finished; a journal
	// of an earlier release gets the advice the close gives.
	std::string journal;
	switch (journal_left_of(user_file.file, settings.user_file_path.c_str(), journal)) {
	case JournalLeft::none:
		break;
	case JournalLeft::this_release:
		tell_reason(program_name(kind), {journal, journal_left_for_bulletins});
		return fail(bulletin_user_file_read_failure, settings.user_file_path.text());
	case JournalLeft::release_1_1:
		tell_reason(program_name(kind), {journal, journal_legacy});
		return fail(bulletin_user_file_read_failure, settings.user_file_path.text());
	case JournalLeft::release_1_2:
		tell_reason(program_name(kind), {journal, journal_release_1_2});
		return fail(bulletin_user_file_read_failure, settings.user_file_path.text());
	}
	// Compared as the two open files, not as names: a name may be pointed
	// elsewhere between a look at it and the open.
	if (same_file(bulletin, user_file.file)) {
		tell_reason(program_name(kind), {path.text(), bulletin_is_the_user_file});
		return fail(bulletin_open_failure, path.text());
	}
	Standings standings;
	scan(user_file, standings);
	if (user_file.read_failed)
		return fail_because(program_name(kind), bulletin_user_file_read_failure, settings.user_file_path.text(),
		                    user_file.read_error);
	standings_sort(standings);
	BulletinScreen screen;
	write_bulletin_screen(screen, kind, standings, settings);
	if (!replace_contents(bulletin, screen.bytes) || !close_file(bulletin))
		return fail_because(program_name(kind), bulletin_write_failure, path.text(), errno);
	return exit_success;
}

} // namespace

bool bulletin_is_user_file(const BulletinPath& path, const Settings& settings)
{
	return same_file(path.c_str(), settings.user_file_path.c_str());
}

int make_bulletin(BulletinKind kind, const BulletinPath& path, StandingsScan scan,
                  const Settings& settings)
{
	// A file-size limit below the screen's size would cut the new screen
	// short over the old one: it is refused before a byte changes.
	if (std::uint64_t limit = file_size_limit(); limit < screen_size) {
		tell_reason(program_name(kind), {file_size_limit_reason, std::to_string(limit), file_size_limit_after});
		return fail(bulletin_write_failure, path.text());
	}
	FileHandle bulletin = open_for_replace(path.c_str());
	if (!bulletin.is_open())
		return fail_open(program_name(kind), bulletin, bulletin_open_failure, path.text());
	FileIdentity created;
	bool remove_on_failure = bulletin.created() && file_identity(bulletin, created);
	int status = fill_bulletin(bulletin, kind, path, scan, settings);
	// A bulletin this run created and then couldn't fill is removed again, so
	// that a failed run leaves no empty file where there was none; one that
	// was there before keeps its bytes.
	if (status != exit_success && remove_on_failure) {
		bulletin = FileHandle();
		remove_file(path.c_str(), created);
	}
	return status;
}

} // namespace yrt
