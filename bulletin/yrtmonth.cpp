// SPDX-License-Identifier: MIT
// yrtmonth: rebuilds the monthly bulletin, which ranks the users by their
// month counters, in the file that settings line 2 names. Around the month
// close, the first-of-month script runs it to keep the month just ended
// (--keep-month) and to write its #1 into settings line 4 (--last-winner).

#include "bulletin_run.h"
#include "messages.h"
#include "month_history.h"
#include "settings.h"
#include "standings.h"

#include <optional>

int main(int argc, char** argv)
{
	using namespace yrt;
	MonthOptions options;
	auto take_option = [&options](std::span<char* const> words) { return take_month_option(words, options); };
	if (std::optional<int> answered = answer_arguments(yrtmonth_texts, argc, argv, take_option))
		return *answered;
	if (options.last_winner)
		return write_last_winner();
	Settings settings;
	FileHandle refused;
	if (!read_settings(SettingsUse::monthly, settings, refused))
		return fail_open(yrtmonth_texts.name, refused, settings_file_name, {settings_open_failure});
	if (options.keep_month)
		return keep_month(*options.keep_month, settings);
	BulletinPath path = monthly_bulletin_path(settings.bulletin_path.view());
	return make_bulletin(BulletinKind::monthly, path, scan_month, settings);
}
