// SPDX-License-Identifier: MIT
#pragma once
// The board as yrtcheck's sections find it, each from what the ones before
// it found: a section whose files couldn't be read adds nothing.

#include "bulletin_file.h"
#include "report_facts.h"
#include "settings.h"
#include "standings.h"
#include "user_file.h"

#include <array>
#include <cstddef>
#include <memory>

namespace yrt {

inline constexpr std::size_t use_count = 3;

struct Board {
	SettingsFile settings_file;
	bool settings_read = false;
	std::array<Settings, use_count> by_use{};
	std::array<BulletinPath, 2> bulletins;        // yrtall's, then yrtmonth's
	std::unique_ptr<SharedUserFile> user_file;    // none when it can't be opened
	// Both tables, from the bulletin programs' own scans and sort of the one
	// shared open of the user file; none without it.
	bool ranked = false;
	std::array<Standings, 2> tables{};

	const SettingsLine& line(int number) const { return settings_file.line(number); }
	const Settings& of(SettingsUse use) const { return by_use[static_cast<std::size_t>(use)]; }
};

// Why a file that can't be opened for reading can't, told from what is at its
// place: a directory, a file that this user may not read, or nothing.
Unreadable why_unreadable(const char* path);

} // namespace yrt
