// SPDX-License-Identifier: MIT
#include "mapping.h"

#include "fault_seam.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#if defined(_WIN32)
#else
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#endif

namespace yrt {

#if defined(_WIN32)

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

int failed_store_error(const FileHandle&)
{
	return EIO;
}

#else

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

int failed_store_error(const FileHandle& file)
{
#if defined(__linux__)
	struct statfs st;
	int result;
	do
		result = ::fstatfs(file.descriptor(), &st);
	while (result != 0 && errno == EINTR);
	if (result == 0 && st.f_bavail == 0)
		return ENOSPC;
#else
	static_cast<void>(file);
#endif
	return EIO;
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

// A fault inside the guarded mapping is a page the system can't serve (past
// the end of a file cut under it, or with no room on the disk): back to
// run_guarded, which is told where. Any other is no fault of the stores and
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
	case FaultAction::fail:
		return false;
	}
	std::atomic_signal_fence(std::memory_order_seq_cst);
	std::copy(data.begin(), data.end(), mapping.base_ + (offset - mapping.from_));
	std::atomic_signal_fence(std::memory_order_seq_cst);
	return true;
}

} // namespace yrt
