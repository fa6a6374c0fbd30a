// SPDX-License-Identifier: MIT
#include "locks.h"

#include "clock.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include "windows_api.h"
#else
#include <sys/file.h>
#endif

namespace yrt {

namespace {

// A lock that is held elsewhere is tried again this often while waiting.
constexpr int lock_tries_per_second = 20;

// One try for the lock, without waiting (the POSIX and Windows halves each
// have one).
LockTry try_lock(const FileHandle& file, LockKind kind);

} // namespace

#if defined(_WIN32)

namespace {

// Windows locks byte ranges of the file, and a locked range keeps other
// handles from reading and writing those bytes: a lock on the records would
// lock the board out of its user file. The lock is therefore taken on one
// byte far past the end of any file the kit reads, which Windows allows and
// which no read or write ever touches. Like every lock, it is the file's (its
// identity's), whatever name opened it, and it ends with the handle.
constexpr DWORD lock_byte_low = 0xFFFFFFFE;
constexpr DWORD lock_byte_high = 0x7FFFFFFF;

LockTry try_lock(const FileHandle& file, LockKind kind)
{
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
	OVERLAPPED place{};
	place.Offset = lock_byte_low;
	place.OffsetHigh = lock_byte_high;
	if (LockFileEx(handle, flags, 0, 1, 0, &place))
		return LockTry::taken;
	return GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::busy : LockTry::failed;
}

} // namespace

void unlock_file(const FileHandle& file)
{
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	UnlockFile(handle, lock_byte_low, lock_byte_high, 1, 0);
}

// A folder can't be locked on Windows: the file itself stands for the lock,
// made if need be and opened for no one else, and removed when its handle is
// closed, also when the process dies.
LockTry lock_folder_of(const char* path, FileHandle& lock)
{
	HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
	                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_SHARING_VIOLATION ? LockTry::busy : LockTry::failed;
	int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), 0);
	if (fd < 0) {
		CloseHandle(file);
		return LockTry::failed;
	}
	lock = FileHandle(fd);
	return LockTry::taken;
}

#else

namespace {

// flock locks the open file, whatever name reached it, and ends with the
// last descriptor of that open; the board, which doesn't flock, is not
// disturbed.
LockTry try_lock(const FileHandle& file, LockKind kind)
{
	int operation = (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
	int result;
	do
		result = ::flock(file.descriptor(), operation);
	while (result != 0 && errno == EINTR);
	if (result == 0)
		return LockTry::taken;
	return errno == EWOULDBLOCK ? LockTry::busy : LockTry::failed;
}

} // namespace

LockTry lock_folder_of(const char* path, FileHandle& lock)
{
	FileHandle folder = open_folder_of(path);
	if (!folder.is_open()) {
		LockTry failed = folder.refusal() == OpenRefusal::root ? LockTry::refused : LockTry::failed;
		lock = std::move(folder);
		return failed;
	}
	LockTry tried = try_lock(folder, LockKind::exclusive);
	if (tried == LockTry::taken)
		lock = std::move(folder);
	return tried;
}

void unlock_file(const FileHandle& file)
{
	::flock(file.descriptor(), LOCK_UN);
}

#endif

bool lock_file(const FileHandle& file, LockKind kind, int wait_seconds)
{
	for (int tries = wait_seconds * lock_tries_per_second;; --tries) {
		LockTry tried = try_lock(file, kind);
		if (tried != LockTry::busy || tries <= 0)
			return tried == LockTry::taken;
		pause_for(1000 / lock_tries_per_second);
	}
}

} // namespace yrt
