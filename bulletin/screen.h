#pragma once
// The bulletin screen: an empty line and a 15-line box of 80-byte lines
// (78 characters and CR LF) drawn with CP437 double-line characters, 1202
// bytes in all, with the fields written over it at fixed byte offsets.

#include "dates.h"
#include "settings.h"
#include "standings.h"

#include <array>
#include <cstddef>

namespace yrt {

enum class BulletinKind { all_time, monthly };

inline constexpr std::size_t screen_line_size = 80;   // 78 characters and CR LF
inline constexpr std::size_t screen_box_lines = 15;
inline constexpr std::size_t screen_size = 2 + screen_box_lines * screen_line_size;

// The whole bulletin file, composed in memory and written in one piece.
struct BulletinScreen {
	std::array<unsigned char, screen_size> bytes{};
};

// The two days a screen shows: the date field's and the day counter's (two
// readings of the clock, a moment apart).
struct ScreenDates {
	CalendarDate date_field;
	CalendarDate day_counter;
};

// Composes the screen of `kind` from the sorted standings, the settings texts
// and the two dates: the template first, then the ten places, then the other
// fields in the kind's order, a later write winning where two overlap.
void compose_bulletin_screen(BulletinScreen& screen, BulletinKind kind,
                             const Standings& standings, const Settings& settings,
                             const ScreenDates& dates);

// The same, with both dates read from the clock.
void write_bulletin_screen(BulletinScreen& screen, BulletinKind kind, const Standings& standings,
                           const Settings& settings);

} // namespace yrt
