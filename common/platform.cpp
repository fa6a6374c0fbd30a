// SPDX-License-Identifier: MIT
#include "platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <cerrno>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#endif

namespace yrt {

namespace {

enum class FaultCall { write, read, sync };

// What the seam does to a call: nothing, fail it, end the process before
// it, make it after a pause, or (a store through a mapping) raise the bus
// error that a store the system can't make raises.
enum class FaultAction { none, fail, end, wait, bus };

// What a reservation of room for a file's new length gave: the room, no room
// (a full disk, a quota, a file-size limit), or nothing known, where the
// system can't reserve.
enum class Room { made, none, unknown };

// Whether this call is the one the fault-injection seam fails; ends the
// process instead when the seam says so. Always false in a build without it.
bool fault_here(FaultCall call, const FileHandle& file);
// What the seam does to this call (pauses and ends are done already):
// none, fail or bus.
FaultAction fault_action_here(FaultCall call, const FileHandle& file);

// A test build's copy of a file just synced (see sync_copy_variable).
void copy_at_sync(const FileHandle& file);

// The boot identity a test run gives (boot_variable), or null: always null
// in a build without the seam.
const char* boot_identity_forced();

// Whether a test run asked for the walk with writes on every filesystem
// (write_path_variable). Always false in a build without the seam.
[[maybe_unused]] bool write_path_forced();

// A lock that is held elsewhere is tried again this often while waiting.
constexpr int lock_tries_per_second = 20;

// Waits `milliseconds` (the POSIX and Windows halves each have one).
void pause_for(unsigned milliseconds);

} // namespace

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), created_(other.created_), refusal_(other.refusal_), root_reason_(other.root_reason_),
      owner_(other.owner_), error_(other.error_)
{
	other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
	if (this != &other) {
		FileHandle old(fd_);
		fd_ = other.fd_;
		created_ = other.created_;
		refusal_ = other.refusal_;
		root_reason_ = other.root_reason_;
		owner_ = other.owner_;
		error_ = other.error_;
		other.fd_ = -1;
	}
	return *this;
}

#if defined(_WIN32)

// Windows: the C runtime's descriptors, each opened with a sharing mode, as
// every open on Windows is. All of them are binary: the user file is records
// of bytes, and a bulletin screen already holds its CR LF line ends, which
// text mode would turn into CR CR LF.

FileHandle::~FileHandle()
{
	if (fd_ >= 0)
		_close(fd_);
}

namespace {

// Only a file on a disk is a file of the board: a device ("NUL", "CON") or a
// pipe is refused, as a folder is, which _sopen_s can't open at all.
FileHandle open_with(const char* path, int flags, int share)
{
	int fd = -1;
	bool created = false;
	int mode = flags | _O_BINARY | _O_NOINHERIT;
	if ((flags & _O_CREAT) != 0) {
		// First as a new file, to know whether this open made it.
		created = _sopen_s(&fd, path, mode | _O_EXCL, share, _S_IREAD | _S_IWRITE) == 0;
		if (!created && errno != EEXIST)
			return {};
	}
	if (!created && _sopen_s(&fd, path, mode, share, _S_IREAD | _S_IWRITE) != 0)
		return {};
	if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
		_close(fd);
		if (created)
			_unlink(path);
		return FileHandle(OpenRefusal::not_regular);
	}
	return FileHandle(fd, created);
}

bool seek_to(const FileHandle& file, std::uint64_t offset)
{
	return _lseeki64(file.descriptor(), static_cast<__int64>(offset), SEEK_SET) >= 0;
}

} // namespace

// Deny-none: the board holds the user file open for reading and writing, and
// may go on writing it while a bulletin is made.
FileHandle open_shared_read(const char* path)
{
	return open_with(path, _O_RDONLY, _SH_DENYNO);
}

// The update open of DOS has no sharing bits: the compatibility mode, which
// Windows doesn't have. Every Windows open says what other programs may do
// with the file meanwhile, and a plain _open or fopen says deny-none, so
// deny-none is what an open without sharing flags means here. It is also the
// only mode that works beside the board: deny-write or deny-read-write would
// fail while the board holds the user file open for writing, and would lock
// the board out of it for as long as the month is being closed. The walk
// writes only the stored total and the month counter of each record, each at
// its own offset, so the board's writes to the other bytes stay as they are.
FileHandle open_update(const char* path)
{
	return open_with(path, _O_RDWR, _SH_DENYNO);
}

// Deny-none, so that a caller who is being shown the old bulletin doesn't
// keep the new one from being written.
FileHandle open_for_replace(const char* path)
{
	return open_with(path, _O_WRONLY | _O_CREAT, _SH_DENYNO);
}

FileHandle create_new(const char* path)
{
	return open_with(path, _O_RDWR | _O_CREAT | _O_EXCL, _SH_DENYNO);
}

// Windows: a symbolic link needs a right that the board's account doesn't
// have, and the kit's own files are opened as they stand.
FileHandle open_own_read(const char* path)
{
	return open_with(path, _O_RDONLY, _SH_DENYNO);
}

bool rename_over(const char* from, const char* to, int& error)
{
	if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
		return true;
	error = EACCES;
	return false;
}

bool remove_path(const char* path, int& error)
{
	if (_unlink(path) == 0 || errno == ENOENT)
		return true;
	error = errno;
	return false;
}

std::string resolved_path(const char* path)
{
	std::array<char, MAX_PATH + 1> full{};
	DWORD length = GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
	if (length == 0 || length >= full.size())
		return path;
	return std::string(full.data(), length);
}

std::string error_text(int error)
{
	std::array<char, 128> text{};
	strerror_s(text.data(), text.size(), error);
	return text.data();
}

std::uint64_t file_size_limit()
{
	return UINT64_MAX;
}

// Windows tells the time of the boot only as the time now less the time
// since the boot: the minute it gives stands for the boot.
BootIdentity boot_identity()
{
	BootIdentity identity{};
	if (const char* forced = boot_identity_forced()) {
		for (std::size_t i = 0; forced[i] && i < identity.size(); ++i)
			identity[i] = static_cast<unsigned char>(forced[i]);
		return identity;
	}
	FILETIME now{};
	GetSystemTimeAsFileTime(&now);
	std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) / 10000;
	std::uint64_t minute = (ticks - GetTickCount64()) / 60000;
	for (std::size_t i = 0; i < 8; ++i)
		identity[i] = static_cast<unsigned char>(minute >> (8 * i));
	return identity;
}

ReadResult read_at(const FileHandle& file, std::uint64_t offset, std::span<unsigned char> data)
{
	ReadResult result;
	if (fault_here(FaultCall::read, file) || !seek_to(file, offset)) {
		result.failed = true;
		return result;
	}
	while (result.size < data.size()) {
		std::size_t want = data.size() - result.size;
		if (want > INT_MAX)
			want = INT_MAX;
		int n = _read(file.descriptor(), data.data() + result.size, static_cast<unsigned>(want));
		if (n == 0)
			break;
		if (n < 0) {
			result.failed = true;
			break;
		}
		result.size += static_cast<std::size_t>(n);
	}
	return result;
}

bool write_at(const FileHandle& file, std::uint64_t offset, std::span<const unsigned char> data)
{
	if (fault_here(FaultCall::write, file) || !seek_to(file, offset))
		return false;
	std::size_t done = 0;
	while (done < data.size()) {
		std::size_t want = data.size() - done;
		if (want > INT_MAX)
			want = INT_MAX;
		int n = _write(file.descriptor(), data.data() + done, static_cast<unsigned>(want));
		if (n <= 0)
			return false;
		done += static_cast<std::size_t>(n);
	}
	return true;
}

bool sync_file(const FileHandle& file)
{
	return !fault_here(FaultCall::sync, file) && _commit(file.descriptor()) == 0;
}

// Windows has no call that puts a folder's entries on the disk as fsync does
// on POSIX; NTFS keeps them in its own journal.
bool sync_directory(const char*)
{
	return true;
}

namespace {

void pause_for(unsigned milliseconds)
{
	Sleep(milliseconds);
}

} // namespace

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

void unlock_file(const FileHandle& file)
{
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	UnlockFile(handle, lock_byte_low, lock_byte_high, 1, 0);
}

// The length of the open file itself, without the times that _fstat64
// would look up too.
std::int64_t file_length(const FileHandle& file)
{
	return _filelengthi64(file.descriptor());
}

// A mapped view of a file keeps every other handle from cutting it
// (SetEndOfFile fails while a view is open) and a view past the end of the
// file lengthens it: the board must be able to do the first, and the walk
// must never do the second. The walk writes on Windows, and nothing is ever
// mapped.
bool stores_through_mapping(const FileHandle&)
{
	return false;
}

FileMapping::~FileMapping() = default;

FileMapping map_for_stores(const FileHandle&, std::uint64_t, std::size_t)
{
	return FileMapping();
}

bool run_guarded(const FileMapping&, void (*work)(void* context), void* context, std::uint64_t*)
{
	work(context);
	return true;
}

void raise_bus_error(const FileMapping&, std::uint64_t) {}

namespace {

bool cut_to(const FileHandle& file, std::uint64_t length)
{
	return _chsize_s(file.descriptor(), static_cast<__int64>(length)) == 0;
}

// Windows has no reservation of its own: the file is lengthened first.
Room reserve_room(const FileHandle&, std::uint64_t)
{
	return Room::unknown;
}

} // namespace

bool close_file(FileHandle& file)
{
	int fd = file.release();
	return fd < 0 || _close(fd) == 0;
}


std::string_view directory_of(std::string_view path)
{
	std::size_t end = path.find_last_of("\\/");
	if (end != path.npos)
		return path.substr(0, end == 0 || path[end - 1] == ':' ? end + 1 : end);
	if (path.size() >= 2 && path[1] == ':')
		return path.substr(0, 2);
	return ".";
}

WriteAccess can_write(const char* path)
{
	if (*path == '\0')
		return WriteAccess::no_name;
	// A name that ends in a separator is a folder's, never a file's; the C
	// runtime's _stat64 doesn't find such a name at all, so it is told here.
	std::string_view whole(path);
	if (whole.back() == '\\' || whole.back() == '/')
		return WriteAccess::directory;
	struct _stat64 st;
	if (_stat64(path, &st) == 0) {
		if ((st.st_mode & _S_IFDIR) != 0)
			return WriteAccess::directory;
		return _access(path, 2) == 0 ? WriteAccess::replace : WriteAccess::not_permitted;
	}
	if (errno == ENOTDIR)
		return WriteAccess::no_directory;
	if (errno == EACCES)
		return WriteAccess::directory_not_writable;
	if (errno != ENOENT)
		return WriteAccess::not_permitted;
	std::string directory(directory_of(whole));
	// _stat64 doesn't find a drive alone ("C:"); "C:." is the same folder.
	if (directory.size() == 2 && directory[1] == ':')
		directory += '.';
	if (_stat64(directory.c_str(), &st) != 0 || (st.st_mode & _S_IFDIR) == 0)
		return WriteAccess::no_directory;
	return _access(directory.c_str(), 2) == 0 ? WriteAccess::create
	                                          : WriteAccess::directory_not_writable;
}


std::size_t account_name(std::uint32_t, std::span<char>)
{
	return 0;
}

std::optional<RootRefusal> root_refusal(const char*, std::uint32_t&)
{
	return std::nullopt;
}

bool running_as_root()
{
	return false;
}

namespace {

bool handle_identity(HANDLE handle, FileIdentity& identity)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
		return false;
	identity.volume = info.dwVolumeSerialNumber;
	identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
	return true;
}

// Looks at a file without reading or writing it: no access asked, every
// sharing mode allowed, so that no program that has it open is disturbed.
bool path_identity(const char* path, FileIdentity& identity)
{
	HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	bool known = handle_identity(handle, identity);
	CloseHandle(handle);
	return known;
}

} // namespace

bool file_identity(const FileHandle& file, FileIdentity& identity)
{
	return handle_identity(reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor())), identity);
}

bool remove_file(const char* path, const FileIdentity& identity)
{
	FileIdentity now;
	return path_identity(path, now) && now == identity && _unlink(path) == 0;
}

std::string current_directory()
{
	std::string path(256, '\0');
	while (_getcwd(path.data(), static_cast<int>(path.size())) == nullptr) {
		if (errno != ERANGE)
			return {};
		path.resize(path.size() * 2);
	}
	path.resize(std::char_traits<char>::length(path.data()));
	return path;
}

bool change_directory(const char* path)
{
	return _chdir(path) == 0;
}

PathKind path_kind(const char* path)
{
	struct _stat64 st;
	if (_stat64(path, &st) != 0)
		return PathKind::missing;
	if ((st.st_mode & _S_IFDIR) != 0)
		return PathKind::directory;
	return (st.st_mode & _S_IFREG) != 0 ? PathKind::regular_file : PathKind::other;
}

bool can_read(const char* path)
{
	return _access(path, 4) == 0;
}

#else

// POSIX: no sharing modes; plain opens with the same access behave alike.

FileHandle::~FileHandle()
{
	if (fd_ >= 0)
		::close(fd_);
}

namespace {

FileIdentity identity_of(const struct stat& st)
{
	return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int open_at(int folder, const char* name, int flags)
{
	int fd;
	do
		fd = ::openat(folder, name, flags | O_CLOEXEC | O_NONBLOCK, 0666);
	while (fd < 0 && errno == EINTR);
	return fd;
}

constexpr mode_t written_by_others = S_IWGRP | S_IWOTH;

// The folder of a root run's file, opened to be checked and then to open the
// file in, so that the file is looked up in exactly the folder that passed.
// Returns -1 with `refusal` set when the folder doesn't pass, or -1 alone
// when it can't be opened.
int open_root_folder(std::string_view path, std::string_view& name, FileHandle& refusal)
{
	std::size_t end = path.rfind('/');
	std::string folder(end == path.npos ? std::string_view(".") : path.substr(0, end == 0 ? 1 : end));
	name = end == path.npos ? path : path.substr(end + 1);
	int fd = open_at(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY);
	struct stat st;
	if (fd < 0 || ::fstat(fd, &st) != 0) {
		if (fd >= 0)
			::close(fd);
		return -1;
	}
	if (st.st_uid != 0 || (st.st_mode & written_by_others) != 0) {
		::close(fd);
		refusal = FileHandle(st.st_uid != 0 ? RootRefusal::folder_owner : RootRefusal::folder_writable,
		                     st.st_uid);
		return -1;
	}
	return fd;
}

// What a root run refuses of a regular file: one that another account owns
// or may write.
std::optional<RootRefusal> root_refusal_of(const struct stat& st)
{
	if (st.st_uid != 0)
		return RootRefusal::owner;
	if ((st.st_mode & written_by_others) != 0)
		return RootRefusal::writable;
	return std::nullopt;
}

// What the kit refuses of a file it has opened: anything but a regular
// file, and in a root run what root_refusal_of refuses. An unopened handle
// that says why, or an empty one for a file that passes.
FileHandle refusal_of(const struct stat& st, bool root)
{
	if (!S_ISREG(st.st_mode))
		return FileHandle(OpenRefusal::not_regular);
	if (std::optional<RootRefusal> reason = root ? root_refusal_of(st) : std::nullopt)
		return FileHandle(*reason, st.st_uid);
	return {};
}

// Opens `path` with `flags`, never waiting (a FIFO without a writer would
// hold a plain open for ever), and keeps the descriptor only for a file that
// refusal_of lets through. With O_CREAT, it first tries to make a new file,
// to tell whether this open created it; a file it made and then refused is
// removed again. A root run looks the name up in the checked folder without
// following a symbolic link there.
FileHandle open_with(const char* path, int flags)
{
	// A write past a file-size limit (ulimit -f) would end the program with
	// SIGXFSZ, perhaps half way through a screen; ignored, the write fails
	// with EFBIG, which the program reports as its write failure.
	if ((flags & (O_WRONLY | O_RDWR)) != 0)
		::signal(SIGXFSZ, SIG_IGN);
	bool root = ::geteuid() == 0;
	FileHandle refused;
	std::string_view whole(path);
	std::string_view last = whole;
	int folder = AT_FDCWD;
	if (root) {
		folder = open_root_folder(whole, last, refused);
		if (folder < 0)
			return refused;
		flags |= O_NOFOLLOW;
	}
	std::string name(last);
	bool created = false;
	int fd;
	if ((flags & O_CREAT) != 0) {
		fd = open_at(folder, name.c_str(), flags | O_EXCL);
		created = fd >= 0;
		// A name that exists (or a symbolic link to no file) is opened as
		// it stands.
		if (fd < 0 && errno == EEXIST && (flags & O_EXCL) == 0)
			fd = open_at(folder, name.c_str(), flags);
	} else {
		fd = open_at(folder, name.c_str(), flags);
	}
	int open_error = fd < 0 ? errno : 0;
	struct stat st {};
	if (fd < 0) {
		if (root && errno == ELOOP &&
		    ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
			refused = FileHandle(RootRefusal::link, st.st_uid);
	} else {
		refused = ::fstat(fd, &st) == 0 ? refusal_of(st, root) : FileHandle(OpenRefusal::not_regular);
		if (refused.refusal() != OpenRefusal::none) {
			::close(fd);
			fd = -1;
			if (created)
				::unlinkat(folder, name.c_str(), 0);
		}
	}
	if (folder != AT_FDCWD)
		::close(folder);
	if (fd < 0 && refused.refusal() == OpenRefusal::none)
		return FileHandle(OpenRefusal::none, open_error);
	if (fd < 0)
		return refused;
	// The descriptor of a regular file waits as usual from here on.
	int status = ::fcntl(fd, F_GETFL);
	if (status >= 0)
		::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
	return FileHandle(fd, created);
}

} // namespace

FileHandle open_shared_read(const char* path)
{
	return open_with(path, O_RDONLY);
}

FileHandle open_update(const char* path)
{
	return open_with(path, O_RDWR);
}

FileHandle open_for_replace(const char* path)
{
	return open_with(path, O_WRONLY | O_CREAT);
}

FileHandle create_new(const char* path)
{
	return open_with(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

FileHandle open_own_read(const char* path)
{
	return open_with(path, O_RDONLY | O_NOFOLLOW);
}

bool rename_over(const char* from, const char* to, int& error)
{
	if (::rename(from, to) == 0)
		return true;
	error = errno;
	return false;
}

bool remove_path(const char* path, int& error)
{
	if (::unlink(path) == 0 || errno == ENOENT)
		return true;
	error = errno;
	return false;
}

std::string resolved_path(const char* path)
{
	char* resolved = ::realpath(path, nullptr);
	if (!resolved)
		return path;
	std::string text(resolved);
	std::free(resolved);
	return text;
}

std::string error_text(int error)
{
	return std::strerror(error);
}

void unlock_file(const FileHandle& file)
{
	::flock(file.descriptor(), LOCK_UN);
}

std::uint64_t file_size_limit()
{
	struct rlimit limit {};
	if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return UINT64_MAX;
	return static_cast<std::uint64_t>(limit.rlim_cur);
}

namespace {

// The hexadecimal digits of a text such as the kernel's boot id, as bytes.
BootIdentity identity_of_digits(std::string_view text)
{
	BootIdentity identity{};
	std::size_t digits = 0;
	for (char c : text) {
		int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		if (value < 0)
			continue;
		if (digits / 2 >= identity.size())
			break;
		identity[digits / 2] = static_cast<unsigned char>(identity[digits / 2] << 4 | value);
		++digits;
	}
	return identity;
}

} // namespace

BootIdentity boot_identity()
{
	if (const char* forced = boot_identity_forced())
		return identity_of_digits(forced);
#if defined(__linux__)
	FileHandle file = open_with("/proc/sys/kernel/random/boot_id", O_RDONLY);
	std::array<unsigned char, 64> text{};
	std::size_t size = 0;
	if (file.is_open()) {
		ssize_t n = ::read(file.descriptor(), text.data(), text.size());
		size = n > 0 ? static_cast<std::size_t>(n) : 0;
	}
	return identity_of_digits({reinterpret_cast<const char*>(text.data()), size});
#else
	return {};
#endif
}

ReadResult read_at(const FileHandle& file, std::uint64_t offset, std::span<unsigned char> data)
{
	ReadResult result;
	if (fault_here(FaultCall::read, file)) {
		result.failed = true;
		return result;
	}
	while (result.size < data.size()) {
		ssize_t n = ::pread(file.descriptor(), data.data() + result.size, data.size() - result.size,
		                    static_cast<off_t>(offset + result.size));
		if (n < 0 && errno == EINTR)
			continue;
		if (n == 0)
			break;
		if (n < 0) {
			result.failed = true;
			break;
		}
		result.size += static_cast<std::size_t>(n);
	}
	return result;
}

bool write_at(const FileHandle& file, std::uint64_t offset, std::span<const unsigned char> data)
{
	if (fault_here(FaultCall::write, file))
		return false;
	std::size_t done = 0;
	while (done < data.size()) {
		ssize_t n = ::pwrite(file.descriptor(), data.data() + done, data.size() - done,
		                     static_cast<off_t>(offset + done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += static_cast<std::size_t>(n);
	}
	return true;
}

bool sync_file(const FileHandle& file)
{
	if (fault_here(FaultCall::sync, file))
		return false;
	int result;
	do
		result = ::fsync(file.descriptor());
	while (result != 0 && errno == EINTR);
	if (result == 0)
		copy_at_sync(file);
	return result == 0;
}

bool sync_directory(const char* path)
{
	int fd;
	do
		fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return false;
	FileHandle directory(fd);
	return sync_file(directory);
}

namespace {

void pause_for(unsigned milliseconds)
{
	::usleep(milliseconds * 1000);
}

} // namespace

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

// The end of the file as the seek gives it, not fstat: fstat reads the
// change time too, and a file whose change time was read must take a
// fine-grained time stamp at its next write, which makes each of the walk's
// writes dirty the inode again. Every read and write here gives its own
// offset, so moving the descriptor's offset to the end disturbs none of them.
std::int64_t file_length(const FileHandle& file)
{
	return ::lseek(file.descriptor(), 0, SEEK_END);
}

namespace {

// The local filesystems whose mapped pages are the file's own page cache, by
// the magic number that statfs gives each of them.
constexpr std::array<std::uint32_t, 5> local_filesystems = {
    0xEF53,       // ext2, ext3, ext4
    0x58465342,   // xfs
    0x9123683E,   // btrfs
    0x01021994,   // tmpfs
    0xF2F52010,   // f2fs
};

} // namespace

bool stores_through_mapping(const FileHandle& file)
{
#if defined(__linux__)
	if (write_path_forced())
		return false;
	struct statfs st;
	int result;
	do
		result = ::fstatfs(file.descriptor(), &st);
	while (result != 0 && errno == EINTR);
	if (result != 0)
		return false;
	// f_type is a signed word on some machines: the magic is its low 32 bits.
	auto type = static_cast<std::uint32_t>(st.f_type);
	return std::find(local_filesystems.begin(), local_filesystems.end(), type) != local_filesystems.end();
#else
	// Other systems name their filesystems in ways of their own; the walk
	// writes there.
	static_cast<void>(file);
	return false;
#endif
}

FileMapping::~FileMapping()
{
	if (base_)
		::munmap(base_, size_);
}

FileMapping map_for_stores(const FileHandle& file, std::uint64_t offset, std::size_t size)
{
	FileMapping mapping;
	auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
	std::uint64_t from = offset / page * page;
	std::size_t length = static_cast<std::size_t>(offset - from) + size;
	void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file.descriptor(),
	                    static_cast<off_t>(from));
	if (base == MAP_FAILED)
		return mapping;
#if defined(MADV_POPULATE_WRITE)
	// Every page made ready for stores in one call instead of a fault at the
	// first store into each. A kernel without it, or a span that reaches
	// past the end of the file, makes it fail; the stores then take their
	// faults as they come.
	::madvise(base, length, MADV_POPULATE_WRITE);
#endif
	mapping.file_ = &file;
	mapping.base_ = static_cast<unsigned char*>(base);
	mapping.from_ = from;
	mapping.size_ = length;
	return mapping;
}

namespace {

// What the SIGBUS handler needs while run_guarded runs: the addresses of the
// mapping whose faults it catches, and where to jump back to. This is the
// kit's one piece of process-wide state that a run changes and puts back. A
// signal's handler belongs to the process, not to a call, and the signal
// brings nothing of the walk with it, so what the handler uses can only be
// kept where the handler finds it. It stays here, in the module that talks to
// the system, set only around the stores through one mapping and cleared
// when they are done; the old handler is put back at the same time.
struct StoreGuard {
	sigjmp_buf back;
	volatile std::uintptr_t from = 0;   // the guarded addresses, [from, to)
	volatile std::uintptr_t to = 0;
	volatile std::uintptr_t fault = 0;  // the address that raised the signal
};

StoreGuard store_guard;

// A fault inside the guarded mapping is a page past the end of a file cut
// under it: back to run_guarded. Any other is no fault of the stores and
// gets the default action, as if no handler were there: returning makes the
// faulting access run again and raise the signal once more.
void on_bus_error(int, siginfo_t* info, void*)
{
	auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
	if (at >= store_guard.from && at < store_guard.to) {
		store_guard.fault = at;
		::siglongjmp(store_guard.back, 1);
	}
	struct sigaction plain {};
	plain.sa_handler = SIG_DFL;
	::sigaction(SIGBUS, &plain, nullptr);
}

} // namespace

bool run_guarded(const FileMapping& mapping, void (*work)(void* context), void* context,
                 std::uint64_t* fault_offset)
{
	struct sigaction guard {};
	guard.sa_sigaction = on_bus_error;
	guard.sa_flags = SA_SIGINFO;
	sigemptyset(&guard.sa_mask);
	struct sigaction before {};
	store_guard.from = reinterpret_cast<std::uintptr_t>(mapping.base_);
	store_guard.to = store_guard.from + mapping.size_;
	::sigaction(SIGBUS, &guard, &before);
	bool whole = true;
	// The signal mask is saved too: the jump out of the handler leaves SIGBUS
	// blocked otherwise.
	if (sigsetjmp(store_guard.back, 1) == 0)
		work(context);
	else
		whole = false;
	::sigaction(SIGBUS, &before, nullptr);
	if (!whole && fault_offset)
		*fault_offset = mapping.from_ + (store_guard.fault - store_guard.from);
	store_guard.from = 0;
	store_guard.to = 0;
	return whole;
}

void raise_bus_error(const FileMapping& mapping, std::uint64_t offset)
{
	if (store_guard.from == 0)
		return;
	store_guard.fault = reinterpret_cast<std::uintptr_t>(mapping.base_ + (offset - mapping.from_));
	::siglongjmp(store_guard.back, 1);
}

namespace {

bool cut_to(const FileHandle& file, std::uint64_t length)
{
	int result;
	do
		result = ::ftruncate(file.descriptor(), static_cast<off_t>(length));
	while (result != 0 && errno == EINTR);
	return result == 0;
}

// posix_fallocate, which some file systems can't do (FAT, or glibc's stand-in
// for it on a file opened for writing only): that is `unknown`, not `none`.
Room reserve_room(const FileHandle& file, std::uint64_t size)
{
	int error;
	do
		error = ::posix_fallocate(file.descriptor(), 0, static_cast<off_t>(size));
	while (error == EINTR);
	switch (error) {
	case 0: return Room::made;
	case ENOSPC:
	case EDQUOT:
	case EFBIG:
	case EIO: return Room::none;
	default: return Room::unknown;
	}
}

} // namespace

bool close_file(FileHandle& file)
{
	int fd = file.release();
	// After EINTR the descriptor is closed all the same (Linux, and POSIX
	// leaves it open to the system); only a reported I/O error fails.
	return fd < 0 || ::close(fd) == 0 || errno == EINTR;
}

bool remove_file(const char* path, const FileIdentity& identity)
{
	struct stat st;
	return ::lstat(path, &st) == 0 && identity_of(st) == identity && ::unlink(path) == 0;
}

std::string_view directory_of(std::string_view path)
{
	std::size_t end = path.rfind('/');
	if (end == path.npos)
		return ".";
	return path.substr(0, end == 0 ? 1 : end);
}

WriteAccess can_write(const char* path)
{
	if (*path == '\0')
		return WriteAccess::no_name;
	struct stat st;
	if (::stat(path, &st) == 0) {
		if (S_ISDIR(st.st_mode))
			return WriteAccess::directory;
		return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? WriteAccess::replace
		                                                          : WriteAccess::not_permitted;
	}
	// A part of the path that is a file, not a directory, leaves the new
	// file no directory to go in; one that this user may not search, no way
	// to add it.
	if (errno == ENOTDIR)
		return WriteAccess::no_directory;
	if (errno == EACCES)
		return WriteAccess::directory_not_writable;
	if (errno != ENOENT)
		return WriteAccess::not_permitted;
	// A new file: its directory must exist, and this user must be allowed to
	// add a name to it (write) and to reach it (search).
	std::string directory(directory_of(path));
	if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return WriteAccess::no_directory;
	return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0
	           ? WriteAccess::create
	           : WriteAccess::directory_not_writable;
}

std::optional<RootRefusal> root_refusal(const char* path, std::uint32_t& owner)
{
	if (!running_as_root())
		return std::nullopt;
	std::string_view whole(path);
	std::size_t end = whole.rfind('/');
	std::string folder(end == whole.npos ? std::string_view(".") : whole.substr(0, end == 0 ? 1 : end));
	struct stat st;
	if (::stat(folder.c_str(), &st) == 0 && (st.st_uid != 0 || (st.st_mode & written_by_others) != 0)) {
		owner = st.st_uid;
		return st.st_uid != 0 ? RootRefusal::folder_owner : RootRefusal::folder_writable;
	}
	if (::lstat(path, &st) != 0)
		return std::nullopt;
	owner = st.st_uid;
	if (S_ISLNK(st.st_mode))
		return RootRefusal::link;
	if (!S_ISREG(st.st_mode))
		return std::nullopt;
	return root_refusal_of(st);
}

bool running_as_root()
{
	return ::geteuid() == 0;
}

std::size_t account_name(std::uint32_t uid, std::span<char> name)
{
	struct passwd entry;
	struct passwd* found = nullptr;
	std::array<char, 4096> buffer;
	if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
	    !found)
		return 0;
	std::string_view text(found->pw_name);
	std::size_t n = std::min(text.size(), name.size());
	std::copy_n(text.begin(), n, name.begin());
	return n;
}

namespace {

bool path_identity(const char* path, FileIdentity& identity)
{
	struct stat st;
	if (::stat(path, &st) != 0)
		return false;
	identity = identity_of(st);
	return true;
}

} // namespace

bool file_identity(const FileHandle& file, FileIdentity& identity)
{
	struct stat st;
	if (::fstat(file.descriptor(), &st) != 0)
		return false;
	identity = identity_of(st);
	return true;
}

std::string current_directory()
{
	std::string path(256, '\0');
	while (::getcwd(path.data(), path.size()) == nullptr) {
		if (errno != ERANGE)
			return {};
		path.resize(path.size() * 2);
	}
	path.resize(std::char_traits<char>::length(path.data()));
	return path;
}

bool change_directory(const char* path)
{
	return ::chdir(path) == 0;
}

PathKind path_kind(const char* path)
{
	struct stat st;
	if (::stat(path, &st) != 0)
		return PathKind::missing;
	if (S_ISDIR(st.st_mode))
		return PathKind::directory;
	return S_ISREG(st.st_mode) ? PathKind::regular_file : PathKind::other;
}

bool can_read(const char* path)
{
	return ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
}

#endif

FileMapping::FileMapping(FileMapping&& other) noexcept
    : file_(other.file_), base_(other.base_), from_(other.from_), size_(other.size_)
{
	other.base_ = nullptr;
}

// The fences keep the compiler from moving a load or store of the walk's
// own memory across one of the mapping's: a store that faults must find every
// store before it made, and none after it.
void load_mapped(const FileMapping& mapping, std::uint64_t offset, std::span<unsigned char> data)
{
	std::atomic_signal_fence(std::memory_order_seq_cst);
	std::copy_n(mapping.base_ + (offset - mapping.from_), data.size(), data.begin());
	std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool store_mapped(const FileMapping& mapping, std::uint64_t offset, std::span<const unsigned char> data)
{
	switch (fault_action_here(FaultCall::write, *mapping.file_)) {
	case FaultAction::none:
		break;
	case FaultAction::bus:
		raise_bus_error(mapping, offset);
		return false;
	default:
		return false;
	}
	std::atomic_signal_fence(std::memory_order_seq_cst);
	std::copy(data.begin(), data.end(), mapping.base_ + (offset - mapping.from_));
	std::atomic_signal_fence(std::memory_order_seq_cst);
	return true;
}

bool same_file(const FileHandle& a, const FileHandle& b)
{
	FileIdentity first;
	FileIdentity second;
	return file_identity(a, first) && file_identity(b, second) && first == second;
}

bool same_file(const char* a, const char* b)
{
	FileIdentity first;
	FileIdentity second;
	return path_identity(a, first) && path_identity(b, second) && first == second;
}

namespace {

// Makes room for `data` from offset 0 without changing a byte the file
// holds: reserved by the system where it can, otherwise by writing first the
// bytes of `data` that lie past the file's end. When there is no room, the
// file is cut back to its length and holds what it held.
bool make_room(const FileHandle& file, std::span<const unsigned char> data)
{
	std::int64_t length = file_length(file);
	if (length < 0)
		return false;
	std::uint64_t old_length = static_cast<std::uint64_t>(length);
	if (old_length >= data.size())
		return true;
	Room room = reserve_room(file, data.size());
	if (room == Room::unknown)
		room = write_at(file, old_length, data.subspan(old_length)) ? Room::made : Room::none;
	if (room == Room::made)
		return true;
	if (file_length(file) != length)
		cut_to(file, old_length);
	return false;
}

} // namespace

bool replace_contents(const FileHandle& file, std::span<const unsigned char> data)
{
	return make_room(file, data) && write_at(file, 0, data) && cut_to(file, data.size()) &&
	       sync_file(file);
}

namespace {

#if defined(YRT_FAULT_SEAM)

// Which call the seam stops, as the environment variable gave it.
struct FaultPlan {
	bool armed = false;
	FaultCall call = FaultCall::write;
	std::uint64_t at = 0;          // the N-th call of that kind, from 1
	FaultAction action = FaultAction::fail;
	std::string path;              // only calls on this file count; empty: all
};

FaultPlan parse_fault_plan(std::string_view rest)
{
	FaultPlan plan;
	auto next = [&rest] {
		std::size_t comma = rest.find(',');
		std::string_view part = rest.substr(0, comma);
		rest = comma == rest.npos ? std::string_view() : rest.substr(comma + 1);
		return part;
	};
	std::string_view call = next();
	std::string_view count = next();
	std::string_view action = next();
	plan.path = std::string(rest);
	if (call == "write")
		plan.call = FaultCall::write;
	else if (call == "read")
		plan.call = FaultCall::read;
	else if (call == "sync")
		plan.call = FaultCall::sync;
	else
		return plan;
	for (char c : count) {
		if (c < '0' || c > '9')
			return plan;
		plan.at = plan.at * 10 + static_cast<std::uint64_t>(c - '0');
	}
	if (action == "end")
		plan.action = FaultAction::end;
	else if (action == "wait")
		plan.action = FaultAction::wait;
	else if (action == "bus")
		plan.action = FaultAction::bus;
	else if (action != "fail")
		return plan;
	plan.armed = plan.at > 0;
	return plan;
}

// Up to this many plans, separated by ";", each counting its own calls:
// "write,4,wait;write,6,end" pauses at one write and ends at a later one.
constexpr std::size_t fault_plans_max = 4;

// The plans are read once, before main, and never change; the counts of the
// calls seen so far are the one thing that must change as the program runs.
// They are kept here rather than passed along because the calls they count
// come from every layer of the kit, and a test build must not change their
// signatures. A build without the seam has neither.
struct FaultSeam {
	std::array<FaultPlan, fault_plans_max> plans;
	std::array<std::uint64_t, fault_plans_max> calls{};
	std::string sync_copies;       // a folder for a copy of each file at each sync
};

FaultSeam make_fault_seam()
{
	FaultSeam seam;
	if (const char* text = std::getenv(fault_variable)) {
		std::string_view rest(text);
		for (FaultPlan& plan : seam.plans) {
			std::size_t end = rest.find(';');
			plan = parse_fault_plan(rest.substr(0, end));
			if (end == rest.npos)
				break;
			rest = rest.substr(end + 1);
		}
	}
	if (const char* folder = std::getenv(sync_copy_variable))
		seam.sync_copies = folder;
	return seam;
}

FaultSeam fault_seam = make_fault_seam();

// Read once, before main, as the plan is.
const bool write_path_asked = std::getenv(write_path_variable) != nullptr;

bool write_path_forced()
{
	return write_path_asked;
}

const char* const boot_identity_asked = std::getenv(boot_variable);

const char* boot_identity_forced()
{
	return boot_identity_asked;
}

// Which plan stops this call, if any.
const FaultPlan* fault_plan_here(FaultCall call, const FileHandle& file)
{
	for (std::size_t i = 0; i < fault_seam.plans.size(); ++i) {
		const FaultPlan& plan = fault_seam.plans[i];
		if (!plan.armed || plan.call != call)
			continue;
		if (!plan.path.empty()) {
			FileIdentity wanted;
			FileIdentity actual;
			if (!path_identity(plan.path.c_str(), wanted) || !file_identity(file, actual) ||
			    !(wanted == actual))
				continue;
		}
		if (++fault_seam.calls[i] == plan.at)
			return &plan;
	}
	return nullptr;
}

FaultAction fault_action_here(FaultCall call, const FileHandle& file)
{
	const FaultPlan* plan = fault_plan_here(call, file);
	if (!plan)
		return FaultAction::none;
	switch (plan->action) {
	case FaultAction::fail:
	case FaultAction::bus:
		return plan->action;
	case FaultAction::end:
		std::_Exit(fault_end_status);
	case FaultAction::wait:
		pause_for(fault_wait_seconds * 1000);
		break;
	case FaultAction::none:
		break;
	}
	return FaultAction::none;
}

bool fault_here(FaultCall call, const FileHandle& file)
{
	return fault_action_here(call, file) != FaultAction::none;
}

// After a sync: the file as it is now, whole, under its identity in the
// folder of sync_copy_variable. A test builds the disk after a power cut
// from the last of these copies.
void copy_at_sync(const FileHandle& file)
{
#if defined(_WIN32)
	static_cast<void>(file);
#else
	if (fault_seam.sync_copies.empty())
		return;
	FileIdentity identity;
	if (!file_identity(file, identity))
		return;
	std::string name = fault_seam.sync_copies + "/" + std::to_string(identity.volume) + "-" +
	                   std::to_string(identity.index);
	std::string bytes;
	std::array<char, 65536> buffer;
	for (std::uint64_t at = 0;;) {
		ssize_t n = ::pread(file.descriptor(), buffer.data(), buffer.size(), static_cast<off_t>(at));
		if (n <= 0)
			break;
		bytes.append(buffer.data(), static_cast<std::size_t>(n));
		at += static_cast<std::uint64_t>(n);
	}
	int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	for (std::size_t done = 0; done < bytes.size();) {
		ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
		if (n <= 0)
			break;
		done += static_cast<std::size_t>(n);
	}
	::close(fd);
#endif
}

#else

bool fault_here(FaultCall, const FileHandle&)
{
	return false;
}

FaultAction fault_action_here(FaultCall, const FileHandle&)
{
	return FaultAction::none;
}

void copy_at_sync(const FileHandle&) {}

bool write_path_forced()
{
	return false;
}

const char* boot_identity_forced()
{
	return nullptr;
}

#endif

} // namespace

} // namespace yrt
