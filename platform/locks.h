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

// What a try for a lock gave: taken; busy, a lock held elsewhere that keeps
// this one out; refused, a folder the root rule refuses; failed, the system
// couldn't take it at all, with its reason left in errno.
enum class LockTry { taken, busy, refused, failed };

// Takes the lock, trying for up to `wait_seconds` while another process
// holds one that keeps it out: taken, busy when the wait ran out, or failed.
LockTry lock_file(const FileHandle& file, LockKind kind, int wait_seconds);

// Lets go of the lock taken by lock_file.
void unlock_file(const FileHandle& file);

// The month close's own lock on the user file, taken without waiting and
// apart from lock_file's: one close at a time holds it, from before it
// waits for a bulletin run's lock to the end of its run, and no bulletin run
// ever takes it, so a second close is refused at once whatever the bulletins
// hold. It lies on one byte far past the end of any file, which neither
// lengthens the file nor keeps the board from a byte of it. Taken, busy
// (another close holds it) or failed (the reason in errno). The handle must
// be open for writing.
LockTry lock_month_close(const FileHandle& file);

// Whether another process holds the month close's lock on the file: a close
// is running or waiting to run. False also where the system can't tell.
bool month_close_holds(const FileHandle& file);

// Takes, without waiting, the exclusive lock that one process at a time holds
// on the folder that `path` is in (the path need not name a file), for as
// long as `lock` stays open. POSIX: a lock on the folder itself, opened as
// open_folder_of opens it; a refused folder leaves its refusal in `lock`.
// Windows, where no folder can be locked: the file `path` itself, made and
// opened for no one else, and removed when `lock` is closed.
LockTry lock_folder_of(const char* path, FileHandle& lock);

} // namespace yrt
