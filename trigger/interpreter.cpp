// SPDX-License-Identifier: MIT
#include "interpreter.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace yrt {

namespace {

template <std::size_t N>
void set_text(ShortText<N>& out, std::string_view text)
{
	out = {};
	for (char c : text) {
		if (out.length < N)
			out.chars[out.length++] = c;
	}
}

} // namespace

#if defined(_WIN32)

// ---- Windows ---------------------------------------------------------------

namespace {

// The first-of-month line of a DOS board is "call yrt_1st\n". cmd.exe ends a
// command at a line feed, so the line goes to system() without it: cmd.exe
// runs the same command, and so does an interpreter that would take the line
// feed for part of the batch file's name (Wine's cmd.exe looks for
// "yrt_1st\n" otherwise).
constexpr char batch_file_call[] = "call yrt_1st";

constexpr char lock_file[] = "yrt_1st.lock";

HANDLE handle_of(std::intptr_t handle)
{
	return reinterpret_cast<HANDLE>(handle);
}

} // namespace

PathText working_directory()
{
	PathText dir;
	DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(dir.chars.size()), dir.chars.data());
	if (length == 0 || length >= dir.chars.size()) {
		set_text(dir, ".");
		return dir;
	}
	dir.length = length;
	return dir;
}

FileOutcome find_first_of_month_script(Script&, Refusal&)
{
	return FileOutcome::done;
}

ScriptRun run_first_of_month_script(Script&)
{
	int status = std::system(batch_file_call);
	if (status == -1)
		return {ScriptOutcome::not_started, 0};
	return {ScriptOutcome::ran, status};
}

RecordLock::~RecordLock()
{
	if (handle_ != -1)
		::CloseHandle(handle_of(handle_));
}

FileOutcome lock_month_record(RecordLock& lock, Refusal&)
{
	HANDLE file = ::CreateFileA(lock_file, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
	                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return ::GetLastError() == ERROR_SHARING_VIOLATION ? FileOutcome::busy : FileOutcome::failed;
	lock.handle_ = reinterpret_cast<std::intptr_t>(file);
	return FileOutcome::done;
}

FileOutcome read_month_record_file(RecordBytes& bytes, Refusal&)
{
	bytes = {};
	HANDLE file = ::CreateFileA(month_record_file, GENERIC_READ,
	                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		DWORD error = ::GetLastError();
		return error == ERROR_FILE_NOT_FOUND ? FileOutcome::absent : FileOutcome::failed;
	}
	FileOutcome outcome = FileOutcome::done;
	while (bytes.length < bytes.chars.size() - 1) {
		DWORD got = 0;
		if (!::ReadFile(file, bytes.chars.data() + bytes.length,
		                static_cast<DWORD>(bytes.chars.size() - 1 - bytes.length), &got, nullptr)) {
			outcome = FileOutcome::failed;
			break;
		}
		if (got == 0)
			break;
		bytes.length += got;
	}
	::CloseHandle(file);
	return outcome;
}

FileOutcome write_month_record(const RecordLock&, std::string_view line, Refusal&)
{
	HANDLE file = ::CreateFileA(month_record_new_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
	                            FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return FileOutcome::failed;
	DWORD wrote = 0;
	bool written = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) &&
	               wrote == line.size() && ::FlushFileBuffers(file);
	written = ::CloseHandle(file) && written;
	if (written && ::MoveFileExA(month_record_new_file, month_record_file,
	                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
		return FileOutcome::done;
	::DeleteFileA(month_record_new_file);
	return FileOutcome::failed;
}

#else

// ---- POSIX -----------------------------------------------------------------

namespace {

// The sysop's script, else the one with .sh.
constexpr const char* script_names[] = {"yrt_1st", "yrt_1st.sh"};

bool running_as_root()
{
	return ::geteuid() == 0;
}

// What root may use: owned by root, and writable by neither group nor others.
bool root_alone(const struct stat& st)
{
	return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// `st` is what lstat or fstat says of the file `name`, or of its folder.
void describe(Refusal& refusal, std::string_view name, const struct stat& st, bool folder)
{
	set_text(refusal.file, name);
	refusal.uid = static_cast<std::uint32_t>(st.st_uid);
	if (S_ISLNK(st.st_mode))
		refusal.reason = RootRefusal::link;
	else if (st.st_uid != 0)
		refusal.reason = folder ? RootRefusal::folder_owner : RootRefusal::owner;
	else
		refusal.reason = folder ? RootRefusal::folder_writable : RootRefusal::writable;
	const struct passwd* owner = ::getpwuid(st.st_uid);
	set_text(refusal.owner, owner ? owner->pw_name : "");
}

void close_quietly(int fd)
{
	if (fd >= 0)
		::close(fd);
}

// Opens `name` without blocking (a FIFO of that name must not hang the run)
// and, as root, without following a symbolic link, and checks the open file
// by root's rule. `st` is what fstat says of it.
FileOutcome open_checked(const char* name, int flags, int& fd, struct stat& st, Refusal& refusal)
{
	bool root = running_as_root();
	fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK | (root ? O_NOFOLLOW : 0), 0666);
	if (fd < 0) {
		if (errno == ENOENT)
			return FileOutcome::absent;
		if (root && errno == ELOOP && ::lstat(name, &st) == 0) {
			describe(refusal, name, st, false);
			return FileOutcome::refused;
		}
		return FileOutcome::failed;
	}
	if (::fstat(fd, &st) != 0) {
		close_quietly(fd);
		fd = -1;
		return FileOutcome::failed;
	}
	if (root && !root_alone(st)) {
		describe(refusal, name, st, false);
		close_quietly(fd);
		fd = -1;
		return FileOutcome::refused;
	}
	return FileOutcome::done;
}

// The current directory, opened; as root, checked by root's rule, a refusal
// naming the file `for_file` that yrtfirst is about to use in it.
FileOutcome open_directory(int& fd, const char* for_file, Refusal& refusal)
{
	fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	struct stat st;
	if (fd < 0 || ::fstat(fd, &st) != 0) {
		close_quietly(fd);
		fd = -1;
		return FileOutcome::failed;
	}
	if (running_as_root() && !root_alone(st)) {
		describe(refusal, for_file, st, true);
		close_quietly(fd);
		fd = -1;
		return FileOutcome::refused;
	}
	return FileOutcome::done;
}

bool is_regular_file(const char* path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

FileOutcome find_first_of_month_script(Script& script, Refusal& refusal)
{
	if (!running_as_root()) {
		for (const char* name : script_names) {
			if (is_regular_file(name)) {
				script.name = name;
				return FileOutcome::done;
			}
		}
		return FileOutcome::absent;
	}
	int dir = -1;
	FileOutcome outcome = open_directory(dir, script_names[0], refusal);
	close_quietly(dir);
	if (outcome != FileOutcome::done)
		return outcome;
	for (const char* name : script_names) {
		struct stat st;
		outcome = open_checked(name, O_RDONLY, script.fd, st, refusal);
		if (outcome == FileOutcome::refused)
			return outcome;
		if (outcome == FileOutcome::done && S_ISREG(st.st_mode)) {
			script.name = name;
			return outcome;
		}
		close_quietly(script.fd);
		script.fd = -1;
	}
	return FileOutcome::absent;
}

namespace {

// 128 + the signal for a script ended by one, as a shell reports it.
int exit_status_of(int wait_status)
{
	if (WIFEXITED(wait_status))
		return WEXITSTATUS(wait_status);
	if (WIFSIGNALED(wait_status))
		return 128 + WTERMSIG(wait_status);
	return 1;
}

// Runs /bin/sh on `script_path` and waits for it. Like system(), the
// terminal's interrupt and quit keys reach the script, which gets their
// default actions back, while yrtfirst waits on.
ScriptRun run_shell(const char* script_path)
{
	// posix_spawn takes its arguments as writable strings.
	char shell_name[] = "sh";
	char path[32] = {};
	std::snprintf(path, sizeof path, "%s", script_path);
	char* argv[] = {shell_name, path, nullptr};

	struct sigaction ignore {}, old_int {}, old_quit {};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	::sigaction(SIGINT, &ignore, &old_int);
	::sigaction(SIGQUIT, &ignore, &old_quit);

	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGINT);
	sigaddset(&defaults, SIGQUIT);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	ScriptRun run{ScriptOutcome::not_started, 0};
	pid_t child;
	if (::posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv, environ) == 0) {
		int status = 0;
		pid_t waited;
		while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
		}
		if (waited == child)
			run = {ScriptOutcome::ran, exit_status_of(status)};
	}
	posix_spawnattr_destroy(&attributes);

	::sigaction(SIGINT, &old_int, nullptr);
	::sigaction(SIGQUIT, &old_quit, nullptr);
	return run;
}

bool write_all(int fd, std::string_view bytes)
{
	while (!bytes.empty()) {
		ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote <= 0)
			return false;
		bytes.remove_prefix(static_cast<std::size_t>(wrote));
	}
	return true;
}

} // namespace

PathText working_directory()
{
	PathText dir;
	if (::getcwd(dir.chars.data(), dir.chars.size()))
		dir.length = std::string_view(dir.chars.data()).size();
	else
		set_text(dir, ".");
	return dir;
}

ScriptRun run_first_of_month_script(Script& script)
{
	if (script.fd < 0) {
		char path[16];
		std::snprintf(path, sizeof path, "./%s", script.name);
		return run_shell(path);
	}
	// The checked descriptor, not the name: what /bin/sh reads is the file
	// that was checked, whatever is renamed over its name meanwhile.
	char path[32];
	std::snprintf(path, sizeof path, "/dev/fd/%d", script.fd);
	::fcntl(script.fd, F_SETFD, 0);
	ScriptRun run = run_shell(path);
	::close(script.fd);
	script.fd = -1;
	return run;
}

RecordLock::~RecordLock()
{
	close_quietly(static_cast<int>(handle_));
}

FileOutcome lock_month_record(RecordLock& lock, Refusal& refusal)
{
	int dir = -1;
	FileOutcome outcome = open_directory(dir, month_record_file, refusal);
	if (outcome != FileOutcome::done)
		return outcome;
	if (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
		bool busy = errno == EWOULDBLOCK;
		::close(dir);
		return busy ? FileOutcome::busy : FileOutcome::failed;
	}
	lock.handle_ = dir;
	return FileOutcome::done;
}

FileOutcome read_month_record_file(RecordBytes& bytes, Refusal& refusal)
{
	bytes = {};
	int fd = -1;
	struct stat st;
	FileOutcome outcome = open_checked(month_record_file, O_RDONLY, fd, st, refusal);
	if (outcome != FileOutcome::done)
		return outcome;
	if (!S_ISREG(st.st_mode))
		outcome = FileOutcome::failed;
	while (outcome == FileOutcome::done && bytes.length < bytes.chars.size() - 1) {
		ssize_t got = ::read(fd, bytes.chars.data() + bytes.length, bytes.chars.size() - 1 - bytes.length);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			outcome = FileOutcome::failed;
		if (got <= 0)
			break;
		bytes.length += static_cast<std::size_t>(got);
	}
	::close(fd);
	return outcome;
}

FileOutcome write_month_record(const RecordLock& lock, std::string_view line, Refusal& refusal)
{
	int fd = -1;
	struct stat st;
	FileOutcome outcome = open_checked(month_record_new_file, O_WRONLY | O_CREAT, fd, st, refusal);
	if (outcome != FileOutcome::done)
		return outcome == FileOutcome::refused ? outcome : FileOutcome::failed;
	// Truncated only once checked: as root, a file of another account is
	// refused whole.
	bool written = S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0 && write_all(fd, line) &&
	               ::fsync(fd) == 0;
	written = ::close(fd) == 0 && written;
	if (written && ::rename(month_record_new_file, month_record_file) == 0 &&
	    ::fsync(static_cast<int>(lock.handle_)) == 0)
		return FileOutcome::done;
	::unlink(month_record_new_file);
	return FileOutcome::failed;
}

#endif

} // namespace yrt
