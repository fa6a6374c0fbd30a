// SPDX-License-Identifier: MIT
#pragma once
// The operating system's file calls. Everything above this module sees plain
// byte reads and writes at absolute offsets; the POSIX and Windows halves
// live side by side in files.cpp.

#include "root_rule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// Why an open gave no file although the path may name one. The system's own
// reasons (no such file, no permission) are `none`: only the kit's refusals
// are told apart, so that a program can say why on stderr.
enum class OpenRefusal : unsigned char {
	none,
	not_regular,   // a directory, FIFO, device or socket: no file of the board
	root,          // the root rule (root_reason() says which)
};

// An open file of the operating system, closed when it goes out of scope. A
// handle that an open refused tells why, and whose file (or folder) it was.
class FileHandle {
public:
	FileHandle() = default;
	explicit FileHandle(int descriptor, bool created = false) : fd_(descriptor), created_(created) {}
	explicit FileHandle(OpenRefusal refusal, int error = 0) : refusal_(refusal), error_(error) {}
	FileHandle(RootRefusal reason, std::uint32_t owner)
	    : refusal_(OpenRefusal::root), root_reason_(reason), owner_(owner) {}
	FileHandle(FileHandle&& other) noexcept;
	FileHandle& operator=(FileHandle&& other) noexcept;
	FileHandle(const FileHandle&) = delete;
	FileHandle& operator=(const FileHandle&) = delete;
	~FileHandle();

	bool is_open() const { return fd_ >= 0; }
	int descriptor() const { return fd_; }
	// Gives up the descriptor unclosed, for a close whose result is wanted.
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}
	// Whether the open that gave this handle created the file.
	bool created() const { return created_; }
	OpenRefusal refusal() const { return refusal_; }
	// Which part of the root rule refused the file, where refusal() is root.
	RootRefusal root_reason() const { return root_reason_; }
	// The user id that owns what a root refusal is about.
	std::uint32_t owner() const { return owner_; }
	// The system's error number of an open that failed; 0 when the kit
	// refused the file itself, or the open succeeded.
	int error() const { return error_; }

private:
	int fd_ = -1;
	bool created_ = false;
	OpenRefusal refusal_ = OpenRefusal::none;
	RootRefusal root_reason_ = RootRefusal::owner;
	std::uint32_t owner_ = 0;
	int error_ = 0;
};

// Every open below opens regular files only and never waits: a FIFO, a
// device or a directory is refused (OpenRefusal::not_regular). When the
// effective user is root (POSIX), the file must be no symbolic link, and the
// file and its folder must be owned by root and writable by no one else;
// a file that isn't is refused with the reason and its owner, and nothing is
// created. Windows has no such check.

// Opens an existing file for reading only, in binary, sharing it with any
// program that has it open for reading and writing (the board).
FileHandle open_shared_read(const char* path);

// Opens an existing file for reading and writing in binary. It never creates
// or truncates the file.
FileHandle open_update(const char* path);

// Opens a file for writing, creating it empty when it doesn't exist (with
// mode 0666 less the umask on POSIX), and never truncating it: what it holds
// stays until replace_contents. The handle tells whether it was created.
FileHandle open_for_replace(const char* path);

// Creates the file `path` new, for reading and writing, never through a
// symbolic link and never opening a file that is already there: a name that
// exists fails the open (error() is EEXIST). Mode 0666 less the umask.
FileHandle create_new(const char* path);

// Opens an existing file for reading only, never through a symbolic link at
// its last component (error() is ELOOP there): for a file the kit itself
// made and must not take from anyone else.
FileHandle open_own_read(const char* path);

// The system's text for an error number, as "No such file or directory".
std::string error_text(int error);

// The largest file this process may write (a file-size limit, ulimit -f),
// or UINT64_MAX when there is none.
std::uint64_t file_size_limit();

// What a read gave: the bytes read, and whether it stopped on an error rather
// than at the end of the file. A read error is never the end of the file: the
// bytes after it are there, only unreadable now.
struct ReadResult {
	std::size_t size = 0;
	bool failed = false;
};

// Reads up to data.size() bytes at `offset`; fewer only at the end of the file
// or on a read error, which `failed` tells apart.
ReadResult read_at(const FileHandle& file, std::uint64_t offset, std::span<unsigned char> data);

// Reads the whole file from its start to its end into `bytes`, after what
// `bytes` holds. Returns false on a read error (errno tells why).
bool read_all(const FileHandle& file, std::vector<unsigned char>& bytes);

// Writes all of `data` at `offset`. Returns false if not every byte was written.
bool write_at(const FileHandle& file, std::uint64_t offset, std::span<const unsigned char> data);

// Asks the system to put the file's written bytes on the disk, and waits for
// it. Returns false when that fails: what was written may not last.
bool sync_file(const FileHandle& file);

// As sync_file, for a file whose length this run never changes (the user
// file, which a month close rewrites in place): only its bytes, and what
// finding them again needs, go to the disk, not its times (POSIX
// fdatasync), which saves a write of the file's metadata at each sync.
// A file just created, or one whose name is about to change, needs
// sync_file. Windows: as sync_file.
bool sync_file_data(const FileHandle& file);

// Tells the system that the file is read in stretches the reader announces
// itself with read_ahead, so that the system's own read-ahead stays off
// (POSIX_FADV_RANDOM). That read-ahead fills the page cache with large
// blocks of pages, and a month close after a bulletin run, which stores a
// few bytes in each record, then makes each of those blocks writable and
// dirty whole: several times slower than in pages read one by one. Only an
// advice: nothing fails when the system ignores it. Nothing on Windows.
void advise_own_read_ahead(const FileHandle& file);

// Asks the system to start reading `length` bytes at `offset` into the page
// cache now, without waiting (POSIX_FADV_WILLNEED), so that the reads that
// follow find them there. Only an advice, as above. Nothing on Windows.
void read_ahead(const FileHandle& file, std::uint64_t offset, std::uint64_t length);

// Asks the system to start putting the bytes written at `offset` on the
// disk now, without waiting (Linux sync_file_range): the sync that follows
// then waits only for what is left. Only an advice: it proves nothing, and
// nothing fails when the system ignores it. Nothing elsewhere.
void start_writing_back(const FileHandle& file, std::uint64_t offset, std::uint64_t length);

// Opens the folder that `path` is in (the path need not name a file yet),
// to lock it or to put its entries on the disk. A run as root opens only a
// folder that passes the root rule, and the handle of one that doesn't tells
// why. Windows: the C runtime opens no folder, and the handle is never open.
FileHandle open_folder_of(const char* path);

// Puts a directory's entries on the disk (a name added or removed), so that
// they outlast a crash. True where the system keeps them without being asked.
bool sync_directory(const char* path);

// The file's length now, or -1 when it can't be told. It may move the
// handle's own offset, which no read or write here uses.
std::int64_t file_length(const FileHandle& file);

// Makes the file hold exactly `data`, in place, so that it keeps its identity,
// owner, mode and links, and whoever has it open sees the new bytes. First it
// makes room for the new length (posix_fallocate, or the new bytes past the
// old end written first): a full disk or a file-size limit fails there, and
// the file keeps every byte it held. Then it writes `data` from offset 0,
// cuts the file to its length (never empty in between) and waits until the
// bytes are on the disk. Returns false on any failure; one after the room was
// made (an I/O error) may leave the file partly written.
bool replace_contents(const FileHandle& file, std::span<const unsigned char> data);

// Closes the file and tells whether the system reported no error then (some
// file systems report a failed write only at the close).
bool close_file(FileHandle& file);

// What tells one file from another, whatever path led to it: the device and
// inode number on POSIX, the volume serial number and file index on Windows
// (whose C runtime gives 0 and 0 for every file in _fstat, so the plain
// stat fields can't serve there).
struct FileIdentity {
	std::uint64_t volume = 0;
	std::uint64_t index = 0;
	bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file. Returns false when it can't be told.
bool file_identity(const FileHandle& file, FileIdentity& identity);

// The identity of the file at `path`, links followed, nothing opened for
// reading or writing. Returns false when it can't be told.
bool path_identity(const char* path, FileIdentity& identity);

// Whether two open files are one file, however each was reached (two names,
// a hard or symbolic link). False when either identity can't be told.
bool same_file(const FileHandle& a, const FileHandle& b);

// Whether two paths name one existing file. Nothing is opened for reading or
// writing; false when either path names no file or can't be looked at.
bool same_file(const char* a, const char* b);

// Whether the name `path` is a symbolic link itself (on Windows, a reparse
// point: a symbolic link or a junction), looked at without following it.
// False when there is no such name or it can't be looked at.
bool is_symbolic_link(const char* path);

// How many names (hard links) the open file has; 0 when it can't be told.
std::uint64_t link_count(const FileHandle& file);

// Gives the open file `to` the permission bits of the open file `from`, so
// that a file written new to replace another keeps who may read and write it.
// Windows keeps no such bits beside its access lists, which a new file in the
// same folder inherits as the old one did: nothing to do there.
bool copy_permissions(const FileHandle& from, const FileHandle& to);

// Renames the file `from` over `to`, which need not exist, in one step that
// leaves either the old file or the new one under the name `to`, and waits
// until the folder's new entry is on the disk (sync_directory). False when
// either fails; after a failed rename, `from` is still there.
bool replace_file(const char* from, const char* to);

// The path of the file that `path` names, from the root, with every symbolic
// link followed and no "." or ".." left; `path` itself when it can't be
// resolved (no such file, a folder that can't be read).
std::string resolved_path(const char* path);

// Removes the name `path` (a file, or an empty folder), never following a
// symbolic link: the link itself is removed. True when the name is gone,
// also when it was not there; false when it is still there, with the
// system's reason left in errno.
bool remove_path(const char* path);

// Removes the name `path` if it still names the file of `identity` (a file
// this program created and can't use after all); never follows a symbolic
// link. Returns false when nothing was removed.
bool remove_file(const char* path, const FileIdentity& identity);

// What a run as root would refuse of `path` when it opened it, looked at
// without opening anything, with the owner of what it is about in `owner`:
// a symbolic link as the last component, a file or folder that another
// account owns or may write. None when the effective user is not root,
// on Windows, and for a file that isn't there in a folder that passes.
std::optional<RootRefusal> root_refusal(const char* path, std::uint32_t& owner);

// Whether the effective user is root (never on Windows).
bool running_as_root();

// The effective user's id (0 on Windows, which has none).
std::uint32_t effective_user();

// The name of the account with user id `uid`, in `name`; returns its length,
// 0 when the id has no name (or on Windows).
std::size_t account_name(std::uint32_t uid, std::span<char> name);

// Whether this user may open a path for writing, creating the file when it
// doesn't exist, as the bulletin programs do, and why not.
enum class WriteAccess {
	replace,                  // an existing file that this user may write
	create,                   // no such file, in a directory that takes new names
	no_name,                  // the path is empty
	directory,                // the path names a directory
	not_permitted,            // an existing file that this user may not write
	no_directory,             // the directory it would go in doesn't exist
	directory_not_writable,   // that directory takes no new names from this user
};

constexpr bool writable(WriteAccess access)
{
	return access == WriteAccess::replace || access == WriteAccess::create;
}

// The directory that a new file at `path` would go in, as the system finds
// it: the path up to its last separator ("/"; on Windows also "\", and the
// drive of "C:NAME"), the root itself for a file in the root, "." for a
// name alone.
std::string_view directory_of(std::string_view path);

// What opening `path` for writing would meet: an existing file must be no
// directory and writable, a new one needs a directory that exists and takes
// new names. Nothing is opened, created or changed.
WriteAccess can_write(const char* path);

// What a path names, looked at without opening it (a FIFO, say, would block
// an open), symbolic links followed. Missing is only "no such file": a path
// that can't be looked at (no permission to search a folder on the way, an
// I/O error) is unknown.
enum class PathKind { missing, regular_file, directory, other, unknown };
PathKind path_kind(const char* path);

// Whether this user may read the file at `path`. Nothing is opened.
bool can_read(const char* path);

// Whether a path may start with a drive ("C:") and take a backslash between
// folders, as on Windows; elsewhere both are plain characters of a name.
#if defined(_WIN32)
inline constexpr bool dos_paths = true;
#else
inline constexpr bool dos_paths = false;
#endif

// The full path of the current directory; empty when it can't be told.
std::string current_directory();

// Makes a console that standard output is written to show UTF-8 text as
// such (Windows; a console there shows its own code page otherwise). A file
// or a pipe is left as it is, and POSIX terminals need nothing.
void show_utf8_on_console();

// The names in the folder `folder` that start with `prefix`, in no order;
// none when the folder can't be read.
std::vector<std::string> names_in_folder(const char* folder, std::string_view prefix);

// The full path of the running program's own file, links followed; empty
// when the system doesn't tell it.
std::string program_path();

// Makes `path` the current directory, as a program started there would have
// it. Returns false when it can't (no such directory, not a directory, not
// permitted).
bool change_directory(const char* path);

} // namespace yrt
