// SPDX-License-Identifier: MIT
#include "bulletin_run.h"

#include "messages.h"
#include "platform.h"

namespace yrt {

namespace {

std::string_view program_name(BulletinKind kind)
{
	return kind == BulletinKind::all_time ? "yrtall" : "yrtmonth";
}

} // namespace

bool bulletin_is_user_file(const BulletinPath& path, const Settings& settings)
{
	return same_file(path.c_str(), settings.user_file_path.c_str());
}

int make_bulletin(BulletinKind kind, const BulletinPath& path, StandingsScan scan,
                  const Settings& settings)
{
	std::string_view program = program_name(kind);
	FileHandle bulletin = open_for_replace(path.c_str());
	if (!bulletin.is_open())
		return fail_open(program, bulletin, bulletin_open_failure, path.text());
	SharedUserFile user_file;
	if (!open_user_file_shared(settings.user_file_path.c_str(), user_file))
		return fail_open(program, user_file.file, user_file_open_failure,
		                 settings.user_file_path.text());
	// A month close holds the user file's lock while its records are half
	// closed: the standings are never taken from those.
	if (!lock_file(user_file.file, LockKind::shared, month_close_wait_seconds))
		return fail(bulletin_user_file_read_failure, settings.user_file_path.text());
	// Compared as the two open files, not as names: a name may be pointed
	// elsewhere between a look at it and the open.
	if (same_file(bulletin, user_file.file))
		return fail(bulletin_open_failure, path.text());
	Standings standings;
	scan(user_file, standings);
	if (user_file.read_failed)
		return fail(bulletin_user_file_read_failure, settings.user_file_path.text());
	standings_sort(standings);
	BulletinScreen screen;
	write_bulletin_screen(screen, kind, standings, settings);
	if (!replace_contents(bulletin, screen.bytes))
		return fail(bulletin_write_failure, path.text());
	return exit_success;
}

} // namespace yrt
