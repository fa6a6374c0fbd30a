// SPDX-License-Identifier: MIT
#include "bulletin_file.h"

#include "support.h"

#include <gtest/gtest.h>

namespace yrt {
namespace {

using test::bytes_of;

struct PathCase {
	const char* name;
	std::string_view line2;      // settings line 2, already cut to 34 characters
	std::string_view all_time;   // the path yrtall writes
};

class AllTimePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AllTimePath, DirectoryOfLine2AndYrtAllAsc)
{
	EXPECT_EQ(all_time_bulletin_path(bytes_of(GetParam().line2)).text(), GetParam().all_time);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AllTimePath,
    ::testing::Values(
        PathCase{"dos_path", "C:\\BBS\\BULL\\ALLTIME.ASC", "C:\\BBS\\BULL\\yrt_all.asc"},
        PathCase{"no_separator", "ALLTIME.ASC", "yrt_all.asc"},
        PathCase{"drive_without_backslash", "C:ALLTIME.ASC", "yrt_all.asc"},
        PathCase{"empty_line", "", "yrt_all.asc"},
        PathCase{"trailing_backslash", "C:\\BBS\\BULL\\", "C:\\BBS\\BULL\\yrt_all.asc"},
        PathCase{"root_only", "\\", "\\yrt_all.asc"},
        PathCase{"slash_path", "/srv/bbs/bull/monthly.asc", "/srv/bbs/bull/yrt_all.asc"},
        PathCase{"relative_slash_path", "./yrt_month.asc", "./yrt_all.asc"},
        PathCase{"trailing_slash", "bull/", "bull/yrt_all.asc"},
        PathCase{"slash_after_backslash", "C:\\BBS/BULL\\X/M.ASC", "C:\\BBS/BULL\\X/yrt_all.asc"},
        PathCase{"backslash_after_slash", "bbs/bull\\M.ASC", "bbs/bull\\yrt_all.asc"},
        // Line 2 longer than 34 characters is cut before the directory is
        // taken: here the cut ends on the last backslash...
        PathCase{"cut_on_the_last_backslash", "C:\\BOARD\\BULLETIN\\ALLTIME\\SCREENS\\",
                 "C:\\BOARD\\BULLETIN\\ALLTIME\\SCREENS\\yrt_all.asc"},
        // ...and here inside the last directory name, which is then dropped
        // like a file name.
        PathCase{"cut_inside_a_directory", "C:\\BBS\\BULLETINS\\ALLTIME\\SCREENSXY",
                 "C:\\BBS\\BULLETINS\\ALLTIME\\yrt_all.asc"},
        PathCase{"longest_directory", "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\\",
                 "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\\yrt_all.asc"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two cut cases as the settings reader leaves line 2.
TEST(AllTimePath, FromTheCutSettingsLine)
{
	struct Case {
		std::string_view line;
		std::string_view all_time;
	};
	for (Case c : {Case{"C:\\BOARD\\BULLETIN\\ALLTIME\\SCREENS\\ALLTIME.ASC",
	                    "C:\\BOARD\\BULLETIN\\ALLTIME\\SCREENS\\yrt_all.asc"},
	               Case{"C:\\BBS\\BULLETINS\\ALLTIME\\SCREENSXY\\ALL.ASC",
	                    "C:\\BBS\\BULLETINS\\ALLTIME\\yrt_all.asc"}}) {
		FixedText<bulletin_path_max> line2;
		line2.assign(bytes_of(c.line));
		EXPECT_EQ(line2.length, 34u);
		EXPECT_EQ(all_time_bulletin_path(line2.view()).text(), c.all_time) << c.line;
	}
}

} // namespace
} // namespace yrt
