// SPDX-License-Identifier: MIT
// The programs under faults of their files: a user file that shrinks or is
// replaced during the walk, files and folders without the permissions a
// program needs, odd settings files, and names and texts of every byte
// value. Each fault gives its message or a sound result, a clear exit
// status, and no damage to the user file or to a bulletin already there.

#include "support.h"
#include "user_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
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

// ---- the board of the table ---------------------------------------------

// Three users with a stored total of 40 and 3 messages this month.
Bytes board_users()
{
	std::vector<RecordFields> user_records = {
	    {.name = "Orla Fenwick", .stored_total = rolled_total("40"), .month_counter = 3},
	    {.name = "Tamsin Reed", .stored_total = rolled_total("40"), .month_counter = 3},
	    {.name = "Idris Vale", .stored_total = rolled_total("40"), .month_counter = 3},
	};
	return test::user_file_of(user_records);
}

// The board after one run of `program` over board_users().
Bytes board_after(std::string_view program)
{
	Bytes users = board_users();
	for (std::size_t i = 0; i < users.size() / record_size; ++i) {
		if (program == "yrtroll")
			test::put_fields(users, i, rolled_total("43"), 0);
		else
			test::put_fields(users, i, test::emptied_total(rolled_total("40")), 43);
	}
	return users;
}

const Bytes old_bulletin = bytes_of("\r\n the screen the board shows now \xC9\xCD\xBB\r\n");

constexpr const char* bulletin_settings = "USERS.DAT\r\nbull/b.asc\r\nThis Month\r\nLast One\r\n"
                                          "Sysop\r\nAll Time\r\n01,20,2027\r\nDays to go\r\n";

void write_with(const fs::path& file, std::string_view text, fs::perms perms)
{
	test::write_file(file, text);
	fs::permissions(file, perms);
}

void write_with(const fs::path& file, std::span<const unsigned char> bytes, fs::perms perms)
{
	test::write_file(file, bytes);
	fs::permissions(file, perms);
}

constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms read_write = read_only | fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write;
constexpr fs::perms locked_dir = read_only | fs::perms::owner_exec | fs::perms::group_exec |
                                 fs::perms::others_exec;
constexpr fs::perms open_dir = fs::perms::all;

// A board in `dir` that anyone may use: the settings, the user file and a
// bulletin folder "bull" with the given permissions.
void board_in(const fs::path& dir, std::string_view settings, fs::perms users, fs::perms bull)
{
	fs::permissions(dir, open_dir);
	write_with(dir / "yrt_post.cfg", settings, read_only);
	write_with(dir / "USERS.DAT", board_users(), users);
	fs::create_directory(dir / "bull");
	fs::permissions(dir / "bull", bull);
}

// ---- the table ------------------------------------------------------------

enum class UserFileAfter { unchanged, walked };
enum class BulletinAfter { absent, unchanged, screen };

struct FaultCase {
	const char* name;
	const char* program;
	void (*arrange)(const fs::path& dir);
	bool unprivileged;          // run as a user whom permissions bind
	int status;
	std::string_view output;
	UserFileAfter user_file;    // USERS.DAT, when the case has one
	const char* bulletin;       // the bulletin file to look at, if any
	BulletinAfter bulletin_after;
};

void read_only_user_file(const fs::path& dir)
{
	board_in(dir, bulletin_settings, read_only, open_dir);
}

void locked_bulletin_folder(const fs::path& dir)
{
	board_in(dir, bulletin_settings, read_write, locked_dir);
}

void read_only_all_time_bulletin(const fs::path& dir)
{
	board_in(dir, bulletin_settings, read_write, open_dir);
	write_with(dir / "bull/yrt_all.asc", old_bulletin, read_only);
}

void read_only_monthly_bulletin(const fs::path& dir)
{
	board_in(dir, bulletin_settings, read_write, open_dir);
	write_with(dir / "bull/b.asc", old_bulletin, read_only);
}

// The folder can't take a new file, but the bulletin in it may be rewritten.
void writable_bulletin_in_locked_folder(const fs::path& dir)
{
	board_in(dir, bulletin_settings, read_write, open_dir);
	write_with(dir / "bull/b.asc", old_bulletin, read_write);
	fs::permissions(dir / "bull", locked_dir);
}

// The board's folder takes no new file, but the user file in it may be
// written: the month close can't make its journal there, so it writes
// nothing.
void board_folder_takes_no_new_file(const fs::path& dir)
{
	board_in(dir, bulletin_settings, read_write, open_dir);
	fs::permissions(dir, locked_dir);
}

void settings_file_is_a_folder(const fs::path& dir)
{
	test::write_file(dir / "USERS.DAT", board_users());
	fs::create_directory(dir / "yrt_post.cfg");
}

// An empty settings file names no user file; the all-time bulletin then
// goes to the current folder, where one is already shown.
void empty_settings_file(const fs::path& dir)
{
	test::write_file(dir / "USERS.DAT", board_users());
	test::write_file(dir / "yrt_post.cfg", "");
	test::write_file(dir / "yrt_all.asc", old_bulletin);
}

// Paths are bytes: a user file and a bulletin named with control characters
// (a CR among them) and with every byte from 0x80 up are found all the same.
// The odd names are hard links, which a run as root opens as well as any
// other name (it refuses a symbolic link).
std::string control_name()
{
	std::string name;
	for (int c = 0x01; c < 0x20; ++c)
		if (c != '\n')
			name += static_cast<char>(c);
	return name;
}

std::string high_name(int from)
{
	std::string name;
	for (int c = from; c < from + 34 && c < 0x100; ++c)
		name += static_cast<char>(c);
	return name;
}

void user_file_of_control_bytes(const fs::path& dir)
{
	test::write_file(dir / "yrt_post.cfg", control_name() + "\r\n");
	test::write_file(dir / "USERS.DAT", board_users());
	fs::create_hard_link(dir / "USERS.DAT", dir / control_name());
}

void user_file_of_high_bytes(const fs::path& dir)
{
	test::write_file(dir / "yrt_post.cfg", high_name(0x80) + "\r\n");
	test::write_file(dir / "USERS.DAT", board_users());
	fs::create_hard_link(dir / "USERS.DAT", dir / high_name(0x80));
}

void bulletin_of_high_bytes(const fs::path& dir)
{
	test::write_file(dir / "yrt_post.cfg", "USERS.DAT\r\n" + high_name(0xDE) + "\r\n");
	test::write_file(dir / "USERS.DAT", board_users());
	fs::create_directory(dir / "bull");
	test::write_file(dir / "bull/b.asc", old_bulletin);
	fs::create_hard_link(dir / "bull/b.asc", dir / high_name(0xDE));
}

const FaultCase fault_cases[] = {
    {"read_only_user_file_roll", "yrtroll", read_only_user_file, true, 1, "Can't open USERS.DAT ",
     UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"read_only_user_file_back", "yrtback", read_only_user_file, true, 1, "Can't open USERS.DAT ",
     UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    // The bulletin programs only read the user file.
    {"read_only_user_file_all_time", "yrtall", read_only_user_file, true, 0, "",
     UserFileAfter::unchanged, "bull/yrt_all.asc", BulletinAfter::screen},
    {"read_only_user_file_monthly", "yrtmonth", read_only_user_file, true, 0, "",
     UserFileAfter::unchanged, "bull/b.asc", BulletinAfter::screen},
    {"locked_bulletin_folder_all_time", "yrtall", locked_bulletin_folder, true, 1,
     " Can't open bull/yrt_all.asc", UserFileAfter::unchanged, "bull/yrt_all.asc",
     BulletinAfter::absent},
    {"locked_bulletin_folder_monthly", "yrtmonth", locked_bulletin_folder, true, 1,
     " Can't open bull/b.asc", UserFileAfter::unchanged, "bull/b.asc", BulletinAfter::absent},
    {"read_only_bulletin_all_time", "yrtall", read_only_all_time_bulletin, true, 1,
     " Can't open bull/yrt_all.asc", UserFileAfter::unchanged, "bull/yrt_all.asc",
     BulletinAfter::unchanged},
    {"read_only_bulletin_monthly", "yrtmonth", read_only_monthly_bulletin, true, 1,
     " Can't open bull/b.asc", UserFileAfter::unchanged, "bull/b.asc", BulletinAfter::unchanged},
    {"writable_bulletin_in_locked_folder", "yrtmonth", writable_bulletin_in_locked_folder, true, 0,
     "", UserFileAfter::unchanged, "bull/b.asc", BulletinAfter::screen},
    {"board_folder_takes_no_new_file_roll", "yrtroll", board_folder_takes_no_new_file, true, 1,
     "Can't write USERS.DAT ", UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"board_folder_takes_no_new_file_back", "yrtback", board_folder_takes_no_new_file, true, 1,
     "Can't write USERS.DAT ", UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"settings_file_is_a_folder_roll", "yrtroll", settings_file_is_a_folder, false, 1,
     " Can't open file yrt_post.cfg\n", UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"settings_file_is_a_folder_back", "yrtback", settings_file_is_a_folder, false, 1,
     " Can't open file yrt_post.cfg\n", UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"settings_file_is_a_folder_all_time", "yrtall", settings_file_is_a_folder, false, 1,
     " Can't open file yrt_post.cfg\n", UserFileAfter::unchanged, "yrt_all.asc",
     BulletinAfter::absent},
    {"settings_file_is_a_folder_monthly", "yrtmonth", settings_file_is_a_folder, false, 1,
     " Can't open file yrt_post.cfg\n", UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"empty_settings_file_all_time", "yrtall", empty_settings_file, false, 1, "Can't open  ",
     UserFileAfter::unchanged, "yrt_all.asc", BulletinAfter::unchanged},
    {"empty_settings_file_monthly", "yrtmonth", empty_settings_file, false, 1, " Can't open ",
     UserFileAfter::unchanged, nullptr, BulletinAfter::absent},
    {"user_file_of_control_bytes", "yrtroll", user_file_of_control_bytes, false, 0, "",
     UserFileAfter::walked, nullptr, BulletinAfter::absent},
    {"user_file_of_high_bytes", "yrtback", user_file_of_high_bytes, false, 0, "",
     UserFileAfter::walked, nullptr, BulletinAfter::absent},
    {"bulletin_of_high_bytes", "yrtmonth", bulletin_of_high_bytes, false, 0, "",
     UserFileAfter::unchanged, "bull/b.asc", BulletinAfter::screen},
};

class Faults : public test::WalkedCases<FaultCase> {
protected:
	// A folder that was locked must be opened again before it can be removed.
	void TearDown() override
	{
		std::error_code ignored;
		fs::permissions(dir(), fs::perms::owner_all, fs::perm_options::add, ignored);
		for (const auto& entry : fs::recursive_directory_iterator(dir(), ignored))
			if (entry.is_directory(ignored))
				fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
		Walked::TearDown();
	}
};

TEST_P(Faults, GiveTheirMessageOrASoundResult)
{
	const FaultCase& c = test_case();
	if (test::windows_programs() && c.unprivileged)
		GTEST_SKIP() << "under Wine: permission bits would bind only a user without privileges, "
		                "who can't use this run's Wine prefix";
	if (test::windows_programs() &&
	    (c.arrange == user_file_of_control_bytes || c.arrange == user_file_of_high_bytes ||
	     c.arrange == bulletin_of_high_bytes))
		GTEST_SKIP() << "under Wine: a Windows file name holds no control characters, and Wine "
		                "reads bytes from 0x80 up in the ANSI code page, not as the bytes the test "
		                "named its file with";
	c.arrange(dir());
	test::Run r;
	if (c.unprivileged) {
		std::optional<test::Run> run = test::run_unprivileged(c.program, dir(), test_time);
		if (!run)
			GTEST_SKIP() << "no user without privileges can run the programs here";
		r = *run;
	} else {
		r = test::run_program(c.program, dir(), test_time);
	}
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.output, c.output);
	if (c.arrange == board_folder_takes_no_new_file) {
		EXPECT_NE(r.errors.find(": can't create the month close's journal "), std::string::npos) << r.errors;
	}

	Bytes users = test::read_file(path("USERS.DAT"));
	if (c.user_file == UserFileAfter::unchanged)
		EXPECT_TRUE(test::same_bytes(board_users(), users)) << "the user file changed";
	else
		EXPECT_TRUE(test::same_bytes(board_after(c.program), users)) << "the user file was not walked";

	if (!c.bulletin)
		return;
	fs::path bulletin = path(c.bulletin);
	switch (c.bulletin_after) {
	case BulletinAfter::absent:
		EXPECT_FALSE(fs::exists(bulletin)) << c.bulletin;
		break;
	case BulletinAfter::unchanged:
		EXPECT_TRUE(test::same_bytes(old_bulletin, test::read_file(bulletin))) << c.bulletin;
		break;
	case BulletinAfter::screen:
		EXPECT_EQ(test::read_file(bulletin).size(), 1202u) << c.bulletin;
		break;
	}
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::Combine(::testing::ValuesIn(fault_cases), test::both_walks()),
                         test::walked_names([](const FaultCase& c) { return c.name; }));

// ---- a user file that shrinks or is replaced during the walk ---------------

// Another process that waits until the walk has reached record `record` (its
// stored total's length position changes) and then does its deed to the
// user file: cuts it short, or renames a new file over its name. It gives
// up without a deed once the test closes the control pipe.
//
// A cut is only a test of the walk if it is done before the walk reaches
// the new end; on a busy machine the meddler may be late. So after the cut
// it looks at the last whole record left: still unwalked, the cut came in
// time.
class Meddler {
public:
	enum class Deed { cut, replace };
	enum class Outcome { in_time, late, not_done };

	Meddler(const fs::path& dir, std::size_t record, unsigned char before, Deed deed,
	        std::uint64_t cut_to)
	{
		int control[2];
		if (::pipe(control) != 0)
			return;
		pid_ = ::fork();
		if (pid_ == 0) {
			::close(control[1]);
			run(dir, record, before, deed, cut_to, control[0]);
		}
		::close(control[0]);
		control_ = control[1];
	}
	bool started() const { return pid_ > 0; }

	Outcome finish()
	{
		::close(control_);
		int status = 0;
		::waitpid(pid_, &status, 0);
		if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != late_status))
			return Outcome::not_done;
		return WEXITSTATUS(status) == 0 ? Outcome::in_time : Outcome::late;
	}

private:
	[[noreturn]] static void run(const fs::path& dir, std::size_t record, unsigned char before,
	                             Deed deed, std::uint64_t cut_to, int control)
	{
		::fcntl(control, F_SETFL, O_NONBLOCK);
		fs::path users = dir / "USERS.DAT";
		int fd = ::open(users.c_str(), O_RDONLY);
		off_t watch = static_cast<off_t>(record * record_size + stored_total_offset);
		unsigned char now = before;
		char c;
		while (fd >= 0 && now == before) {
			// The run is over. On a busy machine this process may not have
			// been given the processor at all meanwhile: if the run wrote the
			// watched byte, it was only too quick for us (late), otherwise it
			// never wrote it.
			if (::read(control, &c, 1) == 0)
				::_exit(::pread(fd, &now, 1, watch) == 1 && now != before ? late_status : 2);
			if (::pread(fd, &now, 1, watch) != 1)
				::_exit(3);
		}
		if (deed == Deed::replace)
			::_exit(::rename((dir / "USERS.NEW").c_str(), users.c_str()) == 0 ? 0 : 4);
		if (::truncate(users.c_str(), static_cast<off_t>(cut_to)) != 0)
			::_exit(4);
		off_t last_whole = static_cast<off_t>((cut_to / record_size - 1) * record_size + stored_total_offset);
		if (::pread(fd, &now, 1, last_whole) != 1)
			::_exit(3);
		::_exit(now == before ? 0 : late_status);
	}

	static constexpr int late_status = 5;
	pid_t pid_ = -1;
	int control_ = -1;
};

// A large board (sixteen blocks of the walk) whose stored totals all hold a
// real length byte (0x05 and five letters), which reads as 0; each program
// writes its own byte there. The walk is watched from the start of a block
// in the middle.
constexpr std::size_t large_board_records = 16 * records_per_block;
constexpr std::size_t watched_record = 8 * records_per_block;
constexpr unsigned char length_byte = 0x05;

Bytes large_board()
{
	std::vector<RecordFields> user_records(large_board_records);
	for (std::size_t i = 0; i < user_records.size(); ++i) {
		user_records[i].stored_total = {length_byte, 'A', 'B', 'C', 'D', 'E'};
		user_records[i].month_counter = static_cast<std::uint16_t>(i % 1000 + 1);
	}
	return test::user_file_of(user_records);
}

// Record `index` of `board` after one run of `program`.
Bytes walked_record(std::string_view program, const Bytes& board, std::size_t index)
{
	auto from = board.begin() + static_cast<std::ptrdiff_t>(index * record_size);
	Bytes r(from, from + record_size);
	std::uint16_t counter = test::month_counter_of(r);
	if (program == "yrtroll")
		test::put_fields(r, rolled_total(std::to_string(counter)), 0);
	else
		test::put_fields(r, test::emptied_total({length_byte}), counter);
	return r;
}

bool record_is(const Bytes& file, std::size_t index, const Bytes& record, std::size_t length = record_size)
{
	return std::equal(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length),
	                  file.begin() + static_cast<std::ptrdiff_t>(index * record_size));
}

class ShrinkingUserFile : public test::WalkedCases<const char*> {};

// The walk reads the records a block at a time. As soon as it has written
// the first record of a block, the file is cut in the middle of a record
// further on in that same block. The walk goes on to the new end: the file
// keeps the length it was cut to (no write of the block lands past it),
// every whole record left is walked once, and the cut record keeps the
// bytes it had. A busy machine may delay the cut too long: then the run is
// tried again.
TEST_P(ShrinkingUserFile, IsWalkedToItsNewEnd)
{
	const std::string program = test_case();
	const Bytes before = large_board();
	test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n");
	const std::size_t whole_left = watched_record + records_per_block - 8;
	const std::uint64_t cut_to = whole_left * record_size + 500;

	Meddler::Outcome outcome = Meddler::Outcome::late;
	for (int attempt = 0; attempt < 3 && outcome == Meddler::Outcome::late; ++attempt) {
		test::write_file(path("USERS.DAT"), before);
		Meddler meddler(dir(), watched_record, length_byte, Meddler::Deed::cut, cut_to);
		ASSERT_TRUE(meddler.started());
		test::Run r = test::run_program(program, dir());
		outcome = meddler.finish();
		ASSERT_NE(outcome, Meddler::Outcome::not_done) << "the file was not cut during the walk";
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output, "");
	}
	if (outcome == Meddler::Outcome::late)
		GTEST_SKIP() << "each time the walk reached the new end before the file was cut";

	const Bytes after = test::read_file(path("USERS.DAT"));
	ASSERT_EQ(after.size(), cut_to);
	for (std::size_t i = 0; i < whole_left; ++i)
		ASSERT_TRUE(record_is(after, i, walked_record(program, before, i))) << "record " << i;
	const Bytes cut_record(before.begin() + static_cast<std::ptrdiff_t>(whole_left * record_size),
	                       before.begin() + static_cast<std::ptrdiff_t>((whole_left + 1) * record_size));
	EXPECT_TRUE(record_is(after, whole_left, cut_record, 500));
}

INSTANTIATE_TEST_SUITE_P(Programs, ShrinkingUserFile,
                         ::testing::Combine(::testing::Values("yrtroll", "yrtback"), test::both_walks()),
                         test::walked_names([](const char* program) { return program; }));

class ReplacedUserFile : public test::WalkedCases<const char*> {};

// A new user file is renamed over the old one while the walk is half way.
// The walk finishes the file it opened, and the new file is left exactly as
// it came. A busy machine may delay the watcher until the walk is past the
// watched record, and then nothing is renamed: the run is tried again, and
// the test skips when the rename never came in time.
TEST_P(ReplacedUserFile, LeavesTheNewFileAlone)
{
	const std::string program = test_case();
	const Bytes before = large_board();
	const Bytes replacement = board_users();
	test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n");

	Meddler::Outcome outcome = Meddler::Outcome::late;
	for (int attempt = 0; attempt < 3 && outcome == Meddler::Outcome::late; ++attempt) {
		for (const char* name : {"USERS.DAT", "USERS.NEW", "OPENED.DAT"})
			fs::remove(path(name));
		test::write_file(path("USERS.DAT"), before);
		test::write_file(path("USERS.NEW"), replacement);
		fs::create_hard_link(path("USERS.DAT"), path("OPENED.DAT"));
		Meddler meddler(dir(), watched_record, length_byte, Meddler::Deed::replace, 0);
		ASSERT_TRUE(meddler.started());
		test::Run r = test::run_program(program, dir());
		outcome = meddler.finish();
		ASSERT_NE(outcome, Meddler::Outcome::not_done) << "the watched record was never written";
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.output, "");
	}
	if (outcome == Meddler::Outcome::late)
		GTEST_SKIP() << "each time the walk was past the watched record before the file was replaced";

	EXPECT_TRUE(test::same_bytes(replacement, test::read_file(path("USERS.DAT"))));
	const Bytes opened = test::read_file(path("OPENED.DAT"));
	ASSERT_EQ(opened.size(), before.size());
	for (std::size_t i = 0; i < large_board_records; ++i)
		ASSERT_TRUE(record_is(opened, i, walked_record(program, before, i))) << "record " << i;
}

INSTANTIATE_TEST_SUITE_P(Programs, ReplacedUserFile,
                         ::testing::Combine(::testing::Values("yrtroll", "yrtback"), test::both_walks()),
                         test::walked_names([](const char* program) { return program; }));

// The bulletin programs read a user file that another process keeps cutting
// to half its length and filling up again: whatever they read, they make a
// whole screen and exit 0, and the user file is the same afterwards.
class ChurnedUserFile : public test::ScratchDir, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChurnedUserFile, StillGivesAWholeScreen)
{
	const char* program = GetParam();
	std::vector<RecordFields> user_records(4000);
	for (std::size_t i = 0; i < user_records.size(); ++i) {
		user_records[i].name = "User " + std::to_string(i);
		user_records[i].stored_total = rolled_total(std::to_string(i % 700));
		user_records[i].month_counter = static_cast<std::uint16_t>(i % 300);
	}
	const Bytes users = test::user_file_of(user_records);
	test::write_file(path("yrt_post.cfg"), bulletin_settings);
	test::write_file(path("USERS.DAT"), users);
	fs::create_directory(path("bull"));
	test::write_file(path("bull/yrt_all.asc"), old_bulletin);
	test::write_file(path("bull/b.asc"), old_bulletin);

	int control[2];
	ASSERT_EQ(::pipe(control), 0);
	pid_t churner = ::fork();
	if (churner == 0) {
		::close(control[1]);
		::fcntl(control[0], F_SETFL, O_NONBLOCK);
		int fd = ::open(path("USERS.DAT").c_str(), O_RDWR);
		const std::size_t half = users.size() / 2;
		char c;
		while (fd >= 0 && ::read(control[0], &c, 1) != 0) {
			if (::ftruncate(fd, static_cast<off_t>(half)) != 0 ||
			    ::pwrite(fd, users.data() + half, users.size() - half, static_cast<off_t>(half)) !=
			        static_cast<ssize_t>(users.size() - half))
				::_exit(1);
		}
		::_exit(fd >= 0 ? 0 : 1);
	}
	::close(control[0]);
	test::Run r = test::run_program(program, dir(), test_time);
	::close(control[1]);
	int status = 0;
	::waitpid(churner, &status, 0);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the churner failed";

	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	const char* bulletin = std::string_view(program) == "yrtall" ? "bull/yrt_all.asc" : "bull/b.asc";
	Bytes screen = test::read_file(path(bulletin));
	ASSERT_EQ(screen.size(), 1202u);
	EXPECT_EQ(screen[0], '\r');
	EXPECT_EQ(screen[1201], '\n');
	EXPECT_TRUE(test::same_bytes(users, test::read_file(path("USERS.DAT"))));
}

INSTANTIATE_TEST_SUITE_P(Programs, ChurnedUserFile, ::testing::Values("yrtall", "yrtmonth"),
                         [](const auto& info) { return std::string(info.param); });

// ---- names and texts of every byte value -----------------------------------

// Users whose names hold every byte from 0x01 to 0xFF (a NUL ends a name),
// one whose name runs to the end of its record, stored totals and counters
// of odd bytes, and settings texts of every byte but LF (which ends a line).
class EveryByte : public test::ScratchDir {
protected:
	static std::string slice(int from, int to)
	{
		std::string s;
		for (int c = from; c < to; ++c)
			if (c != '\n')
				s += static_cast<char>(c);
		return s;
	}

	void SetUp() override
	{
		test::ScratchDir::SetUp();
		std::vector<RecordFields> user_records;
		for (int from = 0x01; from < 0x100; from += 51)
			user_records.push_back({.name = slice(from, from + 51),
			                 .stored_total = rolled_total(std::to_string(900 + from)),
			                 .month_counter = static_cast<std::uint16_t>(900 + from)});
		users_ = test::user_file_of(user_records);
		// A name with no NUL before the end of its record (it takes in the
		// stored total and the counter), a length position of 0xFF, a
		// status byte of every bit but the excluded flag, and the highest
		// month counter, which puts this user first on the monthly screen.
		UserRecord unended =
		    test::make_record({.stored_total = rolled_total("7"), .month_counter = 0xFFFF});
		for (std::size_t i = name_offset; i < record_size; ++i)
			if (i < stored_total_offset || i >= stored_total_offset + stored_total_size)
				unended.bytes[i] = static_cast<unsigned char>(0x80 + i % 0x80);
		test::put_fields(unended.bytes, {0xFF}, 0xFFFF);
		unended.bytes[status_offset] = 0xF7;
		unended_name_ = Bytes(unended.bytes.begin() + name_offset, unended.bytes.end());
		users_.insert(users_.end(), unended.bytes.begin(), unended.bytes.end());

		header_ = slice(0x00, 0x26);   // monthly header, 38 bytes after LF is left out
		all_time_header_ = slice(0xC0, 0x100);
		const std::string lines[] = {"USERS.DAT", "yrt_month.asc", header_, slice(0x40, 0x54),
		                             slice(0x80, 0xAC), all_time_header_, "12,31,2026" + slice(0xE0, 0x100),
		                             slice(0x54, 0x80)};
		std::string settings;
		for (const std::string& line : lines)
			settings += line + "\r\n";
		test::write_file(path("yrt_post.cfg"), settings);
		test::write_file(path("USERS.DAT"), users_);
	}

	Bytes users_;
	Bytes unended_name_;
	std::string header_;
	std::string all_time_header_;
};

// Both bulletins come out whole, and the bytes of the first place's name and
// of the header stand on the screen as they were given. The first place's
// count (1105 and 65535) ends past the field, so the first 29 bytes of the
// name stand before it.
TEST_F(EveryByte, BulletinsShowTheBytesAsGiven)
{
	const std::string top_all_time = slice(205, 256);
	struct Case {
		const char* program;
		const char* bulletin;
		Bytes header;
		Bytes top_name;
	};
	for (const Case& c : {Case{"yrtall", "yrt_all.asc", bytes_of(all_time_header_), bytes_of(top_all_time)},
	                      Case{"yrtmonth", "yrt_month.asc", bytes_of(header_), unended_name_}}) {
		test::Run r = test::run_program(c.program, dir(), test_time);
		EXPECT_EQ(r.status, 0) << c.program;
		EXPECT_EQ(r.output, "") << c.program;
		Bytes screen = test::read_file(path(c.bulletin));
		ASSERT_EQ(screen.size(), 1202u) << c.program;
		EXPECT_TRUE(std::equal(c.top_name.begin(), c.top_name.begin() + 29, screen.begin() + 248))
		    << c.program;
		EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), screen.begin() + 95)) << c.program;
		EXPECT_TRUE(test::same_bytes(users_, test::read_file(path("USERS.DAT")))) << c.program;
	}
}

// The maintenance programs change only their two fields, whatever the other
// bytes of the records hold.
class EveryByteMonthClose : public test::Walked<test::Walk, EveryByte> {};

TEST_P(EveryByteMonthClose, ChangesOnlyItsFields)
{
	for (const char* program : {"yrtroll", "yrtback"}) {
		test::write_file(path("USERS.DAT"), users_);
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 0) << program;
		EXPECT_EQ(r.output, "") << program;
		Bytes after = test::read_file(path("USERS.DAT"));
		ASSERT_EQ(after.size(), users_.size()) << program;
		for (std::size_t i = 0; i < after.size(); ++i) {
			std::size_t at = i % record_size;
			bool field = (at >= stored_total_offset && at < stored_total_offset + stored_total_size) ||
			             at == month_counter_offset || at == month_counter_offset + 1;
			if (!field) {
				ASSERT_EQ(after[i], users_[i]) << program << " offset " << i;
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Walks, EveryByteMonthClose, test::both_walks(), test::walked_name);

} // namespace
} // namespace yrt
