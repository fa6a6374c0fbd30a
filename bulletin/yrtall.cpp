// SPDX-License-Identifier: MIT
// yrtall: rebuilds the all-time bulletin "yrt_all.asc", which ranks the users
// by their stored totals, in the directory of settings line 2.

#include "bulletin_run.h"
#include "messages.h"
#include "settings.h"
#include "standings.h"

#include <optional>

int main(int argc, char** argv)
{
	using namespace yrt;
	if (std::optional<int> answered = answer_arguments(yrtall_texts, argc, argv))
		return *answered;
	Settings settings;
	FileHandle refused;
	if (!read_settings(SettingsUse::all_time, settings, refused))
		return fail_open(yrtall_texts.name, refused, settings_file_name, {settings_open_failure});
	BulletinPath path = all_time_bulletin_path(settings.bulletin_path.view());
	return make_bulletin(BulletinKind::all_time, path, scan_all_time, settings);
}
