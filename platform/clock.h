// SPDX-License-Identifier: MIT
#pragma once
// The clock of the operating system; the POSIX and Windows halves live side
// by side in clock.cpp.

namespace yrt {

// Waits `milliseconds`.
void pause_for(unsigned milliseconds);

} // namespace yrt
