// SPDX-License-Identifier: MIT
#pragma once
// The kit's only contact with the operating system's file calls. Everything
// above this module sees plain byte reads and writes at absolute offsets; the
// POSIX and Windows halves live side by side in platform.cpp.

#include <cstdint>
#include <span>

namespace yrt {

// An open file of the operating system, closed when it goes out of scope.
class FileHandle {
public:
	FileHandle() = default;
	explicit FileHandle(int descriptor) : fd_(descriptor) {}
	FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
	FileHandle& operator=(FileHandle&& other) noexcept;
	FileHandle(const FileHandle&) = delete;
	FileHandle& operator=(const FileHandle&) = delete;
	~FileHandle();

	bool is_open() const { return fd_ >= 0; }
	int descriptor() const { return fd_; }

private:
	int fd_ = -1;
};

// Opens an existing file for reading only, in binary, sharing it with any
// program that has it open for reading and writing (the board).
FileHandle open_shared_read(const char* path);

// Opens an existing file for reading and writing in binary. It never creates
// or truncates the file.
FileHandle open_update(const char* path);

// Opens a file for writing, creating it empty when it doesn't exist, and
// never truncating it: what it holds stays until replace_contents.
FileHandle open_for_replace(const char* path);

// Reads up to data.size() bytes at `offset`; fewer only at the end of the file
// or on a read error. Returns the number of bytes read.
std::size_t read_at(const FileHandle& file, std::uint64_t offset, std::span<unsigned char> data);

// Writes all of `data` at `offset`. Returns false if not every byte was written.
bool write_at(const FileHandle& file, std::uint64_t offset, std::span<const unsigned char> data);

// The file's length now, or -1 when it can't be told.
std::int64_t file_length(const FileHandle& file);

// Makes the file hold exactly `data`: writes it from offset 0, then cuts the
// file to its length, so that the file is never empty in between.
bool replace_contents(const FileHandle& file, std::span<const unsigned char> data);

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

// Whether two open files are one file, however each was reached (two names,
// a hard or symbolic link). False when either identity can't be told.
bool same_file(const FileHandle& a, const FileHandle& b);

// Whether two paths name one existing file. Nothing is opened for reading or
// writing; false when either path names no file or can't be looked at.
bool same_file(const char* a, const char* b);

// Whether this user may open `path` for writing, creating it when it doesn't
// exist, as the bulletin programs do: an existing file must be no directory
// and writable, a new one needs a directory that exists and takes new names.
// Nothing is opened, created or changed.
bool can_write(const char* path);

} // namespace yrt
