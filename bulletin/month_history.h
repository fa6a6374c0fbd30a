// SPDX-License-Identifier: MIT
#pragma once
// yrtmonth's two runs around the month close, which the first-of-month
// script makes: --keep-month=YYYY-MM before it keeps the month just ended
// (its screen and its line of the history), --last-winner after it writes
// that month's #1 into settings line 4.

#include "arguments.h"
#include "history.h"
#include "settings.h"

#include <span>

namespace yrt {

// What yrtmonth's command line asks for beyond the monthly bulletin.
struct MonthOptions {
	std::optional<MonthText> keep_month;
	bool last_winner = false;
};

// Takes --keep-month=YYYY-MM (or "--keep-month YYYY-MM") and --last-winner
// from the front of `words`, each at most once and never both: a month that
// is no "YYYY-MM" of a month 01 to 12 is a usage error.
OptionTake take_month_option(std::span<char* const> words, MonthOptions& options);

// Keeps `month`: unless the history has it already (then nothing changes),
// the monthly screen as yrtmonth writes it now goes to the archive path
// (history.h), made as a bulletin is made, and the month's line is added to
// the history, after its whole lines. Returns the exit status, having said
// what failed: a bulletin's messages for the archive, one line on standard
// error for the history.
int keep_month(const MonthText& month, const Settings& settings);

// Writes the #1 of the history's last month into settings line 4
// (replace_settings_line), cut to the line and its control bytes as "?". A
// month whose top count is 0 leaves line 4 as it is. A settings file that
// the kit must not replace (a link, a hard link, fewer than 4 lines, a
// folder that takes no new file) is left as it is with a warning on
// standard error, status 0; a history without a month, or whose last line
// is damaged, and a read or write that fails, are failures (status 1).
int write_last_winner();

} // namespace yrt
