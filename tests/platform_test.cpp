// SPDX-License-Identifier: MIT
// The platform module's file identity: one file however it is reached; and
// its reads, which tell the end of a file from a read error.

#include "platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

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

} // namespace
} // namespace yrt
