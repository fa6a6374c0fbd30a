// SPDX-License-Identifier: MIT
#include "locks.h"

#include "clock.h"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace yrt {

namespace {

// A lock that is held elsewhere is tried again this often while waiting.
constexpr int lock_tries_per_second = 20;

} // namespace

#if defined(_WIN32)

// Windows locks byte ranges of the file, and a locked range keeps other
// handles from reading and writing those bytes: a lock on the records would
// lock the board out of its user file. The lock is therefore taken on one
// byte far past the end of any file the kit reads, which Windows allows and
// which no read or write ever touches. Like every lock, it is the file's (its
// identity's), whatever name opened it, and it ends with the handle.
constexpr DWORD lock_byte_low = 0xFFFFFFFE;
constexpr DWORD lock_byte_high = 0x7FFFFFFF;

bool lock_file(const FileHandle& file, LockKind kind, int wait_seconds)
{
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
	for (int tries = wait_seconds * lock_tries_per_second;; --tries) {
		OVERLAPPED place{};
		place.Offset = lock_byte_low;
		place.OffsetHigh = lock_byte_high;
		if (LockFileEx(handle, flags, 0, 1, 0, &place))
			return true;
		if (GetLastError() != ERROR_LOCK_VIOLATION || tries <= 0)
			return false;
		pause_for(1000 / lock_tries_per_second);
	}
}

#else

// flock locks the open file, whatever name reached it, and ends with the
// last descriptor of that open; the board, which doesn't flock, is not
// disturbed.
bool lock_file(const FileHandle& file, LockKind kind, int wait_seconds)
{
	int operation = (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
	for (int tries = wait_seconds * lock_tries_per_second;; --tries) {
		if (::flock(file.descriptor(), operation) == 0)
			return true;
		if (errno == EINTR)
			continue;
		if (errno != EWOULDBLOCK || tries <= 0)
			return false;
		pause_for(1000 / lock_tries_per_second);
	}
}

#endif

} // namespace yrt
