// SPDX-License-Identifier: MIT
#include "board_check.h"

#include "board.h"
#include "bulletin_files_check.h"
#include "files.h"
#include "first_of_month_check.h"
#include "history_check.h"
#include "record_layout_check.h"
#include "refresh_check.h"
#include "settings_check.h"
#include "standings_check.h"
#include "user_file_check.h"

namespace yrt {

Unreadable why_unreadable(const char* path)
{
	switch (can_write(path)) {
	case WriteAccess::directory: return Unreadable::directory;
	// The caller has already failed to open the path for reading, so this answer is given for
	// `replace` as well as for `not_permitted`.
	case WriteAccess::replace:
	case WriteAccess::not_permitted: return Unreadable::not_permitted;
	default: return Unreadable::missing;
	}
}

ReportFacts check_board(const CheckOptions& options)
{
	ReportFacts facts;
	for (std::size_t i = 0; i < kit_programs; ++i)
		facts.outcomes[i].program = kit[i].name;
	facts.directory = current_directory();
	facts.directory_named = options.directory_named;
	Board board;
	// The order matters, as later sections use earlier findings: the bulletin section needs the
	// settings, the root rule the bulletin paths. The close's size limit looks at the user file
	// and month close facts, so it comes after both.
	check_settings(facts, board);
	check_date_line(facts, board);
	check_bulletin_files(facts, board);
	check_root_rule(facts, board);
	check_user_file(facts, board);
	check_record_layout(facts);
	check_month_close(facts, board);
	check_close_size_limit(facts);
	check_standings(facts, board);
	check_first_of_month(facts);
	check_history(facts, board);
	check_refresh(facts);
	if (options.preview)
		check_previews(facts, board);
	return facts;
}

} // namespace yrt
