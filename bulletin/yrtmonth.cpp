// SPDX-License-Identifier: MIT
// yrtmonth: rebuilds the monthly bulletin, which ranks the users by their
// month counters, in the file that settings line 2 names.

#include "bulletin_run.h"
#include "messages.h"
#include "settings.h"
#include "standings.h"

#include <optional>

int main(int argc, char** argv)
{
	using namespace yrt;
	if (std::optional<int> answered = answer_arguments(yrtmonth_texts, argc, argv))
		return *answered;
	Settings settings;
	FileHandle refused;
	if (!read_settings(SettingsUse::monthly, settings, refused))
		return fail_open(yrtmonth_texts.name, refused, settings_file_name, {settings_open_failure});
	BulletinPath path = monthly_bulletin_path(settings.bulletin_path.view());
	return make_bulletin(BulletinKind::monthly, path, scan_month, settings);
}
