// SPDX-License-Identifier: MIT
// yrtroll and yrtback, run whole on real files.

#include "locks.h"
#include "messages.h"
#include "support.h"
#include "user_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace yrt {
namespace {

using test::Bytes;
using test::bytes_of;
using test::emptied_total;
using test::put_fields;
using test::RecordFields;
using test::rolled_total;

class MaintenanceBoard : public test::ScratchDir {
protected:
	void board(std::span<const unsigned char> users, std::string_view settings = "USERS.DAT\r\n")
	{
		test::write_file(path("yrt_post.cfg"), settings);
		test::write_file(path("USERS.DAT"), users);
	}
	test::Run run(std::string_view program) { return test::run_program(program, dir()); }
	Bytes users() const { return test::read_file(path("USERS.DAT")); }
};

// Each test runs once for each walk.
class MaintenanceProgram : public test::Walked<test::Walk, MaintenanceBoard> {};

TEST_P(MaintenanceProgram, RollOverAddsEachCounterIntoTheTotal)
{
	const RecordFields user_records[] = {
	    {.name = "ALICE", .stored_total = rolled_total("1234"), .month_counter = 56},
	    {.name = "BOB", .stored_total = {}, .month_counter = 7},
	    {.name = "CAROL", .stored_total = bytes_of(std::string_view("\0" "1290\xB0", 6)),
	     .month_counter = 1300},
	    {.name = "DAVE", .stored_total = rolled_total("42"), .month_counter = 0},
	    {.name = "EXCLUDED", .stored_total = rolled_total("5"), .month_counter = 5, .status = 0x08},
	    // The sum stays at its cap, so only the counter changes.
	    {.name = "ERIN", .stored_total = rolled_total("65535"), .month_counter = 5},
	};
	Bytes before = test::user_file_of(user_records);
	board(before);

	test::Run r = run("yrtroll");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	Bytes expected = before;
	put_fields(expected, 0, rolled_total("1290"), 0);
	put_fields(expected, 1, rolled_total("7"), 0);
	put_fields(expected, 2, rolled_total("1300"), 0);
	put_fields(expected, 3, rolled_total("42"), 0);
	put_fields(expected, 4, rolled_total("10"), 0);
	put_fields(expected, 5, rolled_total("65535"), 0);
	EXPECT_TRUE(test::same_bytes(expected, users()));
}

TEST_P(MaintenanceProgram, RollBackMovesEachTotalIntoTheCounter)
{
	const RecordFields user_records[] = {
	    {.name = "ALICE", .stored_total = rolled_total("1290"), .month_counter = 0},
	    {.name = "BOB", .stored_total = rolled_total("1290"), .month_counter = 10},
	    {.name = "CAROL", .stored_total = {}, .month_counter = 33},
	    {.name = "EXCLUDED", .stored_total = rolled_total("60000"), .month_counter = 10000,
	     .status = 0xFF},
	    // A total of 0 leaves the counter as it is; only the length position changes.
	    {.name = "DAVE", .stored_total = rolled_total("0"), .month_counter = 7},
	};
	Bytes before = test::user_file_of(user_records);
	board(before);

	test::Run r = run("yrtback");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");

	Bytes expected = before;
	put_fields(expected, 1, {0}, 1300);
	put_fields(expected, 0, {0}, 1290);
	put_fields(expected, 2, {0}, 33);
	put_fields(expected, 3, {0}, 65535);
	put_fields(expected, 4, {0}, 7);
	EXPECT_TRUE(test::same_bytes(expected, users()));
}

// A seeded board of random users: each stored total in one of the states it
// can be in (rolled over with any total up to 65535, emptied with the digits
// of an old total behind, never written, or holding a real length byte), any
// month counter and any status byte. `totals` keeps each stored total's value.
struct RandomBoard {
	std::vector<RecordFields> user_records;
	std::vector<std::uint16_t> totals;
};

RandomBoard random_board(std::uint32_t seed)
{
	std::mt19937 random(seed);
	RandomBoard b;
	for (std::size_t i = 0; i < 300; ++i) {
		RecordFields s{.month_counter = static_cast<std::uint16_t>(random()),
		             .status = static_cast<unsigned char>(random())};
		std::uint16_t total = static_cast<std::uint16_t>(random());
		switch (random() % 4) {
		case 0: s.stored_total = rolled_total(std::to_string(total)); break;
		case 1:
			s.stored_total = emptied_total(rolled_total(std::to_string(total)));
			total = 0;
			break;
		case 2: total = 0; break;
		default: s.stored_total = bytes_of("\x05" "ALICE"); total = 0; break;
		}
		b.user_records.push_back(s);
		b.totals.push_back(total);
	}
	return b;
}

class RandomBoards : public test::WalkedCases<std::uint32_t, MaintenanceBoard> {};

// A roll-over and then a roll-back leave every user's total plus counter
// (kept at 65535) in the month counter, the rolled-over digits behind an
// emptied length position, and nothing else changed: a user whose stored
// total was empty gets back the counter it started from.
TEST_P(RandomBoards, RollOverThenBackGivesEachUserTotalPlusCounter)
{
	const RandomBoard b = random_board(test_case());
	Bytes before = test::user_file_of(b.user_records);
	board(before);

	ASSERT_EQ(run("yrtroll").status, 0);
	ASSERT_EQ(run("yrtback").status, 0);
	Bytes expected = before;
	for (std::size_t i = 0; i < b.user_records.size(); ++i) {
		std::uint32_t sum = std::min<std::uint32_t>(b.totals[i] + b.user_records[i].month_counter, 65535);
		put_fields(expected, i, emptied_total(rolled_total(std::to_string(sum))),
		           static_cast<std::uint16_t>(sum));
	}
	EXPECT_TRUE(test::same_bytes(expected, users()));
}

// A write that would change nothing is left out, so a second run over a file
// it has already rolled writes nothing at all: it succeeds even where every
// write to the user file fails, and the file stays as the first run left it.
TEST_P(RandomBoards, SecondRunWritesNothing)
{
	for (std::string_view program : {"yrtroll", "yrtback"}) {
		board(test::user_file_of(random_board(test_case()).user_records));
		ASSERT_EQ(run(program).status, 0) << program;
		Bytes once = users();
		test::Run r = test::run_with_fault(program, dir(), "write,1,fail,USERS.DAT");
		EXPECT_EQ(r.status, 0) << program;
		EXPECT_EQ(r.output, "") << program;
		EXPECT_TRUE(test::same_bytes(once, users())) << program;
	}
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBoards,
                         ::testing::Combine(::testing::Values(1997u, 2026u, 65535u), test::both_walks()),
                         test::walked_names([](std::uint32_t seed) { return std::to_string(seed); }));

struct FileShapeCase {
	const char* name;
	std::size_t whole_records;
	std::size_t tail_bytes;
};

class UserFileShapes : public test::WalkedCases<FileShapeCase, MaintenanceBoard> {};

// Only whole records are walked; a partial record at the end and the file's
// length stay as they were.
TEST_P(UserFileShapes, OnlyWholeRecordsChange)
{
	const FileShapeCase& c = test_case();
	std::vector<RecordFields> user_records(c.whole_records, RecordFields{.month_counter = 3});
	Bytes before = test::user_file_of(user_records);
	UserRecord tail = test::make_record({.month_counter = 9});
	before.insert(before.end(), tail.bytes.begin(), tail.bytes.begin() + static_cast<std::ptrdiff_t>(c.tail_bytes));

	for (std::string_view program : {"yrtroll", "yrtback"}) {
		board(before);
		test::Run r = run(program);
		EXPECT_EQ(r.status, 0) << program;
		EXPECT_EQ(r.output, "") << program;
		Bytes expected = before;
		for (std::size_t i = 0; i < c.whole_records; ++i) {
			if (program == "yrtroll")
				put_fields(expected, i, rolled_total("3"), 0);
			else
				put_fields(expected, i, {0}, 3);
		}
		EXPECT_TRUE(test::same_bytes(expected, users())) << program;
	}
}

INSTANTIATE_TEST_SUITE_P(
    Files, UserFileShapes,
    ::testing::Combine(
        ::testing::Values(FileShapeCase{"empty", 0, 0}, FileShapeCase{"shorter_than_a_record", 0, 1015},
                          FileShapeCase{"exact_multiple", 3, 0},
                          FileShapeCase{"three_and_a_hundred_bytes", 3, 100},
                          FileShapeCase{"past_two_blocks_of_records", 2 * records_per_block + 2, 500},
                          FileShapeCase{"tail_holding_the_fields", 2, 450}),
        test::both_walks()),
    test::walked_names([](const FileShapeCase& c) { return c.name; }));

struct FailureCase {
	const char* name;
	const char* settings;       // nullptr: no settings file
	std::string_view message;
	std::string_view reason;    // on standard error, after the program's name
};

class MaintenanceFailures : public test::WalkedCases<FailureCase, MaintenanceBoard> {};

TEST_P(MaintenanceFailures, PrintTheMessageAndExitOne)
{
	const FailureCase& c = test_case();
	if (c.settings)
		test::write_file(path("yrt_post.cfg"), c.settings);
	for (std::string_view program : {"yrtroll", "yrtback"}) {
		test::Run r = run(program);
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_EQ(r.output, c.message) << program;
		// Windows refuses a folder opened as a file as a lack of permission.
		std::string reason(c.reason);
		if (test::windows_programs() && reason.ends_with(": Is a directory"))
			reason.replace(reason.size() - 14, 14, "Permission denied");
		EXPECT_EQ(r.errors, std::string(program) + ": " + reason + "\n") << program;
	}
	EXPECT_FALSE(std::filesystem::exists(path("MISSING.DAT")));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MaintenanceFailures,
    ::testing::Combine(
        ::testing::Values(
            FailureCase{"no_settings_file", nullptr, " Can't open file yrt_post.cfg\n",
                        "yrt_post.cfg: No such file or directory"},
            FailureCase{"no_user_file", "MISSING.DAT\r\n", "Can't open MISSING.DAT ",
                        "MISSING.DAT: No such file or directory"},
            FailureCase{"empty_settings_file", "", "Can't open  ", ": No such file or directory"},
            FailureCase{"user_file_is_a_directory", ".\r\n", "Can't open . ", ".: Is a directory"},
            FailureCase{"path_cut_at_34", "MISSING.DAT_and_some_more_characters_here\r\n",
                        "Can't open MISSING.DAT_and_some_more_characte ",
                        "MISSING.DAT_and_some_more_characte: No such file or directory"}),
        test::both_walks()),
    test::walked_names([](const FailureCase& c) { return c.name; }));

TEST_P(MaintenanceProgram, SettingsFileThatIsADirectory)
{
	std::filesystem::create_directory(path("yrt_post.cfg"));
	test::Run r = run("yrtroll");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, " Can't open file yrt_post.cfg\n");
}

TEST_P(MaintenanceProgram, SettingsWithLfOnlyAndOnlyLineOne)
{
	Bytes before = test::user_file_of(std::vector<RecordFields>{{.month_counter = 4}});
	board(before, "USERS.DAT\n");
	EXPECT_EQ(run("yrtroll").status, 0);
	Bytes expected = before;
	put_fields(expected, 0, rolled_total("4"), 0);
	EXPECT_TRUE(test::same_bytes(expected, users()));
}

// A settings file cut after the CR of its only CR LF: the CR is no part of
// the user file's name.
TEST_P(MaintenanceProgram, SettingsWhoseLastByteIsALoneCr)
{
	Bytes before = test::user_file_of(std::vector<RecordFields>{{.month_counter = 4}});
	board(before, "USERS.DAT\r");
	test::Run r = run("yrtroll");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	Bytes expected = before;
	put_fields(expected, 0, rolled_total("4"), 0);
	EXPECT_TRUE(test::same_bytes(expected, users()));
}

INSTANTIATE_TEST_SUITE_P(Walks, MaintenanceProgram, test::both_walks(), test::walked_name);

// ---- The user file's lock ------------------------------------------------------------

constexpr const char* windows_lock_skip = "the lock of a program under Wine is not the lock of this test program";

// A small board and what one roll-over makes of it.
class LockedBoard : public MaintenanceBoard {
protected:
	void SetUp() override
	{
		MaintenanceBoard::SetUp();
		const RecordFields user_records[] = {
		    {.name = "ALICE", .stored_total = rolled_total("10"), .month_counter = 5},
		    {.name = "BOB", .stored_total = rolled_total("7"), .month_counter = 3},
		};
		original = test::user_file_of(user_records);
		closed = original;
		put_fields(closed, 0, rolled_total("15"), 0);
		put_fields(closed, 1, rolled_total("10"), 0);
		board(original);
	}
	std::string user_file() const { return path("USERS.DAT").string(); }
	Bytes original;
	Bytes closed;
};

// Two closes started while a bulletin run reads the user file: the first
// waits for the bulletin and then closes the month; the second is refused at
// once, while the first still waits, and the month is closed once.
TEST_F(LockedBoard, ASecondCloseBehindABulletinIsRefusedAtOnce)
{
	if (test::windows_programs())
		GTEST_SKIP() << windows_lock_skip;
	FileHandle bulletin = open_shared_read(user_file().c_str());
	ASSERT_EQ(lock_file(bulletin, LockKind::shared, 0), LockTry::taken);
	test::Run first;
	std::thread waiting([this, &first] { first = run("yrtroll"); });
	FileHandle look = open_shared_read(user_file().c_str());
	bool waits = false;
	for (int tries = 0; tries < 200 && !(waits = month_close_holds(look)); ++tries)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	std::vector<std::pair<std::string, test::Run>> seconds;
	if (waits) {
		for (const char* program : {"yrtroll", "yrtback"})
			seconds.emplace_back(program, run(program));
	}
	bulletin = FileHandle();   // the bulletin run ends
	waiting.join();
	ASSERT_TRUE(waits) << "the first close never held the close's lock";
	for (const auto& [program, second] : seconds) {
		EXPECT_EQ(second.status, 1) << program;
		EXPECT_EQ(second.output, "Can't lock USERS.DAT ") << program;
		EXPECT_EQ(second.errors, program + ": " + std::string(lock_held) + "USERS.DAT\n");
	}
	EXPECT_EQ(first.status, 0) << first.output << first.errors;
	EXPECT_TRUE(test::same_bytes(closed, users()));
}

// What holds the user file, or what the system says of its lock, as the
// refusal tells it on standard error; nothing changes.
enum class Holder { none, exclusive_lock, close_lock };
struct LockReasonCase {
	const char* name;
	const char* program;
	Holder holder;          // a lock this test program holds, as another process
	const char* fault;      // a lock call the fault-injection seam fails, or none
	const char* output;
	const char* reason;     // standard error after "PROGRAM: "
};

const LockReasonCase lock_reason_cases[] = {
    {"readers_exclusive_lock_roll_over", "yrtroll", Holder::exclusive_lock, nullptr, "Can't lock USERS.DAT ",
     "a process holds a lock on the user file (no yrtroll or yrtback); try again when it lets go: USERS.DAT\n"},
    {"readers_exclusive_lock_roll_back", "yrtback", Holder::exclusive_lock, nullptr, "Can't lock USERS.DAT ",
     "a process holds a lock on the user file (no yrtroll or yrtback); try again when it lets go: USERS.DAT\n"},
    {"another_close_roll_over", "yrtroll", Holder::close_lock, nullptr, "Can't lock USERS.DAT ",
     "another yrtroll or yrtback is working on the user file USERS.DAT\n"},
    {"close_lock_error", "yrtroll", Holder::none, "lock,1,fail", "Can't lock USERS.DAT ",
     "USERS.DAT: Input/output error\n"},
    {"user_file_lock_error", "yrtback", Holder::none, "lock,2,fail", "Can't lock USERS.DAT ",
     "USERS.DAT: Input/output error\n"},
    {"bulletin_lock_error", "yrtall", Holder::none, "lock,1,fail", " Can't read USERS.DAT",
     "USERS.DAT: Input/output error\n"},
};

class LockReasons : public LockedBoard, public ::testing::WithParamInterface<LockReasonCase> {};

TEST_P(LockReasons, NameWhatHoldsTheFile)
{
	const LockReasonCase& c = GetParam();
	if (c.fault) {
		YRT_NEEDS_FAULT_SEAM();
	} else if (test::windows_programs()) {
		GTEST_SKIP() << windows_lock_skip;
	}
	test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\nyrt_month.asc\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
	FileHandle held = open_update(user_file().c_str());
	if (c.holder == Holder::exclusive_lock) {
		ASSERT_EQ(lock_file(held, LockKind::exclusive, 0), LockTry::taken);
	} else if (c.holder == Holder::close_lock) {
		ASSERT_EQ(lock_month_close(held), LockTry::taken);
	}
	test::Run r = c.fault ? test::run_with_fault(c.program, dir(), c.fault) : run(c.program);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, c.output);
	EXPECT_EQ(r.errors, std::string(c.program) + ": " + c.reason);
	EXPECT_TRUE(test::same_bytes(original, users()));
}

INSTANTIATE_TEST_SUITE_P(Holders, LockReasons, ::testing::ValuesIn(lock_reason_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt
