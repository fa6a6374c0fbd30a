// SPDX-License-Identifier: MIT
#pragma once
// Loads and stores through a shared mapping of an open file, guarded
// against the file being cut under it; the POSIX and Windows halves live side
// by side in mapping.cpp.

#include "files.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace yrt {

// Stores through a shared mapping of a file change only the bytes they
// touch, and the board sees them at once: on a local filesystem the mapped
// pages are the pages of the file that the board's own reads and writes go
// through. Elsewhere they are not safe: a network filesystem (NFS, SMB)
// writes whole dirty pages back, which would put stale copies of the
// board's bytes over its newer writes; FUSE, 9p, vboxsf and overlayfs have
// page caches of their own; and on Windows a mapped view keeps the board
// from cutting its file and can lengthen it.
//
// Whether `file` is on one of the local filesystems where the walk stores
// through a mapping (ext2/3/4, xfs, btrfs, tmpfs, f2fs). False everywhere
// else, on Windows, and in a test run that sets write_path_variable.
bool stores_through_mapping(const FileHandle& file);

// A span of an open file mapped into memory, shared with every process that
// has the file open; unmapped when it goes out of scope. It must not outlive
// the handle it was made from. Offsets are the file's.
class FileMapping {
public:
	FileMapping() = default;
	FileMapping(FileMapping&& other) noexcept;
	FileMapping& operator=(FileMapping&&) = delete;
	FileMapping(const FileMapping&) = delete;
	FileMapping& operator=(const FileMapping&) = delete;
	~FileMapping();

	bool is_mapped() const { return base_ != nullptr; }

private:
	friend FileMapping map_for_stores(const FileHandle& file, std::uint64_t offset, std::size_t size);
	friend void load_mapped(const FileMapping& mapping, std::uint64_t offset, std::span<unsigned char> data);
	friend bool store_mapped(const FileMapping& mapping, std::uint64_t offset,
	                         std::span<const unsigned char> data);
	friend bool run_guarded(const FileMapping& mapping, void (*work)(void* context), void* context,
	                        std::uint64_t* fault_offset);
	friend void raise_bus_error(const FileMapping& mapping, std::uint64_t offset);

	const FileHandle* file_ = nullptr;
	unsigned char* base_ = nullptr;   // the mapping's first byte, at a page boundary
	std::uint64_t from_ = 0;          // the file offset of base_
	std::size_t size_ = 0;            // bytes mapped from base_
};

// Maps the `size` bytes of `file` from `offset` for loads and stores; an
// unmapped FileMapping when the system refuses. The span may reach past the
// end of the file: its pages there are no file's, and touching one raises
// the signal run_guarded catches.
FileMapping map_for_stores(const FileHandle& file, std::uint64_t offset, std::size_t size);

// Copies the mapped bytes at `offset` into `data`, which must lie within the
// span that was mapped. Only inside run_guarded.
void load_mapped(const FileMapping& mapping, std::uint64_t offset, std::span<unsigned char> data);

// Stores `data` into the mapped bytes at `offset`, as write_at writes them,
// and counted as a write by the fault-injection seam. False only when the
// seam fails it. Only inside run_guarded.
bool store_mapped(const FileMapping& mapping, std::uint64_t offset, std::span<const unsigned char> data);

// Runs `work(context)`, which loads and stores through `mapping`. A load or
// store the system can't serve raises SIGBUS: a page past the end of a file
// cut short under the mapping, but also a page the filesystem has no room
// for (a full disk) or can't read. run_guarded catches that signal for the
// mapping's own addresses only, ends `work` there, puts the file offset of
// the faulting byte in `fault_offset` (when given) and returns false; the
// caller tells a cut file from a failed store by the file's length. It
// jumps out of `work` without unwinding it: `work`, and everything it calls,
// must hold nothing that a destructor would release. True when `work` ran to
// its end.
bool run_guarded(const FileMapping& mapping, void (*work)(void* context), void* context,
                 std::uint64_t* fault_offset = nullptr);

// Why a store through a mapping of `file` failed with a bus error inside
// the file, as an errno value: ENOSPC where the file's filesystem has no
// block left to give (a full disk, which a mapped store can't report
// otherwise), EIO for anything else, of which the system tells no more.
int failed_store_error(const FileHandle& file);

// The seam's bus error (a store of a test build that the seam says the
// system can't make): inside run_guarded, ends `work` as that bus error at
// `offset` would. Nothing elsewhere.
void raise_bus_error(const FileMapping& mapping, std::uint64_t offset);

} // namespace yrt
