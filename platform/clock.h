// SPDX-License-Identifier: MIT
#pragma once
// The clock of the operating system: the local date, and waiting. The POSIX
// and Windows halves live side by side in clock.cpp.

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

} // namespace yrt
