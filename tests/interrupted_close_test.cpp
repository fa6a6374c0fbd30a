// SPDX-License-Identifier: MIT
// A month close stopped at any of its writes (the write fails, or the process
// ends there) and then run again leaves the user file as one uninterrupted
// run does, also when the board counted posts in between; the journal that
// made that possible is gone afterwards. And the journal of another file, a
// yrtback after a dead yrtroll, and the journal's own format.

#include "close_journal.h"
#include "fault_seam.h"
#include "support.h"
#include "user_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RecordFields;
using test::rolled_total;

// A few blocks, the last one short. Most records give the step nothing to
// write, so that the walk has few writes and every one of them is tried.
constexpr std::size_t board_records = 2 * records_per_block + 40;

bool active(std::size_t i)
{
	return i % 61 == 3;
}

// Counters and totals of 2 or more: the one post the board adds below is
// fewer than the step changes a counter by (the limit of finishing by
// difference, see close_journal.h).
std::vector<RecordFields> roll_over_board()
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < board_records; ++i) {
		std::string name = "USER " + std::to_string(i);
		if (i == 130)   // the sum stays at the cap: only the counter is written
			users.push_back({.name = name, .stored_total = rolled_total("65535"), .month_counter = 9});
		else if (active(i))
			users.push_back({.name = name, .stored_total = rolled_total(std::to_string(100 + i)),
			                 .month_counter = static_cast<std::uint16_t>(5 + i % 11)});
		else
			users.push_back({.name = name, .stored_total = rolled_total("7"), .month_counter = 0});
	}
	return users;
}

std::vector<RecordFields> roll_back_board()
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < board_records; ++i) {
		std::string name = "USER " + std::to_string(i);
		if (active(i))
			users.push_back({.name = name, .stored_total = rolled_total(std::to_string(100 + i)),
			                 .month_counter = static_cast<std::uint16_t>(i % 4)});
		else
			users.push_back({.name = name, .stored_total = test::emptied_total(rolled_total("7")),
			                 .month_counter = static_cast<std::uint16_t>(i % 3)});
	}
	return users;
}

// The records the board counts one post for: every active one, and some
// others.
bool posts_for(std::size_t i)
{
	return active(i) || i % 50 == 0;
}

void add_posts(Bytes& file)
{
	for (std::size_t i = 0; i < board_records; ++i) {
		if (!posts_for(i))
			continue;
		std::span<unsigned char> record = std::span(file).subspan(i * record_size, record_size);
		// No byte of the stored total is given: only the counter changes.
		test::put_fields(record, {}, static_cast<std::uint16_t>(test::month_counter_of(record) + 1));
	}
}

class CloseBoard : public test::ScratchDir {
protected:
	void board(std::span<const unsigned char> users)
	{
		test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n");
		test::write_file(path("USERS.DAT"), users);
	}
	Bytes users() const { return test::read_file(path("USERS.DAT")); }
	fs::path journal() const { return path("USERS.DAT" + std::string(journal_suffix)); }

	// The user file after one clean run of `program` over `before`.
	Bytes clean_run(std::string_view program, std::span<const unsigned char> before)
	{
		board(before);
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 0) << r.output;
		return users();
	}

	// Where the block the journal names ends, or 0 without a journal: the
	// records before it were read by the stopped run, the others not yet.
	std::size_t journaled_end() const
	{
		if (!fs::exists(journal()))
			return 0;
		Bytes bytes = test::read_file(journal());
		if (bytes.empty())
			return 0;
		JournalBlock block;
		EXPECT_TRUE(decode_journal(bytes, block));
		return static_cast<std::size_t>(block.offset) + block.records * record_size;
	}
};

struct StopCase {
	const char* name;
	const char* program;
	std::vector<RecordFields> (*make_board)();
	const char* action;        // of the fault-injection seam: fail or end
	bool posts;                // the board counts posts before the rerun
};

const StopCase stop_cases[] = {
    {"roll_over_write_fails", "yrtroll", roll_over_board, "fail", false},
    {"roll_over_process_ends", "yrtroll", roll_over_board, "end", false},
    {"roll_over_write_fails_posts_between", "yrtroll", roll_over_board, "fail", true},
    {"roll_over_process_ends_posts_between", "yrtroll", roll_over_board, "end", true},
    {"roll_back_write_fails", "yrtback", roll_back_board, "fail", false},
    {"roll_back_process_ends", "yrtback", roll_back_board, "end", false},
    {"roll_back_write_fails_posts_between", "yrtback", roll_back_board, "fail", true},
    {"roll_back_process_ends_posts_between", "yrtback", roll_back_board, "end", true},
};

// Each test of a close runs once for each walk.
class Close : public test::Walked<test::Walk, CloseBoard> {};
class StoppedClose : public test::WalkedCases<StopCase, CloseBoard> {};

TEST_P(StoppedClose, RunAgainEqualsOneUninterruptedRun)
{
	const StopCase& c = test_case();
	std::vector<RecordFields> records = c.make_board();
	Bytes original = test::user_file_of(records);
	Bytes with_posts = original;
	add_posts(with_posts);
	// The records the stopped run read keep the posts in their counters, as
	// after a close; the records it never read are closed with them.
	Bytes closed = clean_run(c.program, original);
	Bytes closed_then_posts = closed;
	add_posts(closed_then_posts);
	Bytes posts_then_closed = clean_run(c.program, with_posts);

	bool reached_the_end = false;
	for (int n = 1; n <= 100 && !reached_the_end; ++n) {
		SCOPED_TRACE("stopped at write " + std::to_string(n));
		board(original);
		std::string plan = "write," + std::to_string(n) + "," + c.action;
		test::Run stopped = test::run_with_fault(c.program, dir(), plan);
		Bytes expected = closed;
		if (stopped.status == 0) {
			// Fewer writes than n: the run was never stopped.
			reached_the_end = true;
		} else {
			if (std::string_view(c.action) == "fail") {
				EXPECT_EQ(stopped.status, 1);
				EXPECT_EQ(stopped.output, "Can't write USERS.DAT ") << stopped.errors;
			} else {
				EXPECT_EQ(stopped.status, fault_end_status);
			}
			if (c.posts) {
				std::size_t read = journaled_end();
				Bytes now = users();
				add_posts(now);
				test::write_file(path("USERS.DAT"), now);
				expected = closed_then_posts;
				std::copy(posts_then_closed.begin() + static_cast<std::ptrdiff_t>(read),
				          posts_then_closed.end(), expected.begin() + static_cast<std::ptrdiff_t>(read));
			}
			test::Run again = test::run_program(c.program, dir());
			EXPECT_EQ(again.status, 0) << again.errors;
			EXPECT_EQ(again.output, "") << again.errors;
		}
		EXPECT_TRUE(test::same_bytes(expected, users()));
		EXPECT_FALSE(fs::exists(journal()));
	}
	EXPECT_TRUE(reached_the_end);
}

INSTANTIATE_TEST_SUITE_P(, StoppedClose, ::testing::Combine(::testing::ValuesIn(stop_cases), test::both_walks()),
                         test::walked_names([](const StopCase& c) { return c.name; }));

TEST_P(Close, YrtbackFinishesAStoppedRollOverFirst)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	Bytes rolled = clean_run("yrtroll", original);
	Bytes expected = clean_run("yrtback", rolled);
	for (int n : {2, 5, 12}) {
		SCOPED_TRACE("yrtroll stopped at write " + std::to_string(n));
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(n) + ",end").status,
		          fault_end_status);
		ASSERT_TRUE(fs::exists(journal()));
		test::Run r = test::run_program("yrtback", dir());
		EXPECT_EQ(r.status, 0);
		EXPECT_TRUE(test::same_bytes(expected, users()));
		EXPECT_FALSE(fs::exists(journal()));
	}
}

// Success means the user file is on the disk: a failed sync is a failed run,
// and the journal stays until the sync has been done.
TEST_P(Close, TheUserFileIsSyncedBeforeSuccess)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		Bytes expected = clean_run(program, original);
		board(original);
		test::Run r = test::run_with_fault(program, dir(), "sync,1,fail,USERS.DAT");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, "Can't write USERS.DAT ");
		EXPECT_TRUE(fs::exists(journal()));
		EXPECT_EQ(test::run_program(program, dir()).status, 0);
		EXPECT_TRUE(test::same_bytes(expected, users()));
		EXPECT_FALSE(fs::exists(journal()));
	}
}

TEST_P(Close, YrtcheckReportsAStoppedClose)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	for (auto [program, warning] :
	     {std::pair{"yrtroll", "a month close was interrupted; run yrtroll again"},
	      std::pair{"yrtback", "undoing a month close was interrupted; run yrtback again"}}) {
		board(original);
		test::Run clean = test::run_program("yrtcheck", dir());
		EXPECT_EQ(clean.output.find("interrupted"), std::string::npos) << clean.output;
		ASSERT_EQ(test::run_with_fault(program, dir(), "write,3,end").status, fault_end_status);
		test::Run r = test::run_program("yrtcheck", dir());
		EXPECT_NE(r.output.find("\n  warning: " + std::string(warning) + "\n"), std::string::npos)
		    << r.output;
		fs::remove(journal());
	}
}

TEST_P(Close, AJournalOfAnotherFileIsRefused)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	board(original);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write,3,end").status, fault_end_status);
	// A backup put back in the user file's place: another file, same name.
	Bytes half_closed = users();
	Bytes journal_bytes = test::read_file(journal());
	test::write_file(path("USERS.BAK"), original);
	fs::rename(path("USERS.BAK"), path("USERS.DAT"));
	for (const char* program : {"yrtroll", "yrtback"}) {
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, "Can't open USERS.DAT ");
		EXPECT_TRUE(test::same_bytes(original, users()));
		EXPECT_TRUE(test::same_bytes(journal_bytes, test::read_file(journal())));
	}
	EXPECT_FALSE(test::same_bytes(half_closed, original));
	test::Run check = test::run_program("yrtcheck", dir());
	EXPECT_NE(check.output.find("was left by a month close of another user file"), std::string::npos)
	    << check.output;
	EXPECT_NE(check.output.find("yrtroll stops with"), std::string::npos) << check.output;
}

TEST_P(Close, ADamagedJournalIsRefused)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	board(original);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write,3,end").status, fault_end_status);
	Bytes half_closed = users();
	Bytes damaged = test::read_file(journal());
	damaged[journal_header_size + 3] ^= 0x01;
	test::write_file(journal(), damaged);
	test::Run r = test::run_program("yrtroll", dir());
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "Can't open USERS.DAT ");
	EXPECT_TRUE(test::same_bytes(half_closed, users()));
}

INSTANTIATE_TEST_SUITE_P(Walks, Close, test::both_walks(), test::walked_name);

// ---- Runs at the same time ---------------------------------------------------------

// A month close caught in the middle: yrtroll waits before its first field
// write, holding the lock with its journal written, while the test runs
// other programs against the same user file.
class CaughtClose : public test::Walked<test::Walk, CloseBoard> {
protected:
	void SetUp() override
	{
		Walked::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		std::vector<RecordFields> records = roll_over_board();
		original = test::user_file_of(records);
		closed = clean_run("yrtroll", original);
		board(original);
		test::write_file(path("yrt_post.cfg"),
		                 "USERS.DAT\r\nyrt_month.asc\r\n\r\n\r\n\r\n\r\n01,01,2027\r\n\r\n");
		running = std::thread([this] { first = test::run_with_fault("yrtroll", dir(), "write,2,wait"); });
		for (int tries = 0; tries < 200 && !fs::exists(journal()); ++tries)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		ASSERT_TRUE(fs::exists(journal()));
	}
	// The caught run ends well, and the user file is closed once. (A
	// skipped test started none.)
	void TearDown() override
	{
		if (running.joinable())
			running.join();
		if (!IsSkipped()) {
			EXPECT_EQ(first.status, 0) << first.output;
			EXPECT_TRUE(test::same_bytes(closed, users()));
			EXPECT_FALSE(fs::exists(journal()));
		}
		Walked::TearDown();
	}
	Bytes original;
	Bytes closed;
	std::thread running;
	test::Run first;
};

TEST_P(CaughtClose, ASecondCloseFailsAtOnceByAnyPath)
{
	// Another name of the same file, in another board folder.
	fs::create_directory(path("other"));
	fs::create_hard_link(path("USERS.DAT"), path("other/HARD.DAT"));
	test::write_file(path("other/yrt_post.cfg"), "HARD.DAT\r\n");
	for (const char* program : {"yrtroll", "yrtback"}) {
		test::Run here = test::run_program(program, dir());
		EXPECT_EQ(here.status, 1);
		EXPECT_EQ(here.output, "Can't lock USERS.DAT ");
		test::Run there = test::run_program(program, path("other"));
		EXPECT_EQ(there.status, 1);
		EXPECT_EQ(there.output, "Can't lock HARD.DAT ");
	}
	EXPECT_FALSE(fs::exists(path("other/HARD.DAT" + std::string(journal_suffix))));
}

TEST_P(CaughtClose, ABulletinWaitsForItToEnd)
{
	constexpr std::string_view day = "2026-12-23 12:00:00";
	test::Run r = test::run_program("yrtall", dir(), day);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	// Ranked from the closed totals: the same screen as a run after the close.
	running.join();
	Bytes during = test::read_file(path("yrt_all.asc"));
	ASSERT_EQ(test::run_program("yrtall", dir(), day).status, 0);
	EXPECT_TRUE(test::same_bytes(test::read_file(path("yrt_all.asc")), during));
}

INSTANTIATE_TEST_SUITE_P(Walks, CaughtClose, test::both_walks(), test::walked_name);

// ---- The journal's bytes -----------------------------------------------------------

TEST(JournalFormat, ReadsBackWhatItWrote)
{
	JournalBlock block;
	block.step = CloseStep::roll_back;
	block.user_file = {0x0102030405060708u, 0x1112131415161718u};
	block.offset = 3 * records_per_block * record_size;
	block.records = 2;
	block.entries[0].total.fill(0xB0);
	block.entries[0].counter = {0x34, 0x12};
	block.entries[1].total[0] = 0x20;
	block.entries[1].counter = {0xFF, 0xFF};
	std::array<unsigned char, journal_max_size> bytes;
	std::size_t size = encode_journal(block, bytes);
	EXPECT_EQ(size, journal_header_size + 2 * journal_entry_size + journal_hash_size);
	EXPECT_TRUE(std::equal(journal_magic.begin(), journal_magic.end(), bytes.begin()));
	EXPECT_EQ(bytes[journal_step_offset], 2);
	EXPECT_EQ(bytes[journal_volume_offset], 0x08);   // little-endian
	EXPECT_EQ(bytes[journal_index_offset + 7], 0x11);

	JournalBlock back;
	ASSERT_TRUE(decode_journal(std::span(bytes).first(size), back));
	EXPECT_EQ(back.step, block.step);
	EXPECT_EQ(back.user_file, block.user_file);
	EXPECT_EQ(back.offset, block.offset);
	EXPECT_EQ(back.records, 2u);
	EXPECT_EQ(back.entries[0].total, block.entries[0].total);
	EXPECT_EQ(back.entries[1].counter, block.entries[1].counter);
	// Bytes left after the hash by a longer journal mean nothing.
	EXPECT_TRUE(decode_journal(std::span(bytes).first(size + 100), back));

	// A journal cut short, or changed, is no journal.
	EXPECT_FALSE(decode_journal(std::span(bytes).first(size - 1), back));
	for (std::size_t at : {std::size_t{0}, journal_step_offset, journal_block_offset,
	                       journal_header_size + 60, size - 1}) {
		std::array<unsigned char, journal_max_size> changed = bytes;
		changed[at] ^= 0x40;
		EXPECT_FALSE(decode_journal(std::span(changed).first(size), back)) << at;
	}
}

} // namespace
} // namespace yrt
