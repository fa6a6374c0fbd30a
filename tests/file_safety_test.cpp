// SPDX-License-Identifier: MIT
// The programs' files when they are not what a board keeps there: a FIFO, a
// device or a folder in place of the settings file, the user file or a
// bulletin; a bulletin that a full disk or a file-size limit can't take
// whole; a bulletin that a failed run created; a run as root over files that
// another account could have put there. Each gives its open or write
// message and exit status 1, never waits, and leaves every file that was
// there as it was.

#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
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

		// No bulletin before the run: none after it, and stderr claims no
		// old bulletin.
		fs::remove(board / bulletin_of(program));
		r = run_under(limited, program, board);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_FALSE(fs::exists(board / bulletin_of(program))) << program;
		EXPECT_TRUE(r.errors.ends_with("less than a bulletin's 1202; the bulletin that was there, if any, is kept\n"))
		    << r.errors;

		// An old screen as long as the new one: no byte of it changes, and
		// stderr says why.
		const Bytes old_screen(1202, 'x');
		test::write_file(board / bulletin_of(program), old_screen);
		r = run_under(limited, program, board);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_NE(r.errors.find("file-size limit"), std::string::npos) << r.errors;
		EXPECT_TRUE(test::same_bytes(old_screen, test::read_file(board / bulletin_of(program)))) << program;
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
		    "cp old.asc " + bulletin + " && { dd if=/dev/zero of=bull/fill bs=1024 2>/dev/null; true; } && " +
		    test::on_date(test_time) + " '" +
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
	YRT_NEEDS_FAULT_SEAM();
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

// ---- a run as root ----------------------------------------------------------

constexpr uid_t board_account = 65534;   // the account the board runs as: "nobody"

// How the programs name the board's account on stderr.
std::string board_account_shown()
{
	const passwd* entry = ::getpwuid(board_account);
	std::string id = std::to_string(board_account);
	return entry ? std::string(entry->pw_name) + " (uid " + id + ")" : "uid " + id;
}

void give_to_board(const fs::path& path)
{
	ASSERT_EQ(::lchown(path.c_str(), board_account, board_account), 0) << path;
}

constexpr std::string_view run_as_board = "; run the kit as the board's account\n";

struct RootCase {
	const char* name;
	const char* program;
	void (*arrange)(const fs::path& board);
	std::string_view output;
	std::string refused;       // the file named on stderr
	std::string reason;        // what stderr says of it
	const char* kept;          // a file that must keep its bytes
};

// A root file that a planted link would have the program write over.
void plant_victim(const fs::path& board)
{
	test::write_file(board / "victim", "root's own file\n");
}

// The usual board: its folder belongs to the board's account.
void board_folder_of_the_board(const fs::path& board)
{
	give_to_board(board);
}

void settings_of_the_board(const fs::path& board)
{
	give_to_board(board / "yrt_post.cfg");
}

void user_file_of_the_board(const fs::path& board)
{
	give_to_board(board / "USERS.DAT");
}

void user_file_others_may_write(const fs::path& board)
{
	fs::permissions(board / "USERS.DAT", fs::perms::group_write, fs::perm_options::add);
}

void user_file_link_to_a_root_file(const fs::path& board)
{
	plant_victim(board);
	fs::remove(board / "USERS.DAT");
	fs::create_symlink("victim", board / "USERS.DAT");
	give_to_board(board / "USERS.DAT");
}

void bulletin_folder_of_the_board(const fs::path& board)
{
	give_to_board(board / "bull");
}

void bulletin_folder_others_may_write(const fs::path& board)
{
	fs::permissions(board / "bull", fs::perms::others_write, fs::perm_options::add);
}

void bulletin_of_the_board(const fs::path& board)
{
	give_to_board(board / "bull/yrt_all.asc");
}

void bulletin_link_to_a_root_file(const fs::path& board)
{
	plant_victim(board);
	fs::remove(board / "bull/b.asc");
	fs::create_symlink("../victim", board / "bull/b.asc");
	give_to_board(board / "bull/b.asc");
}

// A folder further up the board's path belongs to the board's account, or
// others may write in it without the sticky bit: whoever may rename an
// entry there could swap the whole board under root. (Every test board
// lies below a sticky temporary folder that anyone may write, whose root
// entries pass.)
void folder_above_of_the_board(const fs::path& board)
{
	give_to_board(board.parent_path());
}

void folder_above_others_may_write(const fs::path& board)
{
	fs::permissions(board.parent_path(), fs::perms::others_write, fs::perm_options::add);
}

// Another root folder beside the board, with a user file and a bulletin of
// its own, that a link on the board's path as written would send root to;
// settings line 1 or 2 is set to `line` (`first`) through that path.
void other_root_folder(const fs::path& board, bool first, std::string_view line)
{
	fs::create_directory(board / "other");
	test::write_file(board / "other/USERS.DAT", board_users());
	test::write_file(board / "other/b.asc", old_bulletin);
	std::string settings(board_settings);
	std::size_t line_end = settings.find("\r\n");
	if (first)
		settings.replace(0, line_end, line);
	else
		settings.replace(line_end + 2, settings.find("\r\n", line_end + 2) - line_end - 2, line);
	test::write_file(board / "yrt_post.cfg", settings);
}

// A folder of the board's account on the path, with a link of its own in
// it to the other root folder: the link is root's, its folder isn't.
void link_in_a_folder_of_the_board(const fs::path& board)
{
	fs::create_directory(board / "own");
	fs::create_symlink("../other", board / "own/link");
	give_to_board(board / "own");
}

void user_file_through_a_folder_of_the_board(const fs::path& board)
{
	other_root_folder(board, true, "own/link/USERS.DAT");
	link_in_a_folder_of_the_board(board);
}

void bulletin_through_a_folder_of_the_board(const fs::path& board)
{
	other_root_folder(board, false, "own/link/b.asc");
	link_in_a_folder_of_the_board(board);
}

// A link of the board's account in root's board folder.
void user_file_through_a_link_of_the_board(const fs::path& board)
{
	other_root_folder(board, true, "hop/USERS.DAT");
	fs::create_symlink("other", board / "hop");
	give_to_board(board / "hop");
}

const RootCase root_cases[] = {
    {"folder_above_of_the_board", "yrtroll", folder_above_of_the_board, " Can't open file yrt_post.cfg\n",
     "yrt_post.cfg", "a folder above it is owned by @", "USERS.DAT"},
    {"folder_above_others_may_write", "yrtall", folder_above_others_may_write,
     " Can't open file yrt_post.cfg\n", "yrt_post.cfg",
     "a folder above it is owned by root, but its group or others may write in it", "bull/yrt_all.asc"},
    {"board_folder_of_the_board", "yrtroll", board_folder_of_the_board,
     " Can't open file yrt_post.cfg\n", "yrt_post.cfg", "its folder is owned by @", "USERS.DAT"},
    {"settings_of_the_board", "yrtmonth", settings_of_the_board, " Can't open file yrt_post.cfg\n",
     "yrt_post.cfg", "it is owned by @", "bull/b.asc"},
    {"user_file_of_the_board", "yrtroll", user_file_of_the_board, "Can't open USERS.DAT ",
     "USERS.DAT", "it is owned by @", "USERS.DAT"},
    {"user_file_others_may_write", "yrtback", user_file_others_may_write, "Can't open USERS.DAT ",
     "USERS.DAT", "it is owned by root, but its group or others may write it", "USERS.DAT"},
    {"user_file_link_roll", "yrtroll", user_file_link_to_a_root_file, "Can't open USERS.DAT ",
     "USERS.DAT", "it is a symbolic link owned by @", "victim"},
    {"user_file_link_all_time", "yrtall", user_file_link_to_a_root_file, "Can't open USERS.DAT ",
     "USERS.DAT", "it is a symbolic link owned by @", "victim"},
    {"bulletin_folder_of_the_board", "yrtall", bulletin_folder_of_the_board,
     " Can't open bull/yrt_all.asc", "bull/yrt_all.asc", "its folder is owned by @",
     "bull/yrt_all.asc"},
    {"bulletin_folder_others_may_write", "yrtmonth", bulletin_folder_others_may_write,
     " Can't open bull/b.asc", "bull/b.asc",
     "its folder is owned by root, but its group or others may write in it", "bull/b.asc"},
    {"bulletin_of_the_board", "yrtall", bulletin_of_the_board, " Can't open bull/yrt_all.asc",
     "bull/yrt_all.asc", "it is owned by @", "bull/yrt_all.asc"},
    {"bulletin_link_to_a_root_file", "yrtmonth", bulletin_link_to_a_root_file,
     " Can't open bull/b.asc", "bull/b.asc", "it is a symbolic link owned by @", "victim"},
    {"user_file_through_a_folder_of_the_board_roll", "yrtroll", user_file_through_a_folder_of_the_board,
     "Can't open own/link/USERS.DAT ", "own/link/USERS.DAT", "a folder above it is owned by @",
     "other/USERS.DAT"},
    {"user_file_through_a_folder_of_the_board_all_time", "yrtall", user_file_through_a_folder_of_the_board,
     "Can't open own/link/USERS.DAT ", "own/link/USERS.DAT", "a folder above it is owned by @",
     "other/USERS.DAT"},
    {"user_file_through_a_link_of_the_board", "yrtback", user_file_through_a_link_of_the_board,
     "Can't open hop/USERS.DAT ", "hop/USERS.DAT", "a symbolic link on its path is owned by @",
     "other/USERS.DAT"},
    {"bulletin_through_a_folder_of_the_board", "yrtmonth", bulletin_through_a_folder_of_the_board,
     " Can't open own/link/b.asc", "own/link/b.asc", "a folder above it is owned by @", "other/b.asc"},
};

class RootRun : public test::ScratchDir, public ::testing::WithParamInterface<RootCase> {};

// A run as root over a file or folder that the board's account owns, or that
// others may write, refuses it: the file's open message, one line on stderr
// that names the file and its owner, exit 1, and nothing written (the user
// file, the bulletin and a root file behind a planted link keep their bytes).
TEST_P(RootRun, RefusesWhatAnotherAccountCouldChange)
{
	const RootCase& c = GetParam();
	if (::geteuid() != 0 || test::windows_programs())
		GTEST_SKIP() << "only a run as root on POSIX checks who owns the files";
	const fs::path board = dir() / "board";
	make_board(board);
	c.arrange(board);
	const Bytes kept = test::read_file(board / c.kept);
	std::string reason = c.reason;
	if (std::size_t at = reason.find('@'); at != reason.npos)
		reason.replace(at, 1, board_account_shown());

	test::Run r = test::run_program(c.program, board, test_time);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, c.output);
	EXPECT_EQ(r.errors, std::string(c.program) + ": refused " + c.refused + " as root: " + reason +
	                        std::string(run_as_board));
	EXPECT_TRUE(test::same_bytes(kept, test::read_file(board / c.kept)));
}

INSTANTIATE_TEST_SUITE_P(Table, RootRun, ::testing::ValuesIn(root_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root's own links on the path, in root's folders, are followed: to another
// root folder by a relative link, and to the board by an absolute one.
TEST_F(RootRun, FollowsRootsOwnLinksOnThePath)
{
	if (::geteuid() != 0 || test::windows_programs())
		GTEST_SKIP() << "only a run as root on POSIX checks who owns the files";
	const fs::path board = dir() / "board";
	make_board(board);
	other_root_folder(board, true, "hop/USERS.DAT");
	fs::create_symlink("other", board / "hop");
	fs::create_symlink(board / "bull", board / "far");
	std::string settings(board_settings);
	settings.replace(0, settings.find("\r\nThis Month"), "hop/USERS.DAT\r\nfar/b.asc");
	test::write_file(board / "yrt_post.cfg", settings);
	for (std::string_view program : {"yrtroll", "yrtmonth"}) {
		test::Run r = test::run_program(program, board, test_time);
		EXPECT_EQ(r.status, 0) << program << r.output << r.errors;
		EXPECT_EQ(r.errors, "") << program;
	}
	EXPECT_FALSE(test::same_bytes(board_users(), test::read_file(board / "other/USERS.DAT")));
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(board / "USERS.DAT")));
	EXPECT_EQ(test::read_file(board / "bull/b.asc").size(), 1202u);
}

// The same board run as the board's account, which owns it all, is a plain
// run: not root, nothing is refused for its owner, and a link is followed.
TEST_F(RootRun, TheBoardsAccountRunsItsOwnBoard)
{
	if (::geteuid() != 0 || test::windows_programs())
		GTEST_SKIP() << "a run as another account needs root";
	fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
	const fs::path board = dir() / "board";
	make_board(board);
	test::write_file(board / "bull/month.asc", old_bulletin);
	fs::remove(board / "bull/b.asc");
	fs::create_symlink("month.asc", board / "bull/b.asc");
	for (const fs::path& file : fs::recursive_directory_iterator(board))
		give_to_board(file);
	give_to_board(board);
	for (std::string_view program : {"yrtall", "yrtmonth", "yrtroll"}) {
		std::optional<test::Run> r = test::run_unprivileged(program, board, test_time);
		if (!r)
			GTEST_SKIP() << "the board's account can't run the programs here";
		EXPECT_EQ(r->status, 0) << program;
		EXPECT_EQ(r->output, "") << program;
		EXPECT_EQ(r->errors, "") << program;
	}
	EXPECT_EQ(test::read_file(board / "bull/yrt_all.asc").size(), 1202u);
	EXPECT_EQ(test::read_file(board / "bull/month.asc").size(), 1202u);
	EXPECT_TRUE(fs::is_symlink(board / "bull/b.asc"));
	EXPECT_FALSE(test::same_bytes(board_users(), test::read_file(board / "USERS.DAT")));
}

// As the board's account, whom a link doesn't stop, a bulletin path that is
// a symbolic link to the user file is still refused: the two open files are
// one file.
TEST_F(RootRun, TheBoardsAccountMayNotWriteABulletinOverTheUserFile)
{
	if (::geteuid() != 0 || test::windows_programs())
		GTEST_SKIP() << "a run as another account needs root";
	fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
	const fs::path board = dir() / "board";
	make_board(board);
	test::write_file(board / "yrt_post.cfg", "USERS.DAT\r\nSOFT.ASC\r\n");
	fs::create_symlink("USERS.DAT", board / "SOFT.ASC");
	for (const fs::path& file : fs::recursive_directory_iterator(board))
		give_to_board(file);
	give_to_board(board);
	std::optional<test::Run> r = test::run_unprivileged("yrtmonth", board, test_time);
	if (!r)
		GTEST_SKIP() << "the board's account can't run the programs here";
	EXPECT_EQ(r->status, 1);
	EXPECT_EQ(r->output, " Can't open SOFT.ASC");
	EXPECT_TRUE(test::same_bytes(board_users(), test::read_file(board / "USERS.DAT")));
}

} // namespace
} // namespace yrt
