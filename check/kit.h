// SPDX-License-Identifier: MIT
#pragma once
// The programs of the kit as yrtcheck's report names them, and the two
// bulletin programs with what the report says of each.

#include "bulletin_file.h"
#include "bulletin_run.h"
#include "report_facts.h"
#include "settings.h"
#include "standings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace yrt {

enum class KitProgram { yrtall, yrtmonth, yrtroll, yrtback, yrtfirst };

// The programs in the order the report names them, each with the settings
// it takes; yrtfirst reads no settings file.
struct KitProgramInfo {
	std::string_view name;
	bool reads_settings;
	SettingsUse use;
};

inline constexpr std::array<KitProgramInfo, kit_programs> kit = {{
    {"yrtall", true, SettingsUse::all_time},
    {"yrtmonth", true, SettingsUse::monthly},
    {"yrtroll", true, SettingsUse::maintenance},
    {"yrtback", true, SettingsUse::maintenance},
    {"yrtfirst", false, SettingsUse::maintenance},
}};

constexpr std::string_view name_of(KitProgram program)
{
	return kit[static_cast<std::size_t>(program)].name;
}

// The programs that read the settings and the user file, and the two that
// close the month.
inline constexpr std::initializer_list<KitProgram> user_file_programs = {
    KitProgram::yrtall, KitProgram::yrtmonth, KitProgram::yrtroll, KitProgram::yrtback};
inline constexpr std::initializer_list<KitProgram> close_programs = {KitProgram::yrtroll,
                                                                     KitProgram::yrtback};

// The two bulletin programs, yrtall's table then yrtmonth's, and what the
// report says of each.
struct BulletinProgram {
	KitProgram program;
	BulletinKind kind;
	SettingsUse use;
	StandingsScan scan;
	std::uint16_t threshold;   // where the table starts
	std::uint16_t raised;      // where it ends up when it overflows there
	std::size_t max_entries;
	std::string_view ranked_by;
	std::string_view unit;     // of the raised threshold
	std::string_view overflow_id;
	std::string_view full_id;
};

inline constexpr std::array<BulletinProgram, 2> bulletin_programs = {{
    {KitProgram::yrtall, BulletinKind::all_time, SettingsUse::all_time, scan_all_time,
     all_time_threshold, all_time_raised_threshold, all_time_max_entries, "stored total", "",
     "all-time-table-overflows", "all-time-table-full"},
    {KitProgram::yrtmonth, BulletinKind::monthly, SettingsUse::monthly, scan_month,
     monthly_threshold, monthly_raised_threshold, monthly_max_entries, "month counter",
     " messages this month", "monthly-table-overflows", "monthly-table-full"},
}};

} // namespace yrt
