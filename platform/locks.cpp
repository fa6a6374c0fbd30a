// SPDX-License-Identifier: MIT
#include "locks.h"

#include "clock.h"
#include "fault_seam.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include "windows_api.h"
#else
#include <fcntl.h>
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
// The month close's own lock is the byte before it: the two never meet.
constexpr DWORD close_byte_low = lock_byte_low - 1;

LockTry try_byte(const FileHandle& file, DWORD low, LockKind kind)
{
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
	OVERLAPPED place{};
	place.Offset = low;
	place.OffsetHigh = lock_byte_high;
	if (LockFileEx(handle, flags, 0, 1, 0, &place))
		return LockTry::taken;
	DWORD error = GetLastError();
	if (error == ERROR_LOCK_VIOLATION)
		return LockTry::busy;
	errno = error == ERROR_ACCESS_DENIED ? EACCES : EIO;
	return LockTry::failed;
}

LockTry try_lock(const FileHandle& file, LockKind kind)
{
	return try_byte(file, lock_byte_low, kind);
}

} // namespace

LockTry lock_month_close(const FileHandle& file)
{
	if (fault_here(FaultCall::lock, file))
		return LockTry::failed;
	return try_byte(file, close_byte_low, LockKind::exclusive);
}

// A shared lock on the close's byte is let in only where no close holds it,
// and is let go at once.
bool month_close_holds(const FileHandle& file)
{
	LockTry tried = try_byte(file, close_byte_low, LockKind::shared);
	if (tried != LockTry::taken)
		return tried == LockTry::busy;
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	UnlockFile(handle, close_byte_low, lock_byte_high, 1, 0);
	return false;
}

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

// The month close's lock is a byte-range lock, which Linux and the BSDs keep
// apart from flock's: the bulletin runs' locks never meet it. (On NFS, where
// Linux makes a flock lock a byte-range lock of the whole file, they do: a
// close started while a bulletin reads is then refused at once instead of
// waiting.) Where the system has locks of the open file (Linux), it is one
// of those, so that it ends with the close's own descriptor only; elsewhere
// the process's, which the close keeps for its whole run.
#if defined(F_OFD_SETLK)
constexpr int set_range_lock = F_OFD_SETLK;
constexpr int get_range_lock = F_OFD_GETLK;
#else
constexpr int set_range_lock = F_SETLK;
constexpr int get_range_lock = F_GETLK;
#endif

// One byte just short of the largest offset a file can have: no file the
// board keeps reaches it, and a lock there doesn't lengthen the file.
struct flock close_range(short type)
{
	struct flock range{};
	range.l_type = type;
	range.l_whence = SEEK_SET;
	range.l_start = std::numeric_limits<off_t>::max() - 1;
	range.l_len = 1;
	return range;
}

} // namespace

LockTry lock_month_close(const FileHandle& file)
{
	if (fault_here(FaultCall::lock, file))
		return LockTry::failed;
	struct flock range = close_range(F_WRLCK);
	int result;
	do
		result = ::fcntl(file.descriptor(), set_range_lock, &range);
	while (result != 0 && errno == EINTR);
	if (result == 0)
		return LockTry::taken;
	return errno == EAGAIN || errno == EACCES ? LockTry::busy : LockTry::failed;
}

bool month_close_holds(const FileHandle& file)
{
	struct flock range = close_range(F_WRLCK);
	return ::fcntl(file.descriptor(), get_range_lock, &range) == 0 && range.l_type != F_UNLCK;
}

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

LockTry lock_file(const FileHandle& file, LockKind kind, int wait_seconds)
{
	if (fault_here(FaultCall::lock, file))
		return LockTry::failed;
	for (int tries = wait_seconds * lock_tries_per_second;; --tries) {
		LockTry tried = try_lock(file, kind);
		if (tried != LockTry::busy || tries <= 0)
			return tried;
		pause_for(1000 / lock_tries_per_second);
	}
}

} // namespace yrt
