// SPDX-License-Identifier: MIT
#include "files.h"

#include "fault_seam.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include "windows_api.h"
#else
#include <fcntl.h>
#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace yrt {

namespace {

// What a reservation of room for a file's new length gave: the room, no room
// (a full disk, a quota, a file-size limit), or nothing known, where the
// system can't reserve.
enum class Room { made, none, unknown };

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

// The C library's error number for a Windows error, for the messages.
int errno_of(DWORD error)
{
	switch (error) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
		return ENOENT;
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
		return EACCES;
	case ERROR_FILE_EXISTS:
	case ERROR_ALREADY_EXISTS:
		return EEXIST;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	default:
		return EIO;
	}
}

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
		if (!created && (errno != EEXIST || (flags & _O_EXCL) != 0))
			return FileHandle(OpenRefusal::none, errno);
	}
	if (!created && _sopen_s(&fd, path, mode, share, _S_IREAD | _S_IWRITE) != 0)
		return FileHandle(OpenRefusal::none, errno);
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

// Made by CreateFile rather than the C runtime, so that others may also
// delete or rename it while it is open: the month close renames its new
// journal into place with the journal still open, which Windows allows only
// to a file opened so.
FileHandle create_new(const char* path)
{
	HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
	                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
	                            FILE_ATTRIBUTE_NORMAL, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return FileHandle(OpenRefusal::none, errno_of(GetLastError()));
	int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
	if (fd < 0) {
		CloseHandle(handle);
		return FileHandle(OpenRefusal::none, EIO);
	}
	return FileHandle(fd, true);
}

// Windows: a symbolic link needs a right that the board's account doesn't
// have, and the kit's own files are opened as they stand.
FileHandle open_own_read(const char* path)
{
	return open_with(path, _O_RDONLY, _SH_DENYNO);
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

bool sync_file_data(const FileHandle& file)
{
	return sync_file(file);
}

// The C runtime of Windows takes no such advice on an open file; the
// system's cache keeps its own read-ahead there.
void advise_own_read_ahead(const FileHandle&) {}

void start_writing_back(const FileHandle&, std::uint64_t, std::uint64_t) {}

void read_ahead(const FileHandle&, std::uint64_t, std::uint64_t) {}

// Windows has no call that puts a folder's entries on the disk as fsync does
// on POSIX; NTFS keeps them in its own journal.
bool sync_directory(const char*)
{
	return true;
}

FileHandle open_folder_of(const char*)
{
	return {};
}

// The write-through rename is on the disk when it returns.
bool replace_file(const char* from, const char* to)
{
	if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
		errno = errno_of(GetLastError());
		return false;
	}
	return sync_directory(std::string(directory_of(to)).c_str());
}

std::string resolved_path(const char* path)
{
	HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return path;
	std::string resolved(MAX_PATH, '\0');
	DWORD length = 0;
	for (;;) {
		length = GetFinalPathNameByHandleA(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
		                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
		if (length < resolved.size())
			break;
		resolved.resize(length + 1);
	}
	CloseHandle(handle);
	if (length == 0)
		return path;
	resolved.resize(length);
	// The name comes back in its long form, "\\?\C:\..." or
	// "\\?\UNC\server\...", which other calls read as the plain one.
	constexpr std::string_view unc = "\\\\?\\UNC\\";
	constexpr std::string_view long_form = "\\\\?\\";
	if (resolved.starts_with(unc))
		return "\\\\" + resolved.substr(unc.size());
	if (resolved.starts_with(long_form))
		return resolved.substr(long_form.size());
	return resolved;
}

bool remove_path(const char* path)
{
	if (_unlink(path) == 0 || errno == ENOENT)
		return true;
	DWORD attributes = GetFileAttributesA(path);
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
	       _rmdir(path) == 0;
}

// The length of the open file itself, without the times that _fstat64
// would look up too.
std::int64_t file_length(const FileHandle& file)
{
	return _filelengthi64(file.descriptor());
}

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

std::uint32_t effective_user()
{
	return 0;
}

namespace {

bool handle_identity(HANDLE handle, FileIdentity& identity)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
		return false;
	identity.volume = info.dwVolumeSerialNumber + volume_shift_forced();
	identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
	return true;
}

} // namespace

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

bool file_identity(const FileHandle& file, FileIdentity& identity)
{
	return handle_identity(reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor())), identity);
}

bool remove_file(const char* path, const FileIdentity& identity)
{
	FileIdentity now;
	return path_identity(path, now) && now == identity && _unlink(path) == 0;
}

bool is_symbolic_link(const char* path)
{
	DWORD attributes = GetFileAttributesA(path);
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::uint64_t link_count(const FileHandle& file)
{
	BY_HANDLE_FILE_INFORMATION info;
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
	if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
		return 0;
	return info.nNumberOfLinks;
}

bool copy_permissions(const FileHandle&, const FileHandle&)
{
	return true;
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

std::string program_path()
{
	std::string path(MAX_PATH, '\0');
	for (;;) {
		DWORD got = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
		if (got == 0)
			return {};
		if (got < path.size()) {
			path.resize(got);
			return path;
		}
		path.resize(path.size() * 2);
	}
}

bool change_directory(const char* path)
{
	return _chdir(path) == 0;
}

void show_utf8_on_console()
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
	if (out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR)
		SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> names_in_folder(const char* folder, std::string_view prefix)
{
	std::vector<std::string> names;
	std::string pattern = std::string(folder) + "\\" + std::string(prefix) + "*";
	WIN32_FIND_DATAA found;
	HANDLE search = FindFirstFileA(pattern.c_str(), &found);
	if (search == INVALID_HANDLE_VALUE)
		return names;
	do
		names.emplace_back(found.cFileName);
	while (FindNextFileA(search, &found));
	FindClose(search);
	return names;
}

PathKind path_kind(const char* path)
{
	struct _stat64 st;
	if (_stat64(path, &st) != 0)
		return errno == ENOENT ? PathKind::missing : PathKind::unknown;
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
	return {static_cast<std::uint64_t>(st.st_dev) + volume_shift_forced(), static_cast<std::uint64_t>(st.st_ino)};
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

// The root rule, of a regular file or of the folder it is in: what another
// account owns or may write is refused.
std::optional<RootRefusal> root_refusal_of(const struct stat& st, bool folder = false)
{
	if (st.st_uid != 0)
		return folder ? RootRefusal::folder_owner : RootRefusal::owner;
	if ((st.st_mode & written_by_others) != 0)
		return folder ? RootRefusal::folder_writable : RootRefusal::writable;
	return std::nullopt;
}

// The root rule of the folders above the one the file is in, from the
// folder `fd` up to the root, each found as its child's ".." (the path as
// the system resolved it, links followed). A folder that others may write
// passes when it has the sticky bit and its entry on the path (the folder
// below) is root's. Nullopt when every one passes, or when one can't be
// looked at (the open that follows then fails on its own).
std::optional<RootRefusal> root_refusal_above(int fd, std::uint32_t& owner)
{
	struct stat child;
	if (::fstat(fd, &child) != 0)
		return std::nullopt;
	int at = ::dup(fd);
	for (int depth = 0; at >= 0 && depth < 256; ++depth) {
		int up = open_at(at, "..", O_RDONLY | O_DIRECTORY);
		::close(at);
		at = up;
		struct stat st;
		if (at < 0 || ::fstat(at, &st) != 0)
			break;
		if (st.st_dev == child.st_dev && st.st_ino == child.st_ino)
			break;   // the root is its own parent
		bool sticky_over_root_entry = (st.st_mode & S_ISVTX) != 0 && child.st_uid == 0;
		if (st.st_uid != 0 || ((st.st_mode & written_by_others) != 0 && !sticky_over_root_entry)) {
			::close(at);
			owner = st.st_uid;
			return st.st_uid != 0 ? RootRefusal::above_owner : RootRefusal::above_writable;
		}
		child = st;
	}
	if (at >= 0)
		::close(at);
	return std::nullopt;
}

// The root rule of the folder a file is in (its stat in `st`), with the
// sticky exception for a root entry, and of the folders above it.
std::optional<RootRefusal> root_refusal_of_folder(int fd, const struct stat& st, bool entry_is_roots,
                                                  std::uint32_t& owner)
{
	owner = st.st_uid;
	bool sticky_over_root_entry = (st.st_mode & S_ISVTX) != 0 && entry_is_roots;
	if (st.st_uid != 0)
		return RootRefusal::folder_owner;
	if ((st.st_mode & written_by_others) != 0 && !sticky_over_root_entry)
		return RootRefusal::folder_writable;
	return root_refusal_above(fd, owner);
}

// A symbolic link followed on the way to a folder: as many as the system
// itself follows before it gives up with ELOOP.
constexpr int links_followed_max = 40;

// The folder `path` names, opened by walking the path as it is written, one
// component at a time from its start (the root, or the current folder), for
// a run as root. Each folder the walk passes through must pass the root
// rule with its entry on the path (a sticky folder passes for a root entry),
// and a symbolic link is followed only where it is root's (its folder has
// just passed): a link that another account put on the path, or a folder
// of that account's through which it could put one, never sends root
// elsewhere. Each component is opened without following a link, and must
// be the entry that was looked at. Returns -1 with `refusal` set when a step
// doesn't pass, or -1 alone (errno set) when the walk can't be made.
int open_folder_as_written(std::string_view path, FileHandle& refusal)
{
	std::string rest(path);
	int at = open_at(AT_FDCWD, !rest.empty() && rest[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY);
	int links = 0;
	while (at >= 0) {
		std::size_t start = rest.find_first_not_of('/');
		if (start == rest.npos)
			return at;
		std::size_t end = rest.find('/', start);
		std::string name = rest.substr(start, end == rest.npos ? rest.npos : end - start);
		rest = end == rest.npos ? std::string() : rest.substr(end);
		if (name == ".")
			continue;
		struct stat folder;
		struct stat entry;
		if (::fstat(at, &folder) != 0 || ::fstatat(at, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
			break;
		bool sticky_over_root_entry = (folder.st_mode & S_ISVTX) != 0 && entry.st_uid == 0;
		if (folder.st_uid != 0 || ((folder.st_mode & written_by_others) != 0 && !sticky_over_root_entry)) {
			::close(at);
			refusal = FileHandle(folder.st_uid != 0 ? RootRefusal::above_owner : RootRefusal::above_writable,
			                     folder.st_uid);
			return -1;
		}
		if (S_ISLNK(entry.st_mode)) {
			if (entry.st_uid != 0) {
				::close(at);
				refusal = FileHandle(RootRefusal::above_link, entry.st_uid);
				return -1;
			}
			std::array<char, 4096> target;
			ssize_t length = ::readlinkat(at, name.c_str(), target.data(), target.size());
			if (++links > links_followed_max || length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
				errno = length <= 0 ? errno : ELOOP;
				break;
			}
			rest = std::string(target.data(), static_cast<std::size_t>(length)) + "/" + rest;
			if (target[0] == '/') {
				::close(at);
				at = open_at(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY);
			}
			continue;
		}
		int next = open_at(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
		struct stat opened;
		if (next >= 0 && (::fstat(next, &opened) != 0 || opened.st_dev != entry.st_dev ||
		                  opened.st_ino != entry.st_ino)) {
			// Swapped between the look and the open: not the entry that passed.
			::close(next);
			next = -1;
			errno = ELOOP;
		}
		::close(at);
		at = next;
	}
	if (at >= 0)
		::close(at);
	return -1;
}

// The folder that `path` is in, opened to be checked and then to open the
// file in, so that the file is looked up in exactly the folder that passed.
// Returns -1 with `refusal` set when the folder doesn't pass, or -1 alone
// when it can't be opened. `name` is the path's last component.
int open_root_folder(std::string_view path, std::string_view& name, FileHandle& refusal)
{
	std::string folder(directory_of(path));
	name = path.substr(path.rfind('/') + 1);
	int fd = open_folder_as_written(folder, refusal);
	struct stat st;
	if (fd < 0 || ::fstat(fd, &st) != 0) {
		if (fd >= 0)
			::close(fd);
		return -1;
	}
	// The entry of the file in its folder is looked at without following a
	// link (a link is refused later); a sticky folder passes for root's.
	struct stat entry {};
	std::string last(name);
	bool entry_is_roots = ::fstatat(fd, last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || entry.st_uid == 0;
	std::uint32_t owner = 0;
	if (std::optional<RootRefusal> reason = root_refusal_of_folder(fd, st, entry_is_roots, owner)) {
		::close(fd);
		refusal = FileHandle(*reason, owner);
		return -1;
	}
	return fd;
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
	bool root = running_as_root();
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

std::string error_text(int error)
{
	return std::strerror(error);
}

std::uint64_t file_size_limit()
{
	struct rlimit limit {};
	if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return UINT64_MAX;
	return static_cast<std::uint64_t>(limit.rlim_cur);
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

bool sync_file_data(const FileHandle& file)
{
	if (fault_here(FaultCall::sync, file))
		return false;
	int result;
	do
#if defined(__APPLE__)
		// Older macOS headers declare no fdatasync: fsync there.
		result = ::fsync(file.descriptor());
#else
		result = ::fdatasync(file.descriptor());
#endif
	while (result != 0 && errno == EINTR);
	if (result == 0)
		copy_at_sync(file);
	return result == 0;
}

void advise_own_read_ahead(const FileHandle& file)
{
#if defined(POSIX_FADV_RANDOM)
	::posix_fadvise(file.descriptor(), 0, 0, POSIX_FADV_RANDOM);
#else
	(void)file;
#endif
}

void read_ahead(const FileHandle& file, std::uint64_t offset, std::uint64_t length)
{
#if defined(POSIX_FADV_WILLNEED)
	::posix_fadvise(file.descriptor(), static_cast<off_t>(offset), static_cast<off_t>(length),
	                POSIX_FADV_WILLNEED);
#else
	(void)file;
	(void)offset;
	(void)length;
#endif
}

void start_writing_back(const FileHandle& file, std::uint64_t offset, std::uint64_t length)
{
#if defined(SYNC_FILE_RANGE_WRITE)
	::sync_file_range(file.descriptor(), static_cast<off_t>(offset), static_cast<off_t>(length),
	                  SYNC_FILE_RANGE_WRITE);
#else
	(void)file;
	(void)offset;
	(void)length;
#endif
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

FileHandle open_folder_of(const char* path)
{
	std::string_view name;
	FileHandle refused;
	int fd = running_as_root()
	             ? open_root_folder(path, name, refused)
	             : open_at(AT_FDCWD, std::string(directory_of(path)).c_str(), O_RDONLY | O_DIRECTORY);
	return fd >= 0 ? FileHandle(fd) : std::move(refused);
}

bool replace_file(const char* from, const char* to)
{
	return ::rename(from, to) == 0 && sync_directory(std::string(directory_of(to)).c_str());
}

std::string resolved_path(const char* path)
{
	char* resolved = ::realpath(path, nullptr);
	if (!resolved)
		return path;
	std::string whole(resolved);
	std::free(resolved);
	return whole;
}

// remove() is unlink() for a file or a link and rmdir() for a folder.
bool remove_path(const char* path)
{
	return std::remove(path) == 0 || errno == ENOENT;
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
	std::string folder(directory_of(path));
	FileHandle refused;
	int fd = open_folder_as_written(folder, refused);
	if (refused.refusal() == OpenRefusal::root) {
		owner = refused.owner();
		return refused.root_reason();
	}
	// The file is looked at in the folder the walk reached.
	std::string_view whole(path);
	std::string name(whole.substr(whole.rfind('/') + 1));
	struct stat st;
	bool there = fd >= 0 ? ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 : ::lstat(path, &st) == 0;
	if (fd >= 0) {
		struct stat folder_st;
		std::optional<RootRefusal> reason;
		if (::fstat(fd, &folder_st) == 0)
			reason = root_refusal_of_folder(fd, folder_st, !there || st.st_uid == 0, owner);
		::close(fd);
		if (reason)
			return reason;
	}
	if (!there)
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

std::uint32_t effective_user()
{
	return ::geteuid();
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

bool path_identity(const char* path, FileIdentity& identity)
{
	struct stat st;
	if (::stat(path, &st) != 0)
		return false;
	identity = identity_of(st);
	return true;
}

bool file_identity(const FileHandle& file, FileIdentity& identity)
{
	struct stat st;
	if (::fstat(file.descriptor(), &st) != 0)
		return false;
	identity = identity_of(st);
	return true;
}

bool is_symbolic_link(const char* path)
{
	struct stat st;
	return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

std::uint64_t link_count(const FileHandle& file)
{
	struct stat st;
	if (::fstat(file.descriptor(), &st) != 0)
		return 0;
	return static_cast<std::uint64_t>(st.st_nlink);
}

bool copy_permissions(const FileHandle& from, const FileHandle& to)
{
	struct stat st;
	return ::fstat(from.descriptor(), &st) == 0 &&
	       ::fchmod(to.descriptor(), st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) == 0;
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

std::string program_path()
{
	// Linux names the running program's file here; elsewhere there is no
	// such link, and the path is not known.
	std::string path(256, '\0');
	for (;;) {
		ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
		if (got < 0)
			return {};
		if (static_cast<std::size_t>(got) < path.size()) {
			path.resize(static_cast<std::size_t>(got));
			return path;
		}
		path.resize(path.size() * 2);
	}
}

bool change_directory(const char* path)
{
	return ::chdir(path) == 0;
}

void show_utf8_on_console() {}

std::vector<std::string> names_in_folder(const char* folder, std::string_view prefix)
{
	std::vector<std::string> names;
	DIR* dir = ::opendir(folder);
	if (!dir)
		return names;
	while (const struct dirent* entry = ::readdir(dir)) {
		std::string_view name(entry->d_name);
		if (name.starts_with(prefix))
			names.emplace_back(name);
	}
	::closedir(dir);
	return names;
}

PathKind path_kind(const char* path)
{
	struct stat st;
	if (::stat(path, &st) != 0)
		return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::unknown;
	if (S_ISDIR(st.st_mode))
		return PathKind::directory;
	return S_ISREG(st.st_mode) ? PathKind::regular_file : PathKind::other;
}

bool can_read(const char* path)
{
	return ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
}

#endif

bool read_all(const FileHandle& file, std::vector<unsigned char>& bytes)
{
	std::array<unsigned char, 4096> piece;
	for (std::uint64_t offset = 0;;) {
		ReadResult read = read_at(file, offset, piece);
		if (read.failed)
			return false;
		if (read.size == 0)
			return true;
		bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(read.size));
		offset += read.size;
	}
}

std::string_view directory_of(std::string_view path)
{
	std::size_t end = path.find_last_of(dos_paths ? "\\/" : "/");
	if (end != path.npos)
		return path.substr(0, end == 0 || (dos_paths && path[end - 1] == ':') ? end + 1 : end);
	if (dos_paths && path.size() >= 2 && path[1] == ':')
		return path.substr(0, 2);
	return ".";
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

} // namespace yrt
