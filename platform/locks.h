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

// Lets go of the lock taken by lock_file.
void unlock_file(const FileHandle& file);

// What one try for a lock, without waiting, gave: busy is a lock held
// elsewhere that keeps this one out; refused, a folder the root rule refuses.
enum class LockTry { taken, busy, refused, failed };

// Takes, without waiting, the exclusive lock that one process at a time holds
// on the folder that `path` is in (the path need not name a file), for as
// long as `lock` stays open. POSIX: a lock on the folder itself, opened as
// open_folder_of opens it; a refused folder leaves its refusal in `lock`.
// Windows, where no folder can be locked: the file `path` itself, made and
// opened for no one else, and removed when `lock` is closed.
LockTry lock_folder_of(const char* path, FileHandle& lock);

} // namespace yrt
