// SPDX-License-Identifier: MIT
#pragma once
// Locks on open files, which every path to the file meets; the POSIX and
// Windows halves live side by side in locks.cpp.

#include "files.h"

namespace yrt {

// A lock on the open file itself, not on its name: every path to the file
// meets it. Shared locks keep out an exclusive one and let each other in.
// The lock lasts until the handle is closed, also when the process dies.
enum class LockKind { shared, exclusive };

// Takes the lock, trying for up to `wait_seconds` while another process
// holds one that keeps it out. False when it wasn't taken.
bool lock_file(const FileHandle& file, LockKind kind, int wait_seconds);

} // namespace yrt
