// SPDX-License-Identifier: MIT
// The platform module's file identity: one file however it is reached.

#include "platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST_F(FileIdentityTest, OpenFilesAreComparedByWhatTheyAre)
{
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

} // namespace
} // namespace yrt
