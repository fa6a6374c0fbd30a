// SPDX-License-Identifier: MIT
// The platform module's file identity: one file however it is reached; its
// reads, which tell the end of a file from a read error; its path queries,
// renames, removals and folder locks; its stores through a mapping,
// guarded against a file cut under them; and the boot identity.

#include "clock.h"
#include "fault_seam.h"
#include "files.h"
#include "locks.h"
#include "mapping.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include <signal.h>
#include <unistd.h>

namespace yrt {
namespace {

namespace fs = std::filesystem;

class FileIdentityTest : public test::ScratchDir {
protected:
	void SetUp() override
	{
		ScratchDir::SetUp();
		test::write_file(path("a"), "first");
		test::write_file(path("b"), "first");
	}
	std::string name(std::string_view file) const { return path(file).string(); }
};

TEST_F(FileIdentityTest, PathsToOneFileAreTheSameFile)
{
	fs::create_hard_link(path("a"), path("hard"));
	fs::create_symlink("a", path("soft"));
	fs::create_directory(path("sub"));
	for (const char* other : {"a", "hard", "soft", "sub/../a"})
		EXPECT_TRUE(same_file(name("a").c_str(), name(other).c_str())) << other;
}

TEST_F(FileIdentityTest, OtherFilesAndMissingNamesAreNot)
{
	// Equal bytes make no file the same as another; a missing name is no file.
	EXPECT_FALSE(same_file(name("a").c_str(), name("b").c_str()));
	EXPECT_FALSE(same_file(name("a").c_str(), name("missing").c_str()));
	EXPECT_FALSE(same_file(name("missing").c_str(), name("missing").c_str()));
}

// A run as root opens no symbolic link, so the second name is a hard link then.
TEST_F(FileIdentityTest, OpenFilesAreComparedByWhatTheyAre)
{
	if (::geteuid() == 0)
		fs::create_hard_link(path("a"), path("soft"));
	else
		fs::create_symlink("a", path("soft"));
	FileHandle a = open_shared_read(name("a").c_str());
	FileHandle soft = open_update(name("soft").c_str());
	FileHandle b = open_shared_read(name("b").c_str());
	ASSERT_TRUE(a.is_open() && soft.is_open() && b.is_open());
	EXPECT_TRUE(same_file(a, soft));
	EXPECT_FALSE(same_file(a, b));
	// A file replaced under its name is another file.
	fs::rename(path("b"), path("a"));
	FileHandle again = open_shared_read(name("a").c_str());
	EXPECT_FALSE(same_file(a, again));
	EXPECT_TRUE(same_file(b, again));
}

TEST_F(FileIdentityTest, AReadTellsTheEndOfTheFileFromAnError)
{
	std::array<unsigned char, 8> data{};
	FileHandle a = open_shared_read(name("a").c_str());
	ASSERT_TRUE(a.is_open());
	ReadResult whole = read_at(a, 0, data);
	EXPECT_EQ(whole.size, 5u);
	EXPECT_FALSE(whole.failed);
	ReadResult past = read_at(a, 100, data);
	EXPECT_EQ(past.size, 0u);
	EXPECT_FALSE(past.failed);
	// A file opened for writing only can't be read: that is an error, not
	// an empty file.
	FileHandle write_only = open_for_replace(name("b").c_str());
	ASSERT_TRUE(write_only.is_open());
	ReadResult refused = read_at(write_only, 0, data);
	EXPECT_EQ(refused.size, 0u);
	EXPECT_TRUE(refused.failed);
}

// What a path names, looked at without opening it: "no such file" alone is
// missing, also below a file; a path that can't be looked at is not.
TEST_F(FileIdentityTest, APathIsMissingOnlyWhenThereIsNoSuchFile)
{
	fs::create_directory(path("sub"));
	fs::create_symlink("loop", path("loop"));
	fs::create_symlink("none", path("dangling"));
	struct Case {
		const char* name;
		PathKind kind;
	};
	for (const Case& c : {Case{"a", PathKind::regular_file}, Case{"sub", PathKind::directory},
	                      Case{"none", PathKind::missing}, Case{"a/none", PathKind::missing},
	                      Case{"dangling", PathKind::missing}, Case{"loop", PathKind::unknown}})
		EXPECT_EQ(path_kind(name(c.name).c_str()), c.kind) << c.name;
}

// The paths of the month close's journal: one resolved through every link,
// and removed as a name, never through a link.
TEST_F(FileIdentityTest, APathResolvesThroughLinksAndIsRemovedAsAName)
{
	fs::create_directory(path("sub"));
	fs::create_symlink("../a", path("sub/soft"));
	EXPECT_EQ(resolved_path(name("sub/soft").c_str()), fs::canonical(path("a")).string());
	EXPECT_EQ(resolved_path(name("sub/../a").c_str()), fs::canonical(path("a")).string());
	EXPECT_EQ(resolved_path(name("none").c_str()), name("none")) << "no such file: the path itself";

	EXPECT_TRUE(remove_path(name("sub/soft").c_str()));
	EXPECT_FALSE(fs::exists(fs::symlink_status(path("sub/soft"))));
	EXPECT_EQ(test::text_of(test::read_file(path("a"))), "first") << "the link's file stays";
	EXPECT_TRUE(remove_path(name("sub/soft").c_str())) << "a name that is gone already";
	test::write_file(path("sub/kept"), "kept");
	EXPECT_FALSE(remove_path(name("sub").c_str())) << "a folder that holds a file";
	EXPECT_TRUE(fs::exists(path("sub/kept")));
	EXPECT_TRUE(remove_path(name("sub/kept").c_str()));
	EXPECT_TRUE(remove_path(name("sub").c_str())) << "an empty folder";
	EXPECT_FALSE(fs::exists(path("sub")));
}

// A file renamed over another takes its name, as the file it is.
TEST_F(FileIdentityTest, ReplacingAFileGivesItTheOtherName)
{
	FileIdentity moved;
	ASSERT_TRUE(path_identity(name("a").c_str(), moved));
	ASSERT_TRUE(replace_file(name("a").c_str(), name("b").c_str()));
	FileIdentity now;
	ASSERT_TRUE(path_identity(name("b").c_str(), now));
	EXPECT_EQ(now, moved);
	EXPECT_FALSE(fs::exists(path("a")));
	EXPECT_FALSE(replace_file(name("a").c_str(), name("b").c_str())) << "no file to rename";
	EXPECT_TRUE(fs::exists(path("b")));
}

// The lock of a folder is held by one handle at a time, until it is closed.
TEST_F(FileIdentityTest, AFolderLockIsHeldByOneAtATime)
{
	const std::string in_folder = name("yrt.lock");
	FileHandle first;
	FileHandle second;
	ASSERT_EQ(lock_folder_of(in_folder.c_str(), first), LockTry::taken);
	EXPECT_EQ(lock_folder_of(in_folder.c_str(), second), LockTry::busy);
	EXPECT_FALSE(second.is_open());
	first = FileHandle();
	EXPECT_EQ(lock_folder_of(in_folder.c_str(), second), LockTry::taken);
	EXPECT_FALSE(fs::exists(path("yrt.lock"))) << "a folder is locked, not a file made in it";
}

// ---- stores through a mapping ------------------------------------------------------

std::size_t page_size()
{
	return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Only the listed local filesystems take stores through a mapping (tmpfs is
// one of them, procfs is not), and never with the write path forced.
// The boot identity of this test program (no seam variable set): on Linux
// the kernel's boot id or the boot time, the same boot each time it is
// read; zeros, no boot that can be told, are never the same boot.
TEST(BootIdentity, IsTheSameBootWithinOneAndNeverForZeros)
{
	constexpr BootIdentity none{};
	EXPECT_FALSE(same_boot(none, none));
	BootIdentity now = boot_identity();
	EXPECT_FALSE(same_boot(none, now));
	EXPECT_FALSE(same_boot(now, none));
#if defined(__linux__)
	EXPECT_NE(now, none);
	EXPECT_TRUE(same_boot(now, boot_identity()));
	BootIdentity other = now;
	other[15] ^= 1;
	EXPECT_FALSE(same_boot(now, other));
#endif
}

TEST(StoresThroughMapping, OnlyOnTheLocalFilesystemsListed)
{
	FileHandle proc = open_shared_read("/proc/self/status");
	if (proc.is_open()) {
		EXPECT_FALSE(stores_through_mapping(proc));
	}
	std::string folder = "/dev/shm/yrt-test-XXXXXX";
	if (!fs::is_directory("/dev/shm") || !::mkdtemp(folder.data()))
		GTEST_SKIP() << "no tmpfs in /dev/shm";
	test::write_file(fs::path(folder) / "f", "bytes");
	{
		FileHandle file = open_update((folder + "/f").c_str());
		ASSERT_TRUE(file.is_open());
		EXPECT_EQ(stores_through_mapping(file), std::getenv(write_path_variable) == nullptr);
	}
	fs::remove_all(folder);
}

// A mapping of two pages over a file of one: stores into the second page are
// past the end of the file, as after a cut.
class MappedStores : public test::ScratchDir {
protected:
	void SetUp() override
	{
		ScratchDir::SetUp();
		test::write_file(path("f"), test::Bytes(page_size(), 'a'));
		file = open_update(path("f").string().c_str());
		ASSERT_TRUE(file.is_open());
	}
	FileHandle file;
};

// What the guarded work below does: a store at each offset, counted.
struct Stores {
	const FileMapping* mapping;
	std::array<std::uint64_t, 2> at;
	std::size_t made = 0;
};

void store_each(void* context)
{
	auto& stores = *static_cast<Stores*>(context);
	const std::array<unsigned char, 1> b = {'b'};
	for (std::uint64_t at : stores.at) {
		store_mapped(*stores.mapping, at, b);
		++stores.made;
	}
}

// Put in place before the guard's; a fault that reached it would end the
// test program.
void own_handler(int)
{
	std::_Exit(3);
}

// The guard ends the work at the store past the end; the process goes on,
// the store before it stands, the file keeps its length, and the handler
// that was there before is there again.
TEST_F(MappedStores, AStorePastTheEndEndsTheWorkThere)
{
	struct sigaction own {};
	own.sa_handler = own_handler;
	struct sigaction saved {};
	ASSERT_EQ(::sigaction(SIGBUS, &own, &saved), 0);
	{
		FileMapping mapping = map_for_stores(file, 0, 2 * page_size());
		ASSERT_TRUE(mapping.is_mapped());
		Stores stores{&mapping, {10, page_size() + 10}};
		EXPECT_FALSE(run_guarded(mapping, store_each, &stores));
		EXPECT_EQ(stores.made, 1u);
		Stores inside{&mapping, {20, 30}};
		EXPECT_TRUE(run_guarded(mapping, store_each, &inside));
		EXPECT_EQ(inside.made, 2u);
	}
	struct sigaction now {};
	ASSERT_EQ(::sigaction(SIGBUS, &saved, &now), 0);
	EXPECT_EQ(now.sa_handler, own_handler);
	test::Bytes expected(page_size(), 'a');
	expected[10] = expected[20] = expected[30] = 'b';
	EXPECT_TRUE(test::same_bytes(expected, test::read_file(path("f"))));
}

// A store past the end of the file through a mapping that run_guarded is
// not guarding.
[[noreturn]] void fault_outside_the_guard(const FileHandle& file)
{
	FileMapping guarded = map_for_stores(file, 0, page_size());
	FileMapping other = map_for_stores(file, 0, 2 * page_size());
	Stores stores{&other, {page_size() + 10, 0}};
	run_guarded(guarded, store_each, &stores);
	std::_Exit(0);
}

// The guard catches the faults of its own mapping only: one of another
// mapping ends the process as the signal does by default.
TEST_F(MappedStores, AFaultOfAnotherMappingIsNotCaught)
{
	EXPECT_EXIT(fault_outside_the_guard(file), ::testing::KilledBySignal(SIGBUS), "");
}

} // namespace
} // namespace yrt
