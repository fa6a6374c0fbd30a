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

// Waits `milliseconds`.
void pause_for(unsigned milliseconds);

// What tells this boot of the machine from every other one: a file's pages
// that were only in memory survive a killed process, but not a power cut or
// a crash of the system, which always ends the boot. Linux gives the
// kernel's boot id; Windows the minute of the boot (the time now less the
// time since the boot); zeros elsewhere. A test build takes it from the
// seam's boot_variable when that is set.
using BootIdentity = std::array<unsigned char, 16>;
BootIdentity boot_identity();

} // namespace yrt
