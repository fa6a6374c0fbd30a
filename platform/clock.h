// SPDX-License-Identifier: MIT
#pragma once
// The clock of the operating system: the local date, and waiting. The POSIX
// and Windows halves live side by side in clock.cpp.

#include <array>

namespace yrt {

// A local calendar date: month 1 to 12, day 1 to 31, the full year.
struct LocalDate {
	int year = 0;
	int month = 0;
	int day = 0;
};

// Today by the system clock, in local time; all 0 when the clock can't be
// read or converted.
LocalDate local_today();

// The local day on which the file at `path` was last changed (through a
// link, the file it names); all 0 when it can't be looked at.
LocalDate modified_day(const char* path);

// Waits `milliseconds`.
void pause_for(unsigned milliseconds);

// What tells this boot of the machine from every other one: a file's pages
// that were only in memory survive a killed process, but not a power cut or
// a crash of the system, which always ends the boot. Linux gives the
// kernel's boot id, or where that can't be read the boot time of
// /proc/stat (which a change of the clock moves: the boot then looks like
// another one, the safe side); Windows the boot time in milliseconds (the
// time now less the time since the boot) and the time since the boot; zeros
// elsewhere and where nothing can be read, which is no boot that can be
// told. A test build takes it from the seam's boot_variable when that is set.
using BootIdentity = std::array<unsigned char, 16>;
BootIdentity boot_identity();

// Whether `then`, read by an earlier run, and `now` are the same boot. Never
// true for zeros. On Windows the boot times may differ by the jitter of the
// two clocks they come from (a second at most), and the time since the boot
// must not have gone back; a clock changed between the runs makes them
// differ more, and so another boot: the safe side.
bool same_boot(const BootIdentity& then, const BootIdentity& now);

} // namespace yrt
