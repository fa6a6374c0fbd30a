// SPDX-License-Identifier: MIT
#include "standings_check.h"

#include "kit.h"
#include "screen.h"

#include <algorithm>
#include <string>
#include <vector>

namespace yrt {

namespace {

constexpr std::size_t top_places_shown = 3;

// The first `count` entries of the table, or fewer when it ends sooner.
// With `screen`, a count of 0 after the first ends them, as it ends them on
// the screen.
std::vector<PlaceFacts> places_of(const Standings& standings, std::size_t count, bool screen)
{
	std::vector<PlaceFacts> places;
	count = std::min(standings.count, count);
	for (std::size_t i = 0; i < count; ++i) {
		const StandingsEntry& entry = standings.slots[i];
		std::int32_t value = entry_value(entry);
		if (screen && i > 0 && value == 0)
			break;
		std::span<const unsigned char> name = entry_name(entry);
		places.push_back({i + 1, std::string(name.begin(), name.end()), value});
	}
	return places;
}

// One bulletin program's table: how many qualify at the threshold the table
// ended at, which may be more than it keeps.
StandingsFacts table_facts(const UserFileFacts& users, std::size_t i, const Standings& standings)
{
	bool raised = standings.threshold != bulletin_programs[i].threshold;
	return {true,
	        raised ? users.at_raised[i] : users.at_threshold[i],
	        standings.count,
	        standings.threshold,
	        standings.total,
	        screen_total(bulletin_programs[i].kind, standings.total),
	        raised,
	        places_of(standings, screen_places, true),
	        places_of(standings, top_places_shown, false)};
}

} // namespace

void check_standings(ReportFacts& facts, Board& board)
{
	if (!board.user_file)
		return;
	board.ranked = true;
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i) {
		rewind_user_file(*board.user_file);
		bulletin_programs[i].scan(*board.user_file, board.tables[i]);
		standings_sort(board.tables[i]);
		facts.standings[i] = table_facts(facts.user_file, i, board.tables[i]);
	}
}

void check_previews(ReportFacts& facts, const Board& board)
{
	facts.preview = true;
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i) {
		const BulletinProgram& bulletin = bulletin_programs[i];
		if (facts.outcomes[static_cast<std::size_t>(bulletin.program)].stops || !board.ranked)
			continue;
		BulletinScreen screen;
		write_bulletin_screen(screen, bulletin.kind, board.tables[i], board.of(bulletin.use));
		facts.screens[i] = {true, std::string(screen.bytes.begin(), screen.bytes.end())};
	}
}

} // namespace yrt
