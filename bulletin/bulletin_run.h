// SPDX-License-Identifier: MIT
#pragma once
// The run that both bulletin programs share once the settings are read: open
// the bulletin, open the user file, scan, sort, compose and write.

#include "bulletin_file.h"
#include "screen.h"
#include "settings.h"
#include "standings.h"
#include "user_file.h"

namespace yrt {

// Whether the bulletin path names the user file itself (settings lines 1 and
// 2 swapped, say), as the names stand now. A bulletin program compares the
// two files it has open instead, and refuses such a bulletin with the message
// of a bulletin that can't be opened, since writing it would replace the
// board's user file.
bool bulletin_is_user_file(const BulletinPath& path, const Settings& settings);

// How long a bulletin program waits for a running month close to end.
inline constexpr int month_close_wait_seconds = user_file_lock_wait_seconds;

using StandingsScan = void (*)(SharedUserFile& user_file, Standings& standings);

// The run after the settings are read: opens the bulletin at `path` (created
// empty when missing, never truncated), then the user file, and waits up to
// month_close_wait_seconds for a running month close to end (failing with the
// read message after that); scans the user file with
// `scan`, sorts the standings, composes the screen of `kind` and makes it the
// bulletin's whole contents in place (replace_contents), then closes it. A
// bulletin that is the user file is refused once both are open, before
// anything is written. A failure prints its message (a root run's refusal
// says why on stderr) and leaves a bulletin that was there as it was; one
// that this run created is removed again. Returns the program's exit status.
// The sorted standings that the screen shows go to `ranked` when it is given
// (the month kept in the history).
int make_bulletin(BulletinKind kind, const BulletinPath& path, StandingsScan scan,
                  const Settings& settings, Standings* ranked = nullptr);

} // namespace yrt
