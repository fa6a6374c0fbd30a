// SPDX-License-Identifier: MIT
// The programs' files when they are not what a board keeps there: a FIFO, a
// device or a folder in place of the settings file, the user file or a
// bulletin; a bulletin that a full disk or a file-size limit can't take
// whole; a bulletin that a failed run created. Each gives its open or write
// message and exit status 1, never waits, and leaves every file that was
// there as it was.

#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;

constexpr std::string_view test_time = "2026-12-23 12:00:00";

const Bytes old_bulletin = bytes_of("\r\n the screen the board shows now \xC9\xCD\xBB\r\n");

constexpr std::string_view board_settings = "USERS.DAT\r\nbull/b.asc\r\nThis Month\r\nLast One\r\n"
                                            "Sysop\r\nAll Time\r\n01,20,2027\r\nDays to go\r\n";

Bytes board_users()
{
	std::vector<RecordFields> user_records = {
	    {.name = "Orla Fenwick", .stored_total = rolled_total("40"), .month_counter = 3},
	    {.name = "Tamsin Reed", .stored_total = rolled_total("12"), .month_counter = 9},
	};
	return test::user_file_of(user_records);
}

// A board in `dir`: the settings, the user file, and the folder "bull" with
// both bulletins as the board shows them now.
void make_board(const fs::path& dir)
{
	fs::create_directories(dir / "bull");
	test::write_file(dir / "yrt_post.cfg", board_settings);
	test::write_file(dir / "USERS.DAT", board_users());
	test::write_file(dir / "bull/yrt_all.asc", old_bulletin);
	test::write_file(dir / "bull/b.asc", old_bulletin);
}

const char* bulletin_of(std::string_view program)
{
	return program == "yrtall" ? "bull/yrt_all.asc" : "bull/b.asc";
}

// A run under `prefix`, a command that starts the program ("timeout ...",
// "sh -c 'ulimit ...'"), its output given back as test::run_program does.
test::Run run_under(std::string_view prefix, std::string_view program, const fs::path& dir)
{
	test::ProgramSet programs = test::programs_under_test();
	programs.runner = std::string(prefix) + (programs.runner.empty() ? "" : " " + programs.runner);
	test::Run r = test::run_program(programs, program, dir, test_time);
	if (test::windows_programs()) {
		std::string lf;
		for (std::size_t i = 0; i < r.output.size(); ++i)
			if (!(r.output[i] == '\r' && i + 1 < r.output.size() && r.output[i + 1] == '\n'))
				lf += r.output[i];
		r.output = lf;
	}
	return r;
}

// A program that waits on a special file is ended after a while, so that it
// fails its test instead of holding up the whole test run.
test::Run run_limited(std::string_view program, const fs::path& dir)
{
	return run_under("timeout -s KILL 5", program, dir);
}

// ---- special files ---------------------------------------------------------

enum class Target { settings, user_file, bulletin };
enum class Special { fifo, zero_device, folder };

struct SpecialCase {
	const char* name;
	Target target;
	Special special;
};

const SpecialCase special_cases[] = {
    {"fifo_settings", Target::settings, Special::fifo},
    {"zero_settings", Target::settings, Special::zero_device},
    {"folder_settings", Target::settings, Special::folder},
    {"fifo_user_file", Target::user_file, Special::fifo},
    {"zero_user_file", Target::user_file, Special::zero_device},
    {"folder_user_file", Target::user_file, Special::folder},
    {"fifo_bulletin", Target::bulletin, Special::fifo},
    {"zero_bulletin", Target::bulletin, Special::zero_device},
    {"folder_bulletin", Target::bulletin, Special::folder},
};

std::vector<std::string_view> programs_opening(Target target)
{
	if (target == Target::bulletin)
		return {"yrtall", "yrtmonth"};
	return {"yrtall", "yrtmonth", "yrtroll", "yrtback"};
}

fs::path target_path(Target target, std::string_view program)
{
	switch (target) {
	case Target::settings: return "yrt_post.cfg";
	case Target::user_file: return "USERS.DAT";
	case Target::bulletin: return bulletin_of(program);
	}
	return {};
}

std::string open_message(Target target, std::string_view program)
{
	switch (target) {
	case Target::settings: return " Can't open file yrt_post.cfg\n";
	case Target::user_file: return "Can't open USERS.DAT ";
	case Target::bulletin: return " Can't open " + std::string(bulletin_of(program));
	}
	return {};
}

// Puts the special file at `path`. A device can be made only by root; anyone
// else gets a symbolic link to /dev/zero, which only a run as root refuses
// for being a link. Returns false when the file can't be made here.
bool make_special(const fs::path& path, Special special)
{
	switch (special) {
	case Special::fifo: return ::mkfifo(path.c_str(), 0644) == 0;
	case Special::zero_device:
		if (::geteuid() == 0)
			return ::mknod(path.c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;
		fs::create_symlink("/dev/zero", path);
		return true;
	case Special::folder: return fs::create_directory(path);
	}
	return false;
}

class SpecialFile : public test::ScratchDir, public ::testing::WithParamInterface<SpecialCase> {};

// Each program that opens the file refuses it at once with the file's open
// message, exit 1, and changes none of the other files.
TEST_P(SpecialFile, IsRefusedWithItsOpenMessage)
{
	const SpecialCase& c = GetParam();
	if (test::windows_programs())
		GTEST_SKIP() << "under Wine: a Windows program meets no FIFO or device of its own folder "
		                "(WindowsDevice covers the Windows half)";
	for (std::string_view program : programs_opening(c.target)) {
		const fs::path board = dir() / program;
		make_board(board);
		const fs::path special = board / target_path(c.target, program);
		fs::remove(special);
		if (!make_special(special, c.special))
			GTEST_SKIP() << "this machine can't make the special file";

		test::Run r = run_limited(program, board);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_EQ(r.output, open_message(c.target, program)) << program;
		if (c.target != Target::user_file) {
			EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(board / "USERS.DAT")))
			    << program;
		}
		for (const char* bulletin : {"bull/yrt_all.asc", "bull/b.asc"}) {
			if (board / bulletin != special) {
				EXPECT_TRUE(test::same_bytes(old_bulletin, test::read_file(board / bulletin)))
				    << program << " " << bulletin;
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialFile, ::testing::ValuesIn(special_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// yrtcheck reads the same files: it ends too, and says that the programs
// stop with the file's open message.
TEST_F(SpecialFile, YrtcheckEndsAndReportsTheOpenMessage)
{
	if (test::windows_programs())
		GTEST_SKIP() << "under Wine: no FIFO or device of a Windows program's own folder";
	for (Target target : {Target::settings, Target::user_file}) {
		for (Special special : {Special::fifo, Special::zero_device, Special::folder}) {
			const fs::path board = dir() / std::to_string(static_cast<int>(target) * 3 +
			                                              static_cast<int>(special));
			make_board(board);
			const fs::path file = board / target_path(target, "yrtall");
			fs::remove(file);
			if (!make_special(file, special))
				GTEST_SKIP() << "this machine can't make the special file";
			test::Run r = run_limited("yrtcheck", board);
			EXPECT_EQ(r.status, 1) << file;
			// The report shows a line end of the message as "\n".
			std::string shown = open_message(target, "yrtroll");
			if (shown.back() == '\n')
				shown = shown.substr(0, shown.size() - 1) + "\\n";
			EXPECT_NE(r.output.find("yrtroll stops with \"" + shown + "\""), std::string::npos)
			    << file << "\n" << r.output;
		}
	}
}

// The Windows half: a device name such as NUL is no file of the board.
TEST_F(SpecialFile, WindowsDevice)
{
	if (!test::windows_programs())
		GTEST_SKIP() << "a Windows device name is a plain file name on POSIX";
	for (std::string_view program : {"yrtall", "yrtmonth", "yrtroll", "yrtback"}) {
		const fs::path board = dir() / program;
		make_board(board);
		test::write_file(board / "yrt_post.cfg", "NUL\r\nbull\\b.asc\r\n");
		test::Run r = run_limited(program, board);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_EQ(r.output, "Can't open NUL ") << program;
		for (const char* bulletin : {"bull/yrt_all.asc", "bull/b.asc"})
			EXPECT_TRUE(test::same_bytes(old_bulletin, test::read_file(board / bulletin)))
			    << program << " " << bulletin;
	}
}

// ---- a bulletin that can't be written whole --------------------------------

using BulletinWrite = test::ScratchDir;

// A file-size limit of 512 bytes, less than a screen: the old bulletin keeps
// every byte, the program says it can't write it and exits 1 (the limit's
// signal doesn't end it half way through the screen). A bulletin the run
// created under the limit is removed again.
TEST_F(BulletinWrite, FileSizeLimitKeepsTheOldBulletin)
{
	if (test::windows_programs())
		GTEST_SKIP() << "under Wine: the limit would bind Wine's own processes";
	for (std::string_view program : {"yrtall", "yrtmonth"}) {
		const fs::path board = dir() / program;
		make_board(board);
		const std::string limited = "sh -c 'ulimit -f 1 && exec \"$0\"'";
		test::Run r = run_under(limited, program, board);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_EQ(r.output, " Can't write " + std::string(bulletin_of(program))) << program;
		EXPECT_TRUE(test::same_bytes(old_bulletin, test::read_file(board / bulletin_of(program))))
		    << program;

		fs::remove(board / bulletin_of(program));
		r = run_under(limited, program, board);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_FALSE(fs::exists(board / bulletin_of(program))) << program;
	}
}

// A full disk: the bulletin folder is a small file system of 1 KiB blocks
// with no block free, and the old bulletin fills one block, so that the new
// screen needs one more. Made in a mount namespace of its own, which needs
// root and loop devices; skipped where there are none.
TEST_F(BulletinWrite, FullDiskKeepsTheOldBulletin)
{
	if (test::windows_programs())
		GTEST_SKIP() << "under Wine: Wine's server doesn't see a mount of another namespace";
	const Bytes old_block(1000, 'o');
	for (std::string_view program : {"yrtall", "yrtmonth"}) {
		const fs::path board = dir() / program;
		make_board(board);
		test::write_file(board / "old.asc", old_block);
		const std::string bulletin = bulletin_of(program);
		const std::string script =
		    "cd '" + board.string() + "' && truncate -s 2M disk.img && "
		    "mkfs.ext4 -q -F -b 1024 -m 0 disk.img >/dev/null 2>&1 && "
		    "mount -o loop disk.img bull 2>/dev/null || exit 77; "
		    "cp old.asc " + bulletin + " && { dd if=/dev/zero of=bull/fill bs=1024 2>/dev/null; true; } && "
		    "faketime '" + std::string(test_time) + "' '" +
		    test::programs_under_test().path_of(program) + "' >out 2>/dev/null; echo $? >status; "
		    "cp " + bulletin + " after.asc; umount bull";
		test::write_file(board / "full.sh", script);
		int status = std::system(("unshare -m sh '" + (board / "full.sh").string() + "' 2>/dev/null").c_str());
		if (WEXITSTATUS(status) == 77 || !fs::exists(board / "status"))
			GTEST_SKIP() << "no loop device or mount namespace for a small file system here";
		EXPECT_EQ(test::text_of(test::read_file(board / "status")), "1\n") << program;
		EXPECT_EQ(test::text_of(test::read_file(board / "out")), " Can't write " + bulletin)
		    << program;
		EXPECT_TRUE(test::same_bytes(old_block, test::read_file(board / "after.asc"))) << program;
	}
}

// The screen is written but can't be made to last: a failed fsync is a
// write failure too.
TEST_F(BulletinWrite, FailedSyncIsAWriteFailure)
{
	for (std::string_view program : {"yrtall", "yrtmonth"}) {
		const fs::path board = dir() / program;
		make_board(board);
		test::Run r = test::run_with_fault(program, board, "sync,1,fail");
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_EQ(r.output, " Can't write " + std::string(bulletin_of(program))) << program;
	}
}

// A new bulletin gets mode 0666 less the umask, as any file a program makes.
TEST_F(BulletinWrite, NewBulletinTakesTheUmask)
{
	if (test::windows_programs())
		GTEST_SKIP() << "a Windows file has no mode bits";
	for (std::string_view program : {"yrtall", "yrtmonth"}) {
		const fs::path board = dir() / program;
		make_board(board);
		fs::remove(board / bulletin_of(program));
		test::Run r = run_under("sh -c 'umask 027 && exec \"$0\"'", program, board);
		EXPECT_EQ(r.status, 0) << program;
		EXPECT_EQ(fs::status(board / bulletin_of(program)).permissions(),
		          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
		    << program;
	}
}

} // namespace
} // namespace yrt
