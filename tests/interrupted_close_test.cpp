// SPDX-License-Identifier: MIT
// A month close stopped anywhere (a write fails, the process ends, a store
// raises a bus error, the power goes) and then run again leaves the user
// file as one uninterrupted run does, also when the board counted posts in
// between; or it refuses and says what to do, and following that advice
// gives the same bytes. And the journal of another file, a yrtback after a
// dead yrtroll, the journal's own format and its forgeries.

#include "close_journal.h"
#include "fault_seam.h"
#include "messages.h"
#include "month_close.h"
#include "support.h"
#include "update_walk.h"
#include "user_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace yrt {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RecordFields;
using test::rolled_total;

// Three spans, the last one short, whatever the span size of the build.
// The records that give the step writes lie near the spans' ends, some of
// them, so that the walk has few writes, every one of them is tried, and a
// stop falls in any span.
constexpr std::size_t near_end = std::min<std::size_t>(records_per_span / 2, 200);
constexpr std::size_t active_stride = records_per_span >= 1024 ? 13 : 3;
constexpr std::size_t board_records = 2 * records_per_span + near_end;
constexpr std::size_t capped_record = records_per_span - near_end / 2;

bool active(std::size_t i)
{
	std::size_t into = i % records_per_span;
	bool near_a_span_end = i + near_end >= records_per_span && (into < near_end || into >= records_per_span - near_end);
	return i == 7 || (near_a_span_end && i % active_stride == 3 % active_stride);
}

// Counters and totals of 2 or more: the one post the board adds below is
// fewer than the step changes a counter by (the limit of finishing by
// difference, see close_recovery.h).
std::vector<RecordFields> roll_over_board()
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < board_records; ++i) {
		std::string name = "USER " + std::to_string(i);
		if (i == capped_record)   // the sum stays at the cap: only the counter is written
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
	for (std::size_t i = 0; i < file.size() / record_size; ++i) {
		if (!posts_for(i))
			continue;
		std::span<unsigned char> record = std::span(file).subspan(i * record_size, record_size);
		// No byte of the stored total is given: only the counter changes.
		test::put_fields(record, {}, static_cast<std::uint16_t>(test::month_counter_of(record) + 1));
	}
}

RecordStep step_of(std::string_view program)
{
	return program == "yrtback" ? roll_back : roll_over;
}

// The writes of the first version of the journal (its slot and the zeros
// of the rest of both slots), and of each later one.
constexpr int first_journal_writes = 3;

// Where a close of `users` stopped at its n-th write (that write not made)
// had its plan on the disk: the records before the returned one were
// journaled by the stopped run, the others not. Counted from the board,
// not from what the run left.
std::size_t journaled_records(std::span<const unsigned char> users, RecordStep step, int n)
{
	std::size_t records = users.size() / record_size;
	int writes = 0;
	std::size_t journaled = 0;
	for (std::size_t first = 0; first < records; first += records_per_span) {
		writes += first == 0 ? first_journal_writes : 1;
		if (writes >= n)
			break;
		std::size_t end = std::min(first + records_per_span, records);
		journaled = end;
		for (std::size_t i = first; i < end; ++i) {
			UserRecord record;
			std::copy_n(users.begin() + static_cast<std::ptrdiff_t>(i * record_size), record_size,
			            record.bytes.begin());
			FieldWrites planned = step(record);
			CloseFields read = fields_of(record);
			writes += (planned.counter != read.counter) +
			          !std::equal(planned.total.begin(),
			                      planned.total.begin() + static_cast<std::ptrdiff_t>(planned.total_length),
			                      read.total.begin());
		}
	}
	return journaled;
}

// The write after the second span's journal: the first span is wholly
// closed, and the second one's plan is on the disk.
int in_second_span(std::span<const unsigned char> users, RecordStep step)
{
	for (int n = 1;; ++n)
		if (journaled_records(users, step, n) > records_per_span)
			return n + 2;
}

// The settings of a board whose bulletin programs run too.
constexpr std::string_view bulletin_settings = "USERS.DAT\r\nyrt_month.asc\r\n\r\n\r\n\r\n\r\n01,01,2027\r\n\r\n";

// The close's tests stop and fail the programs through the fault-injection
// seam, and skip in a build without it.
class CloseBoard : public test::FaultSeamDir {
protected:
	void board(std::span<const unsigned char> users)
	{
		test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n");
		test::write_file(path("USERS.DAT"), users);
	}
	Bytes users() const { return test::read_file(path("USERS.DAT")); }

	// The journal a run left in the board's folder, found by its name's
	// prefix (the rest of the name is the user file's identity, which each
	// build of the programs tells in its own way); "no-journal" where none
	// is there.
	fs::path journal() const
	{
		for (const auto& entry : fs::directory_iterator(dir())) {
			std::string name = entry.path().filename().string();
			if (name.starts_with(journal_prefix) && !name.ends_with(journal_new_suffix))
				return entry.path();
		}
		return path("no-journal");
	}
	// Whether a run is making the first version of its journal.
	bool journal_being_made() const
	{
		for (const auto& entry : fs::directory_iterator(dir())) {
			std::string name = entry.path().filename().string();
			if (name.starts_with(journal_prefix) && name.ends_with(journal_new_suffix))
				return true;
		}
		return false;
	}

	// The user file after one clean run of `program` over `before`.
	Bytes clean_run(std::string_view program, std::span<const unsigned char> before)
	{
		board(before);
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 0) << r.output << r.errors;
		return users();
	}

	// What a rerun must give after a close of `original` stopped at its
	// n-th write, with posts counted in between or not: the records the
	// stopped run journaled keep the posts in their counters, as after a
	// close; the records it never journaled are closed with them.
	struct Expected {
		Bytes original;
		Bytes closed;
		Bytes closed_then_posts;
		Bytes posts_then_closed;
	};
	Expected expectations(std::string_view program, const Bytes& original)
	{
		Expected e{original, clean_run(program, original), {}, {}};
		e.closed_then_posts = e.closed;
		add_posts(e.closed_then_posts);
		Bytes with_posts = original;
		add_posts(with_posts);
		e.posts_then_closed = clean_run(program, with_posts);
		return e;
	}
	Bytes expected_after_stop(const Expected& e, std::string_view program, int n, bool posts) const
	{
		if (!posts)
			return e.closed;
		Bytes expected = e.closed_then_posts;
		std::size_t journaled = journaled_records(e.original, step_of(program), n) * record_size;
		std::copy(e.posts_then_closed.begin() + static_cast<std::ptrdiff_t>(journaled), e.posts_then_closed.end(),
		          expected.begin() + static_cast<std::ptrdiff_t>(journaled));
		return expected;
	}

	// Whether a journal, or a new one being made, is left in the board.
	bool journal_left() const
	{
		for (const auto& entry : fs::directory_iterator(dir()))
			if (entry.path().filename().string().starts_with(journal_prefix))
				return true;
		return false;
	}
};

struct StopCase {
	const char* name;
	const char* program;
	std::vector<RecordFields> (*make_board)();
	const char* action;        // of the fault-injection seam: fail, end or bus
	bool posts;                // the board counts posts before the rerun
};

const StopCase stop_cases[] = {
    {"roll_over_write_fails", "yrtroll", roll_over_board, "fail", false},
    {"roll_over_process_ends", "yrtroll", roll_over_board, "end", false},
    {"roll_over_store_bus_error", "yrtroll", roll_over_board, "bus", false},
    {"roll_over_write_fails_posts_between", "yrtroll", roll_over_board, "fail", true},
    {"roll_over_process_ends_posts_between", "yrtroll", roll_over_board, "end", true},
    {"roll_back_write_fails", "yrtback", roll_back_board, "fail", false},
    {"roll_back_process_ends", "yrtback", roll_back_board, "end", false},
    {"roll_back_store_bus_error", "yrtback", roll_back_board, "bus", false},
    {"roll_back_write_fails_posts_between", "yrtback", roll_back_board, "fail", true},
    {"roll_back_process_ends_posts_between", "yrtback", roll_back_board, "end", true},
};

// Each test of a close runs once for each walk.
class Close : public test::Walked<test::Walk, CloseBoard> {};
class StoppedClose : public test::WalkedCases<StopCase, CloseBoard> {};

TEST_P(StoppedClose, RunAgainEqualsOneUninterruptedRun)
{
	const StopCase& c = test_case();
	Bytes original = test::user_file_of(c.make_board());
	Expected e = expectations(c.program, original);

	bool reached_the_end = false;
	for (int n = 1; n <= 200 && !reached_the_end; ++n) {
		SCOPED_TRACE("stopped at write " + std::to_string(n));
		board(original);
		std::string plan = "write," + std::to_string(n) + "," + c.action;
		test::Run stopped = test::run_with_fault(c.program, dir(), plan);
		Bytes expected = e.closed;
		if (stopped.status == 0) {
			// Fewer writes than n: the run was never stopped.
			reached_the_end = true;
		} else {
			if (std::string_view(c.action) == "end") {
				EXPECT_EQ(stopped.status, fault_end_status);
			} else {
				EXPECT_EQ(stopped.status, 1);
				EXPECT_EQ(stopped.output, "Can't write USERS.DAT ") << stopped.errors;
				// The failed write's file and the system's reason, whether
				// it was the journal's or the user file's.
				EXPECT_TRUE(stopped.errors.ends_with(": Input/output error\n") ||
				            stopped.errors.ends_with(": Input/output error" + std::string(journal_folder_hint) + "\n"))
				    << stopped.errors;
			}
			if (c.posts) {
				Bytes now = users();
				add_posts(now);
				test::write_file(path("USERS.DAT"), now);
				expected = expected_after_stop(e, c.program, n, true);
			}
			test::Run again = test::run_program(c.program, dir());
			EXPECT_EQ(again.status, 0) << again.output << again.errors;
			EXPECT_EQ(again.output, "") << again.errors;
		}
		EXPECT_TRUE(test::same_bytes(expected, users()));
		EXPECT_FALSE(journal_left());
	}
	EXPECT_TRUE(reached_the_end);
}

INSTANTIATE_TEST_SUITE_P(, StoppedClose, ::testing::Combine(::testing::ValuesIn(stop_cases), test::both_walks()),
                         test::walked_names([](const StopCase& c) { return c.name; }));

// A rerun killed too, at any of its own writes: the run after it still
// ends as one clean run.
TEST_P(Close, ARerunStoppedTooStillEndsAsOneRun)
{
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		Bytes original = test::user_file_of(std::string_view(program) == "yrtroll" ? roll_over_board()
		                                                                          : roll_back_board());
		Bytes closed = clean_run(program, original);
		for (int first : {5, 20, 35}) {
			for (int second = 1; second <= 12; ++second) {
				SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
				board(original);
				ASSERT_EQ(test::run_with_fault(program, dir(), "write," + std::to_string(first) + ",end").status,
				          fault_end_status);
				int status = test::run_with_fault(program, dir(), "write," + std::to_string(second) + ",end").status;
				EXPECT_TRUE(status == fault_end_status || status == 0) << status;
				EXPECT_EQ(test::run_program(program, dir()).status, 0);
				EXPECT_TRUE(test::same_bytes(closed, users()));
				EXPECT_FALSE(journal_left());
			}
		}
	}
}

// ---- A power cut ---------------------------------------------------------------------

// The disk as a power cut finds it: each file as of its last sync (the
// copy the seam made then; the user file as it was before the run where it
// was never synced), plus a random half of the 512-byte sectors written
// since. A journal that was never synced has no name on the disk.
void cut_the_power(const fs::path& file, const fs::path& copies, const Bytes& never_synced,
                   std::mt19937& random)
{
	FileHandle handle = open_shared_read(file.string().c_str());
	FileIdentity identity;
	ASSERT_TRUE(file_identity(handle, identity));
	handle = FileHandle();
	fs::path copy = copies / (std::to_string(identity.volume) + "-" + std::to_string(identity.index));
	Bytes now = test::read_file(file);
	Bytes disk = fs::exists(copy) ? test::read_file(copy) : never_synced;
	disk.resize(now.size(), 0);
	for (std::size_t at = 0; at < now.size(); at += 512) {
		std::size_t end = std::min(at + 512, now.size());
		if (!std::equal(now.begin() + static_cast<std::ptrdiff_t>(at), now.begin() + static_cast<std::ptrdiff_t>(end),
		                disk.begin() + static_cast<std::ptrdiff_t>(at)) &&
		    random() % 2 == 0)
			std::copy(now.begin() + static_cast<std::ptrdiff_t>(at), now.begin() + static_cast<std::ptrdiff_t>(end),
			          disk.begin() + static_cast<std::ptrdiff_t>(at));
	}
	// Written in place, so that the file keeps its identity.
	std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
	out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
}

// A board of one short span, as roll_over_board and roll_back_board make
// them around their first span's end: every write of it is tried.
std::vector<RecordFields> small_board(std::vector<RecordFields> (*make_board)())
{
	std::vector<RecordFields> users = make_board();
	users.erase(users.begin() + static_cast<std::ptrdiff_t>(records_per_span + near_end / 2), users.end());
	users.erase(users.begin(), users.begin() + static_cast<std::ptrdiff_t>(records_per_span - near_end));
	return users;
}

std::vector<RecordFields> small_roll_over_board()
{
	return small_board(roll_over_board);
}

std::vector<RecordFields> small_roll_back_board()
{
	return small_board(roll_back_board);
}

struct PowerCase {
	const char* name;
	const char* program;
	std::vector<RecordFields> (*make_board)();
	bool posts;
	bool around_second_span = false;   // the writes tried: all, or those around its journal
	// The calls the run is stopped at: its writes, or its syncs (each
	// journal version written, not yet on the disk).
	const char* call = "write";
	bool cut_rerun = false;            // the rerun's power is cut too, at each of its first writes
};

const PowerCase power_cases[] = {
    {"roll_over", "yrtroll", small_roll_over_board, false},
    {"roll_over_posts_between", "yrtroll", small_roll_over_board, true},
    {"roll_back", "yrtback", small_roll_back_board, false},
    {"roll_back_posts_between", "yrtback", small_roll_back_board, true},
    {"roll_over_two_spans", "yrtroll", roll_over_board, true, true},
    {"roll_back_two_spans", "yrtback", roll_back_board, true, true},
    {"roll_over_at_each_sync", "yrtroll", roll_over_board, false, false, "sync"},
    {"roll_back_at_each_sync", "yrtback", roll_back_board, false, false, "sync"},
    {"roll_over_rerun_cut", "yrtroll", small_roll_over_board, false, false, "write", true},
    {"roll_back_rerun_cut", "yrtback", small_roll_back_board, false, false, "write", true},
};

class PowerCut : public test::WalkedCases<PowerCase, CloseBoard> {
protected:
	// Runs the program stopped by `plan`, the seam copying each file at
	// each sync, then cuts the power: the user file as of its last sync
	// (as it was before the run where the run never synced it) plus random
	// sectors written since, and the journal likewise (as it was before the
	// run where this run never synced that file). The run's status.
	int stop_and_cut(const char* program, const std::string& plan, std::mt19937& random)
	{
		const fs::path copies = path("copies");
		fs::remove_all(copies);
		fs::create_directory(copies);
		Bytes user_before = users();
		fs::path journal_before = journal();
		Bytes journal_bytes = fs::exists(journal_before) ? test::read_file(journal_before) : Bytes{};
		FileIdentity journal_identity;
		bool had_journal = fs::exists(journal_before) && identity_of(journal_before, journal_identity);
		int status = 0;
		{
			test::EnvironmentVariable copy_at_sync(sync_copy_variable, copies.string());
			status = test::run_with_fault(program, dir(), plan).status;
		}
		if (status == 0)
			return status;
		cut_the_power(path("USERS.DAT"), copies, user_before, random);
		FileIdentity now;
		if (fs::exists(journal()) && identity_of(journal(), now))
			cut_the_power(journal(), copies, had_journal && now == journal_identity ? journal_bytes : Bytes{}, random);
		return status;
	}
	static bool identity_of(const fs::path& file, FileIdentity& identity)
	{
		FileHandle handle = open_shared_read(file.string().c_str());
		return handle.is_open() && file_identity(handle, identity);
	}
};

TEST_P(PowerCut, RunAgainInTheNextBootEqualsOneUninterruptedRun)
{
	if (test::windows_programs())
		GTEST_SKIP() << "the copies at each sync are made by the POSIX build";
	const PowerCase& c = test_case();
	Bytes original = test::user_file_of(c.make_board());
	Expected e = expectations(c.program, original);
	int from = 1;
	int to = 200;
	if (c.around_second_span) {
		from = in_second_span(original, step_of(c.program)) - 8;
		to = from + 12;
	}
	const bool at_syncs = std::string_view(c.call) == "sync";
	bool reached_the_end = false;
	for (int n = from; n <= to && !reached_the_end; ++n) {
		Bytes expected = at_syncs ? e.closed : expected_after_stop(e, c.program, n, c.posts);
		for (unsigned seed : {1u, 2u, 3u}) {
			if (c.cut_rerun && seed > 1)   // each rerun cut tries sectors of its own
				break;
			SCOPED_TRACE("power cut at " + std::string(c.call) + " " + std::to_string(n) + ", sectors of seed " +
			             std::to_string(seed));
			board(original);
			std::mt19937 random(seed * 1000 + static_cast<unsigned>(n));
			int stopped = stop_and_cut(c.program, std::string(c.call) + "," + std::to_string(n) + ",end", random);
			if (stopped == 0) {
				reached_the_end = true;
				break;
			}
			ASSERT_EQ(stopped, fault_end_status);
			if (c.posts) {
				Bytes now = users();
				add_posts(now);
				test::write_file(path("USERS.DAT"), now);
			}
			// The rerun in the next boot, its own power cut at each of its
			// first writes, and the run after it in the boot after that.
			for (int cut = c.cut_rerun ? 1 : 0; cut <= (c.cut_rerun ? 8 : 0); ++cut) {
				SCOPED_TRACE("the rerun cut at its write " + std::to_string(cut));
				Bytes stopped_state = users();
				fs::path left = journal();
				Bytes left_journal = fs::exists(left) ? test::read_file(left) : Bytes{};
				{
					test::EnvironmentVariable next_boot(boot_variable, std::string("ffeeddccbbaa99887766554433221100"));
					if (cut > 0 && stop_and_cut(c.program, "write," + std::to_string(cut) + ",end", random) == 0)
						cut = 8;   // the rerun had fewer writes: it ended well
				}
				test::EnvironmentVariable boot_after(boot_variable, std::string("00112233445566778899aabbccddeeff"));
				test::Run again = test::run_program(c.program, dir());
				EXPECT_EQ(again.status, 0) << again.output << again.errors;
				EXPECT_TRUE(test::same_bytes(expected, users()));
				EXPECT_FALSE(journal_left());
				if (cut < 8 && c.cut_rerun) {
					// Back to the state after the first cut, for the next rerun cut.
					for (const auto& entry : fs::directory_iterator(dir()))
						if (entry.path().filename().string().starts_with(journal_prefix))
							fs::remove(entry.path());
					test::write_file(path("USERS.DAT"), stopped_state);
					if (!left_journal.empty())
						test::write_file(left, left_journal);
				}
			}
		}
	}
	EXPECT_TRUE(reached_the_end || c.around_second_span);
}

INSTANTIATE_TEST_SUITE_P(, PowerCut, ::testing::Combine(::testing::ValuesIn(power_cases), test::both_walks()),
                         test::walked_names([](const PowerCase& c) { return c.name; }));

// ---- The dead run and the rerun agree ----------------------------------------------

// A post the board counts after the span was journaled and before its
// record's store is kept in the counter by the store, and by a rerun after
// the run died between that record's counter and its total.
TEST_P(Close, APostCountedBeforeTheStoreIsKept)
{
	std::vector<RecordFields> records = {
	    {.name = "ONE", .stored_total = rolled_total("100"), .month_counter = 6},
	    {.name = "TWO", .stored_total = rolled_total("200"), .month_counter = 8},
	};
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		board(test::user_file_of(records));
		// The run pauses at the journal's first write, having read the
		// span; the board counts a post for ONE then; the run dies just
		// before ONE's total.
		std::thread run([this, program] {
			test::run_with_fault(program, dir(), "write,1,wait;write,5,end");
		});
		for (int tries = 0; tries < 200 && !journal_being_made(); ++tries)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		{
			std::fstream file(path("USERS.DAT"), std::ios::in | std::ios::out | std::ios::binary);
			file.seekp(month_counter_offset);
			file.put(7);
		}
		run.join();
		ASSERT_TRUE(fs::exists(journal()));
		ASSERT_EQ(test::run_program(program, dir()).status, 0);
		Bytes after = users();
		std::vector<RecordFields> expected = records;
		if (std::string_view(program) == "yrtroll") {
			expected[0] = {.name = "ONE", .stored_total = rolled_total("106"), .month_counter = 1};
			expected[1] = {.name = "TWO", .stored_total = rolled_total("208"), .month_counter = 0};
		} else {
			expected[0] = {.name = "ONE", .stored_total = test::emptied_total(rolled_total("100")),
			               .month_counter = 107};
			expected[1] = {.name = "TWO", .stored_total = test::emptied_total(rolled_total("200")),
			               .month_counter = 208};
		}
		EXPECT_TRUE(test::same_bytes(test::user_file_of(expected), after));
	}
}

// A counter the board wraps past 65535 after yrtback stored the capped sum
// is taken as the cap, as one run after those posts gives, not as the few
// posts past the wrap.
TEST_P(Close, ARecoveredSumStaysAtTheCap)
{
	std::vector<RecordFields> records = {
	    {.name = "BIG", .stored_total = rolled_total("65000"), .month_counter = 600},
	};
	board(test::user_file_of(records));
	// Writes 1 to 3 are the journal's; 4 the counter; 5 the total.
	ASSERT_EQ(test::run_with_fault("yrtback", dir(), "write,5,end").status, fault_end_status);
	Bytes now = users();
	test::put_fields(now, 0, {}, static_cast<std::uint16_t>(test::month_counter_of(now) + 5));
	test::write_file(path("USERS.DAT"), now);
	ASSERT_EQ(test::run_program("yrtback", dir()).status, 0);
	records[0] = {.name = "BIG", .stored_total = test::emptied_total(rolled_total("65000")),
	              .month_counter = 65535};
	EXPECT_TRUE(test::same_bytes(test::user_file_of(records), users()));
}

// ---- A bus error --------------------------------------------------------------------

// The board cuts the file while the close stores: the walk ends at the cut
// with every record before it closed, exit 0, and the file keeps its new
// length; whereas a bus error inside the file (the seam's) is a failed
// store: exit 1 and the journal kept (StoppedClose).
TEST_P(Close, ACutDuringTheStoresEndsTheWalkThere)
{
	std::vector<RecordFields> records;
	for (std::size_t i = 0; i < 40; ++i)
		records.push_back({.name = "USER " + std::to_string(i), .stored_total = rolled_total("100"),
		                   .month_counter = static_cast<std::uint16_t>(i + 1)});
	constexpr std::size_t kept = 20;
	Bytes original = test::user_file_of(records);
	Bytes closed = clean_run("yrtroll", original);
	board(original);
	// The run pauses before the counter store of record `kept` through a
	// mapping; on the write path before the block's counters are read again
	// for its writes (a cut between the look at the length and the write
	// itself is the write path's one race, which no pause can show).
	bool writes = std::getenv(write_path_variable) != nullptr || test::windows_programs();
	std::string plan = writes ? std::string("read,2,wait")
	                       : "write," + std::to_string(first_journal_writes + 2 * kept + 1) + ",wait";
	test::Run r;
	std::thread run([this, &r, &plan] { r = test::run_with_fault("yrtroll", dir(), plan); });
	for (int tries = 0; tries < 200 && !fs::exists(journal()); ++tries)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	fs::resize_file(path("USERS.DAT"), kept * record_size);
	run.join();
	EXPECT_EQ(r.status, 0) << r.output << r.errors;
	EXPECT_TRUE(test::same_bytes(std::span(closed).first(kept * record_size), users()));
	EXPECT_FALSE(journal_left());
}

// A full disk under the mapping: a user file of holes on a small tmpfs,
// whose stores need pages the tmpfs hasn't got. The stores fail with a bus
// error inside the file, which is a failed write (exit 1, the journal
// kept), not a cut file; once there is room, the rerun closes the month as
// one run does. Made in a mount namespace of its own, which needs root;
// skipped where there is none.
TEST_P(Close, AFullDiskUnderTheStoresIsAFailedWrite)
{
	if (test::windows_programs())
		GTEST_SKIP() << "under Wine: Wine's server doesn't see a mount of another namespace";
	constexpr std::size_t records = 2000;
	const Bytes holes(records * record_size, 0);
	Bytes closed = clean_run("yrtroll", holes);
	fs::create_directory(path("disk"));
	const std::string program = test::programs_under_test().path_of("yrtroll");
	// Room for the journal and a MiB more, far less than the stores need.
	const std::string room = std::to_string((2 * journal_slot_size >> 10) + 1024) + "k";
	const std::string more = std::to_string((2 * journal_slot_size >> 10) + 16 * 1024) + "k";
	const std::string script =
	    "cd '" + dir().string() + "' && mount -t tmpfs -o size=" + room + " tmpfs disk 2>/dev/null || exit 77; "
	    "cd disk && printf 'USERS.DAT\\r\\n' >yrt_post.cfg && truncate -s " +
	    std::to_string(records * record_size) + " USERS.DAT && "
	    "'" + program + "' >../out 2>../errors; echo $? >../status; ls >../left; "
	    "mount -o remount,size=" + more + " tmpfs . && '" + program + "' >>../out 2>>../errors; echo $? >>../status; "
	    "ls >>../left; cp USERS.DAT ../after.dat; cd .. && umount disk";
	test::write_file(path("full.sh"), script);
	int status = std::system(("unshare -m sh '" + path("full.sh").string() + "' 2>/dev/null").c_str());
	if (WEXITSTATUS(status) == 77 || !fs::exists(path("status")))
		GTEST_SKIP() << "no mount namespace for a small tmpfs here";
	EXPECT_EQ(test::text_of(test::read_file(path("status"))), "1\n0\n");
	EXPECT_EQ(test::text_of(test::read_file(path("out"))), "Can't write USERS.DAT ");
	// The reason is the full disk, not an I/O error.
	std::string errors = test::text_of(test::read_file(path("errors")));
	EXPECT_TRUE(errors.ends_with("USERS.DAT: No space left on device\n")) << errors;
	std::string left = test::text_of(test::read_file(path("left")));
	EXPECT_NE(left.find(journal_prefix), std::string::npos) << left;   // after the failed run
	EXPECT_EQ(left.find(journal_prefix), left.rfind(journal_prefix)) << left;   // and gone after the rerun
	EXPECT_TRUE(test::same_bytes(closed, test::read_file(path("after.dat"))));
}

// A close killed on an ext4 volume on one loop device, the volume then
// mounted from another loop device (its device number changes, as after a
// reboot that attaches disks in another order): the rerun finds the journal
// and, the volume renumbered, finishes by the power-cut rule, as one clean
// run. Made in a mount namespace of its own, which needs root and loop
// devices; skipped where there are none.
TEST_P(Close, ARerunAfterTheVolumeIsRenumberedEndsAsOneRun)
{
	if (test::windows_programs())
		GTEST_SKIP() << "under Wine: Wine's server doesn't see a mount of another namespace";
	const Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	test::write_file(path("board.dat"), original);
	const std::string program = test::programs_under_test().path_of("yrtroll");
	// Room for the board, its copies and the journal, whatever the span.
	const std::string image = std::to_string(16 * 1024 + 4 * ((original.size() + 2 * journal_slot_size) >> 10)) + "k";
	const std::string script =
	    "cd '" + dir().string() + "' && truncate -s " + image + " img && mkfs.ext4 -q -F img 2>/dev/null || exit 77; "
	    "a=$(losetup -f --show img 2>/dev/null) || exit 77; mkdir m; "
	    "mount \"$a\" m 2>/dev/null || { losetup -d \"$a\"; exit 77; }; "
	    "cd m && printf 'USERS.DAT\\r\\n' >yrt_post.cfg && cp ../board.dat USERS.DAT && " +
	    std::string(fault_variable) + "=write," + std::to_string(first_journal_writes + 5) + ",end '" + program +
	    "' >../out 2>../errors; echo $? >../status; stat -c %d USERS.DAT >../devices; cd .. && umount m; "
	    "b=$(losetup -f --show img) || { losetup -d \"$a\"; exit 77; }; losetup -d \"$a\"; "
	    "mount \"$b\" m || { losetup -d \"$b\"; exit 77; }; "
	    "cd m && '" + program + "' >>../out 2>>../errors; echo $? >>../status; stat -c %d USERS.DAT >>../devices; "
	    "cp USERS.DAT ../after.dat; ls >../left; cd .. && umount m; losetup -d \"$b\"";
	test::write_file(path("loop.sh"), script);
	int status = std::system(("unshare -m sh '" + path("loop.sh").string() + "' 2>/dev/null").c_str());
	if (WEXITSTATUS(status) == 77 || !fs::exists(path("status")))
		GTEST_SKIP() << "no loop device and mount namespace for an ext4 volume here";
	EXPECT_EQ(test::text_of(test::read_file(path("status"))), std::to_string(fault_end_status) + "\n0\n")
	    << test::text_of(test::read_file(path("errors")));
	std::string devices = test::text_of(test::read_file(path("devices")));
	std::string first = devices.substr(0, devices.find('\n'));
	EXPECT_NE(devices, first + "\n" + first + "\n");
	EXPECT_TRUE(test::same_bytes(closed, test::read_file(path("after.dat"))));
	EXPECT_EQ(test::text_of(test::read_file(path("left"))).find(journal_prefix), std::string::npos);
}

// ---- Journals that can't be the file's ---------------------------------------------

TEST_P(Close, YrtbackFinishesAStoppedRollOverFirst)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	Bytes rolled = clean_run("yrtroll", original);
	Bytes expected = clean_run("yrtback", rolled);
	for (int n : {5, 12, 40}) {
		SCOPED_TRACE("yrtroll stopped at write " + std::to_string(n));
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(n) + ",end").status,
		          fault_end_status);
		ASSERT_TRUE(fs::exists(journal()));
		test::Run r = test::run_program("yrtback", dir());
		EXPECT_EQ(r.status, 0);
		EXPECT_TRUE(test::same_bytes(expected, users()));
		EXPECT_FALSE(journal_left());
	}
}

// Success means the user file is on the disk: a failed sync is a failed run,
// and the journal stays until the sync has been done, the span's sync and
// the last one before the journal goes alike; so does a failed sync of the
// folder after the journal's removal.
TEST_P(Close, TheUserFileAndTheRemovalAreSyncedBeforeSuccess)
{
	std::vector<RecordFields> records = roll_over_board();
	Bytes original = test::user_file_of(records);
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		Bytes expected = clean_run(program, original);
		// Each span of the board's records is synced, the last one before
		// the journal is removed.
		constexpr std::size_t last_sync = (board_records + records_per_span - 1) / records_per_span;
		test::Run r;
		for (std::size_t n : {std::size_t{1}, last_sync}) {
			std::string sync = "sync," + std::to_string(n) + ",fail,USERS.DAT";
			SCOPED_TRACE(sync);
			board(original);
			r = test::run_with_fault(program, dir(), sync);
			EXPECT_EQ(r.status, 1);
			EXPECT_EQ(r.output, "Can't write USERS.DAT ");
			EXPECT_TRUE(fs::exists(journal()));
			EXPECT_EQ(test::run_program(program, dir()).status, 0);
			EXPECT_TRUE(test::same_bytes(expected, users()));
			EXPECT_FALSE(journal_left());
		}

		// The folder is synced after the journal is made and after it is
		// removed (where the system needs to be asked: Windows doesn't).
		if (test::windows_programs())
			continue;
		board(original);
		r = test::run_with_fault(program, dir(), "sync,2,fail," + dir().string());
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, "Can't write USERS.DAT ");
		EXPECT_EQ(r.errors, std::string(program) + ": " + dir().string() + std::string(journal_unremovable) +
		                        ": Input/output error\n");
		EXPECT_TRUE(test::same_bytes(expected, users()));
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
		ASSERT_EQ(test::run_with_fault(program, dir(), "write,6,end").status, fault_end_status);
		test::Run r = test::run_program("yrtcheck", dir());
		EXPECT_NE(r.output.find("\n  warning: " + std::string(warning) + "\n  that close started "), std::string::npos)
		    << r.output;
		fs::remove(journal());
	}
}

// The user file's identity as the programs tell it.
FileIdentity identity_of(const fs::path& file)
{
	FileIdentity identity;
	EXPECT_TRUE(file_identity(open_shared_read(file.string().c_str()), identity));
	return identity;
}

std::string hex(std::uint64_t value)
{
	std::ostringstream text;
	text << std::hex << value;
	return text.str();
}

// Gives every whole version of the journal at `journal` another volume
// number, as a reboot or a remount that renumbers the volume leaves it.
void renumber_volume(const fs::path& journal, std::uint64_t volume)
{
	Bytes bytes = test::read_file(journal);
	ASSERT_EQ(bytes.size(), 2 * journal_slot_size);
	auto span = std::make_unique<JournalSpan>();
	auto slot = std::make_unique<std::array<unsigned char, journal_slot_size>>();
	int renumbered = 0;
	for (std::size_t at = 0; at < bytes.size(); at += journal_slot_size) {
		if (!decode_journal(std::span(bytes).subspan(at, journal_slot_size), *span))
			continue;
		span->user_file.volume = volume;
		std::size_t size = encode_journal(*span, *slot);
		std::copy_n(slot->begin(), size, bytes.begin() + static_cast<std::ptrdiff_t>(at));
		++renumbered;
	}
	ASSERT_GT(renumbered, 0);
	test::write_file(journal, bytes);
}

// A journal is found by the user file's index whatever volume number it
// carries: a close stopped before a reboot that renumbered the volume is
// finished, under this release's name or release 1.2's, and yrtcheck says
// to run it again; the close that ends leaves no journal of the file.
TEST_P(Close, AJournalIsFoundWhateverTheVolumeNumber)
{
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	int n = in_second_span(original, roll_over);
	for (bool old_name : {false, true}) {
		SCOPED_TRACE(old_name ? "under release 1.2's name" : "under its own name");
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(n) + ",end").status,
		          fault_end_status);
		FileIdentity identity = identity_of(path("USERS.DAT"));
		ASSERT_EQ(journal().filename().string(), std::string(journal_prefix) + hex(identity.index));
		renumber_volume(journal(), identity.volume + 2);
		if (old_name)
			fs::rename(journal(),
			           path(std::string(journal_prefix) + hex(identity.volume + 2) + "-" + hex(identity.index)));
		test::Run check = test::run_program("yrtcheck", dir());
		EXPECT_NE(check.output.find("\n  warning: a month close was interrupted; run yrtroll again\n"),
		          std::string::npos)
		    << check.output;
		EXPECT_EQ(check.output.find("no run of this user file finishes it"), std::string::npos) << check.output;
		test::Run r = test::run_program("yrtroll", dir());
		EXPECT_EQ(r.status, 0) << r.output << r.errors;
		EXPECT_TRUE(test::same_bytes(closed, users()));
		EXPECT_FALSE(journal_left());
	}
	// Stopped in the first span, and the rerun stopped too, before and after
	// it journaled the second span: the journal it found under release
	// 1.2's name is not left beside its own.
	const std::string first_span = "write," + std::to_string(first_journal_writes + 2) + ",end";
	for (int second = 5; second <= 80; second += 15) {
		SCOPED_TRACE("then stopped at write " + std::to_string(second));
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtroll", dir(), first_span).status, fault_end_status);
		FileIdentity identity = identity_of(path("USERS.DAT"));
		fs::rename(journal(), path(std::string(journal_prefix) + hex(identity.volume) + "-" + hex(identity.index)));
		int status = test::run_with_fault("yrtroll", dir(), "write," + std::to_string(second) + ",end").status;
		EXPECT_TRUE(status == fault_end_status || status == 0) << status;
		test::Run r = test::run_program("yrtroll", dir());
		EXPECT_EQ(r.status, 0) << r.output << r.errors;
		EXPECT_TRUE(test::same_bytes(closed, users()));
		EXPECT_FALSE(journal_left());
	}
}

// A close that ends removes every journal of its user file in the folder,
// whatever its name (new journals left half made by this release or by
// release 1.2 included), and no journal of another file.
TEST_P(Close, ACloseThatEndsLeavesNoJournalOfItsFile)
{
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	board(original);
	FileIdentity identity = identity_of(path("USERS.DAT"));
	const std::string own = std::string(journal_prefix) + hex(identity.index);
	const std::string left[] = {
	    own + std::string(journal_new_suffix),
	    std::string(journal_prefix) + hex(identity.volume + 2) + "-" + hex(identity.index) +
	        std::string(journal_new_suffix),
	};
	for (const std::string& name : left)
		test::write_file(path(name), "half made");
	// Another user file's journal in the same folder.
	test::write_file(path("OTHER.DAT"), original);
	const std::string other = std::string(journal_prefix) + hex(identity_of(path("OTHER.DAT")).index);
	test::write_file(path(other), "another file's");
	test::Run r = test::run_program("yrtroll", dir());
	EXPECT_EQ(r.status, 0) << r.output << r.errors;
	EXPECT_TRUE(test::same_bytes(closed, users()));
	for (const std::string& name : left)
		EXPECT_FALSE(fs::exists(path(name))) << name;
	EXPECT_FALSE(fs::exists(path(own)));
	EXPECT_EQ(test::text_of(test::read_file(path(other))), "another file's");
}

// A folder that the account running the kit may enter and write in but not
// list: the journal at this release's name for the user file is looked at
// all the same, by the close and by the bulletins.
TEST_P(Close, AJournalIsFoundInAFolderThatCantBeListed)
{
	if (test::windows_programs())
		GTEST_SKIP() << "a folder that can be entered but not listed is POSIX's";
	fs::create_directory(path("data"));
	Bytes original = test::user_file_of(roll_over_board());
	test::write_file(path("data/USERS.DAT"), original);
	test::write_file(path("yrt_post.cfg"), "data/USERS.DAT\r\nyrt_month.asc\r\n\r\n\r\n\r\n\r\n01,01,2027\r\n\r\n");
	const std::string name = std::string(journal_prefix) + hex(identity_of(path("data/USERS.DAT")).index);
	test::write_file(path("data") / name, "notes the sysop kept\n");
	if (::geteuid() == 0) {
		for (const fs::path& p : {path("data"), path("data/USERS.DAT"), path("data") / name})
			ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
	}
	fs::permissions(dir(), fs::perms::others_all, fs::perm_options::add);
	fs::permissions(path("data"), fs::perms::owner_write | fs::perms::owner_exec);
	struct Meeting {
		const char* program;
		const char* output;
		std::string_view reason;
	};
	const Meeting meetings[] = {
	    {"yrtroll", "Can't open data/USERS.DAT ", journal_not_a_journal},
	    {"yrtall", " Can't read data/USERS.DAT", journal_left_for_bulletins},
	};
	for (const Meeting& m : meetings) {
		SCOPED_TRACE(m.program);
		std::optional<test::Run> r = test::run_unprivileged(m.program, dir());
		if (!r) {
			fs::permissions(path("data"), fs::perms::owner_all);
			GTEST_SKIP() << "no user without privileges can run the programs here";
		}
		EXPECT_EQ(r->status, 1);
		EXPECT_EQ(r->output, m.output);
		EXPECT_TRUE(r->errors.ends_with(name + std::string(m.reason) + "\n")) << r->errors;
	}
	fs::permissions(path("data"), fs::perms::owner_all);
	EXPECT_TRUE(test::same_bytes(original, test::read_file(path("data/USERS.DAT"))));
}

// A journal of release 1.2 is this file's by the index it holds, whatever
// volume number its name shows; this release doesn't finish it, and every
// program that meets it gives the same advice and changes nothing.
TEST_P(Close, AJournalOfRelease12IsRefusedAlikeByEveryProgram)
{
	Bytes original = test::user_file_of(roll_over_board());
	board(original);
	test::write_file(path("yrt_post.cfg"), bulletin_settings);
	FileIdentity identity = identity_of(path("USERS.DAT"));
	Bytes left(journal_slot_size, 0);
	std::string_view magic = "YRTJNL02";
	std::copy(magic.begin(), magic.end(), left.begin());
	for (std::size_t i = 0; i < 8; ++i) {
		left[24 + i] = static_cast<unsigned char>((identity.volume + 2) >> (8 * i));
		left[32 + i] = static_cast<unsigned char>(identity.index >> (8 * i));
	}
	std::string name = std::string(journal_prefix) + hex(identity.volume + 2) + "-" + hex(identity.index);
	test::write_file(path(name), left);
	struct Meeting {
		const char* program;
		const char* output;
	};
	const Meeting meetings[] = {
	    {"yrtroll", "Can't open USERS.DAT "},
	    {"yrtback", "Can't open USERS.DAT "},
	    {"yrtall", " Can't read USERS.DAT"},
	    {"yrtmonth", " Can't read USERS.DAT"},
	};
	for (const Meeting& m : meetings) {
		SCOPED_TRACE(m.program);
		test::Run r = test::run_program(m.program, dir());
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, m.output);
		EXPECT_TRUE(r.errors.ends_with(name + std::string(journal_release_1_2) + "\n")) << r.errors;
	}
	test::Run check = test::run_program("yrtcheck", dir());
	EXPECT_NE(check.output.find(name + "\"" + std::string(journal_release_1_2) + "\n"), std::string::npos)
	    << check.output;
	EXPECT_EQ(check.output.find("no run of this user file finishes it"), std::string::npos) << check.output;
	EXPECT_TRUE(test::same_bytes(original, users()));
	EXPECT_TRUE(fs::exists(path(name)));
}

// The whole versions in the two slots of the journal at `journal`: each
// slot's sequence number, 0 where it holds none.
std::array<std::uint64_t, 2> slot_sequences(const fs::path& journal)
{
	std::array<std::uint64_t, 2> sequences{};
	Bytes bytes = test::read_file(journal);
	auto span = std::make_unique<JournalSpan>();
	for (std::size_t slot = 0; slot < 2 && (slot + 1) * journal_slot_size <= bytes.size(); ++slot)
		if (decode_journal(std::span(bytes).subspan(slot * journal_slot_size, journal_slot_size), *span))
			sequences[slot] = span->sequence;
	return sequences;
}

// A resumed close writes a journal file of its own, whose versions start at
// 1 in the first slot and alternate: a cut while it writes its second
// version leaves its first one whole, and the run after it ends as one
// clean run.
TEST_P(Close, AResumedCloseStartsItsJournalAtTheFirstSlot)
{
	// Three spans, one record to close in each.
	std::vector<RecordFields> records;
	for (std::size_t i = 0; i < 2 * records_per_span + 20; ++i)
		records.push_back({.name = "USER " + std::to_string(i), .stored_total = rolled_total("7"),
		                   .month_counter = static_cast<std::uint16_t>(i % records_per_span == 7 ? 5 : 0)});
	Bytes original = test::user_file_of(records);
	Bytes closed = clean_run("yrtroll", original);
	// The dead run stops at its first store; the resumed run finishes that
	// span and journals the second and the third.
	const std::string dead = "write," + std::to_string(first_journal_writes + 1) + ",end";
	std::array<std::uint64_t, 2> whole{};
	int second_version = 0;   // the resumed run's write of its second version
	for (int n = 1; n <= 20 && second_version == 0; ++n) {
		fs::remove(journal());
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtroll", dir(), dead).status, fault_end_status);
		int status = test::run_with_fault("yrtroll", dir(), "write," + std::to_string(n) + ",end").status;
		if (status == 0)
			break;   // the resumed run made fewer writes than n
		ASSERT_EQ(status, fault_end_status);
		if (!fs::exists(journal()))
			continue;
		whole = slot_sequences(journal());
		if (whole[1] != 0)
			second_version = n - 1;
	}
	ASSERT_NE(second_version, 0) << "no second version in the second slot";
	EXPECT_EQ(whole[0], 1u);
	EXPECT_EQ(whole[1], 2u);
	Bytes written = test::read_file(journal());

	// Cut while the second version is written: only part of its slot
	// reached the file.
	fs::remove(journal());
	board(original);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), dead).status, fault_end_status);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(second_version) + ",end").status,
	          fault_end_status);
	Bytes torn = test::read_file(journal());
	std::copy_n(written.begin() + journal_slot_size, 512, torn.begin() + journal_slot_size);
	test::write_file(journal(), torn);
	EXPECT_EQ(slot_sequences(journal()), (std::array<std::uint64_t, 2>{1, 0}));
	test::Run r = test::run_program("yrtroll", dir());
	EXPECT_EQ(r.status, 0) << r.output << r.errors;
	EXPECT_TRUE(test::same_bytes(closed, users()));
	EXPECT_FALSE(journal_left());
}

// A backup of the user file put back over it, in place (cp keeps the
// file's identity), while a journal is left: the totals before the
// journaled span are not the close's, so the run refuses and says to
// remove the journal; following that gives one clean run.
TEST_P(Close, ABackupPutBackInPlaceIsRefusedWithWhatToDo)
{
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		Bytes original =
		    test::user_file_of(std::string_view(program) == "yrtroll" ? roll_over_board() : roll_back_board());
		Bytes closed = clean_run(program, original);
		board(original);
		int n = in_second_span(original, step_of(program));
		ASSERT_EQ(test::run_with_fault(program, dir(), "write," + std::to_string(n) + ",end").status,
		          fault_end_status);
		test::write_file(path("USERS.DAT"), original);
		for (const char* either : {"yrtroll", "yrtback"}) {
			test::Run r = test::run_program(either, dir());
			EXPECT_EQ(r.status, 1);
			EXPECT_EQ(r.output, "Can't open USERS.DAT ");
			EXPECT_NE(r.errors.find(journal().filename().string() + std::string(journal_not_this_file)),
			          std::string::npos)
			    << r.errors;
			EXPECT_TRUE(test::same_bytes(original, users()));
		}
		fs::remove(journal());
		EXPECT_EQ(test::run_program(program, dir()).status, 0);
		EXPECT_TRUE(test::same_bytes(closed, users()));
	}
}

// A board where every user posted this month, at least 5 times: a backup
// of it from earlier in the month has every counter 3 lower.
std::vector<RecordFields> posting_board()
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < 2 * records_per_span + 10; ++i)
		users.push_back({.name = "USER " + std::to_string(i), .stored_total = rolled_total(std::to_string(100 + i)),
		                 .month_counter = static_cast<std::uint16_t>(5 + i % 7)});
	return users;
}

Bytes with_counters_lower(Bytes users, std::uint16_t by)
{
	for (std::size_t i = 0; i < users.size() / record_size; ++i) {
		std::span<unsigned char> record = std::span(users).subspan(i * record_size, record_size);
		test::put_fields(record, {}, static_cast<std::uint16_t>(test::month_counter_of(record) - by));
	}
	return users;
}

// A backup of the board from earlier in the month, its counters lower, put
// back in place over a close stopped in its first span (where no total
// before the span tells it) or in a later one: every rerun refuses and
// leaves the backup as it is, never closing it with counters wrapped; once
// the journal is removed, the close is one clean run of the backup.
TEST_P(Close, ABackupWithLowerCountersIsRefusedInAnySpan)
{
	const Bytes original = test::user_file_of(posting_board());
	const Bytes backup = with_counters_lower(original, 3);
	for (const char* program : {"yrtroll", "yrtback"}) {
		Bytes closed = clean_run(program, backup);
		for (bool first_span : {true, false}) {
			SCOPED_TRACE(std::string(program) + (first_span ? ", first span" : ", second span"));
			board(original);
			int n = first_span ? first_journal_writes + 1 : in_second_span(original, step_of(program));
			ASSERT_EQ(test::run_with_fault(program, dir(), "write," + std::to_string(n) + ",end").status,
			          fault_end_status);
			test::write_file(path("USERS.DAT"), backup);
			for (const char* either : {"yrtroll", "yrtback"}) {
				test::Run r = test::run_program(either, dir());
				EXPECT_EQ(r.status, 1);
				EXPECT_EQ(r.output, "Can't open USERS.DAT ");
				EXPECT_NE(r.errors.find(std::string(journal_not_this_file)), std::string::npos) << r.errors;
				EXPECT_TRUE(test::same_bytes(backup, users()));
			}
			fs::remove(journal());
			EXPECT_EQ(test::run_program(program, dir()).status, 0);
			EXPECT_TRUE(test::same_bytes(closed, users()));
		}
	}
}

// Two records of the span a close was stopped in, given to new users
// between the runs (their counters below what the close read): the rerun
// leaves those two as the board keeps them, names them on standard error,
// and closes every other record as one run does.
TEST_P(Close, AFewRecordsGivenToNewUsersAreLeftAlone)
{
	const Bytes original = test::user_file_of(posting_board());
	constexpr std::size_t reused[] = {5, 9};
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		Bytes expected = clean_run(program, original);
		board(original);
		ASSERT_EQ(test::run_with_fault(program, dir(), "write," + std::to_string(first_journal_writes + 1) + ",end")
		              .status,
		          fault_end_status);
		Bytes now = users();
		for (std::size_t i : reused) {
			test::put_fields(now, i, {}, 1);
			std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(i * record_size), record_size,
			            expected.begin() + static_cast<std::ptrdiff_t>(i * record_size));
		}
		test::write_file(path("USERS.DAT"), now);
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 0) << r.output << r.errors;
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(r.errors, std::string(program) + ": USERS.DAT: record 5 and 1" + std::string(records_left_more) +
		                        std::string(records_left_alone) + "\n");
		EXPECT_TRUE(test::same_bytes(expected, users()));
		EXPECT_FALSE(journal_left());
	}
}

// A store that fails (or a failed sync of the user file) leaves its span's
// journal marked: the order of the run's stores is unsure, as the system
// may lose the pages of a failed write later. A rerun then finishes the
// span by the rule of a power cut, so that a counter store that was lost
// while its record's total reached the disk (the two in different pages)
// is not taken for posts; a kill leaves the order trusted, unless the
// rerun finds the user file's volume renumbered (a remount, which may
// have lost pages too).
TEST_P(Close, AFailedStoreMarksTheOrderUnsure)
{
	const Bytes original = test::user_file_of(posting_board());
	// Writes 1 to 3 make the journal; each record then takes two.
	constexpr std::size_t stopped_in = 6;
	constexpr std::size_t lost = 2;
	const std::string at_counter = "write," + std::to_string(first_journal_writes + 1 + 2 * stopped_in);
	struct Stop {
		std::string plan;
		bool unsure;
		bool remount = false;
	};
	const Stop stops[] = {{at_counter + ",fail", true},
	                      {"sync,1,fail,USERS.DAT", true},
	                      {at_counter + ",end", false},
	                      {at_counter + ",end", false, true}};
	for (const char* program : {"yrtroll", "yrtback"}) {
		Bytes closed = clean_run(program, original);
		for (const Stop& stop : stops) {
			SCOPED_TRACE(std::string(program) + " " + stop.plan);
			board(original);
			ASSERT_NE(test::run_with_fault(program, dir(), stop.plan).status, 0);
			auto left = std::make_unique<JournalSpan>();
			ASSERT_EQ(read_journal(journal().string().c_str(), *left), JournalState::found);
			EXPECT_EQ((left->flags & journal_order_unsure) != 0, stop.unsure);
			if (!stop.unsure && !stop.remount) {
				// A rerun whose own store fails marks the journal in its turn.
				ASSERT_EQ(test::run_with_fault(program, dir(), "write,1,fail,USERS.DAT").status, 1);
				ASSERT_EQ(read_journal(journal().string().c_str(), *left), JournalState::found);
				EXPECT_NE(left->flags & journal_order_unsure, 0);
				EXPECT_EQ(test::run_program(program, dir()).status, 0);
				EXPECT_TRUE(test::same_bytes(closed, users()));
				EXPECT_FALSE(journal_left());
				continue;
			}
			// The counter of an earlier record as it was before its store.
			Bytes now = users();
			test::put_fields(now, lost, {},
			                 test::month_counter_of(std::span(original).subspan(lost * record_size, record_size)));
			test::write_file(path("USERS.DAT"), now);
			test::Run r;
			{
				test::EnvironmentVariable remounted(volume_variable, stop.remount ? std::optional<std::string>("1") : std::nullopt);
				r = test::run_program(program, dir());
			}
			EXPECT_EQ(r.status, 0) << r.output << r.errors;
			EXPECT_TRUE(test::same_bytes(closed, users()));
			EXPECT_FALSE(journal_left());
		}
	}
}

// A close stopped through one name and finished through a hard link in
// another folder leaves its journal beside the first name. The next
// month's close through that name must not take the journal for its own:
// the totals after its span are no longer as the close began, so the run
// refuses and changes nothing.
TEST_P(Close, AJournalOfACloseFinishedAnotherWayIsNeverApplied)
{
	const Bytes original = test::user_file_of(posting_board());
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		board(original);
		ASSERT_EQ(test::run_with_fault(program, dir(), "write," + std::to_string(first_journal_writes + 5) + ",end")
		              .status,
		          fault_end_status);
		fs::create_directory(path("other"));
		fs::create_hard_link(path("USERS.DAT"), path("other/HARD.DAT"));
		test::write_file(path("other/yrt_post.cfg"), "HARD.DAT\r\n");
		ASSERT_EQ(test::run_program(program, path("other")).status, 0);
		// A month of posts later.
		Bytes next = users();
		add_posts(next);
		test::write_file(path("USERS.DAT"), next);
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 1);
		EXPECT_NE(r.errors.find(std::string(journal_not_this_file)), std::string::npos) << r.errors;
		EXPECT_TRUE(test::same_bytes(next, users()));
		fs::remove(journal());
		fs::remove_all(path("other"));
	}
}

// Posts the board counts while a rerun finishes the span are kept: the
// rerun reads each block again just before its stores. The rerun pauses at
// that read (the reads of the user file before it: the judge's and the
// finish's reads of the records after the span and of the span itself);
// the board counts a post meanwhile.
TEST_P(Close, APostCountedWhileTheRerunFinishesIsKept)
{
	const Bytes original = test::user_file_of(posting_board());
	const std::size_t records = original.size() / record_size;
	const std::size_t after_span = (records - records_per_span) / records_per_block + 1;
	const std::size_t span_reads = (records_per_span + records_per_block - 1) / records_per_block;
	const std::size_t reread = 2 * (after_span + span_reads) + 1;
	constexpr std::size_t posted = 10;
	for (const char* program : {"yrtroll", "yrtback"}) {
		SCOPED_TRACE(program);
		Bytes expected = clean_run(program, original);
		test::put_fields(expected, posted, {},
		                 static_cast<std::uint16_t>(
		                     test::month_counter_of(std::span(expected).subspan(posted * record_size, record_size)) + 1));
		board(original);
		ASSERT_EQ(test::run_with_fault(program, dir(), "write," + std::to_string(first_journal_writes + 1) + ",end")
		              .status,
		          fault_end_status);
		test::Run rerun;
		std::atomic<bool> ended = false;
		std::thread run([&] {
			rerun = test::run_with_fault(program, dir(),
			                             "read," + std::to_string(reread) + ",wait," + path("USERS.DAT").string());
			ended = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(1000));
		// Still waiting at that read: the post comes between the rerun's
		// first look at the span and its stores.
		EXPECT_FALSE(ended);
		{
			Bytes now = users();
			test::put_fields(now, posted, {},
			                 static_cast<std::uint16_t>(
			                     test::month_counter_of(std::span(now).subspan(posted * record_size, record_size)) + 1));
			std::fstream file(path("USERS.DAT"), std::ios::in | std::ios::out | std::ios::binary);
			file.seekp(static_cast<std::streamoff>(posted * record_size + month_counter_offset));
			file.write(reinterpret_cast<const char*>(now.data() + posted * record_size + month_counter_offset), 2);
		}
		run.join();
		EXPECT_EQ(rerun.status, 0) << rerun.output << rerun.errors;
		EXPECT_TRUE(test::same_bytes(expected, users()));
	}
}

// A close stopped in the first span in this boot (a kill), then the span
// changed between the runs: what the rerun makes of each change. Record 12
// has no posts this month, so that yrtroll keeps its total as it is.
std::uint16_t counter_at(const Bytes& file, std::size_t i)
{
	return test::month_counter_of(std::span(file).subspan(i * record_size, record_size));
}

void add_to_counter(Bytes& file, std::size_t i, std::uint16_t posts)
{
	test::put_fields(file, i, {}, static_cast<std::uint16_t>(counter_at(file, i) + posts));
}

struct DoubtCase {
	const char* name;
	const char* program;
	int stop;                              // the write the run is killed at
	void (*change)(Bytes& file);           // between the runs
	void (*expect)(Bytes& closed);         // on one clean run's bytes; null: refused
};

const DoubtCase doubt_cases[] = {
    // A record after the one the run stopped in was not reached, whatever
    // posts it got: more than the step changes its counter by are kept.
    {"many_posts_after_the_stop_yrtroll", "yrtroll", first_journal_writes + 1,
     [](Bytes& f) { add_to_counter(f, 10, 50); }, [](Bytes& f) { add_to_counter(f, 10, 50); }},
    {"many_posts_after_the_stop_yrtback", "yrtback", first_journal_writes + 1,
     [](Bytes& f) { add_to_counter(f, 10, 50); }, [](Bytes& f) { add_to_counter(f, 10, 50); }},
    // Killed inside the total's store of record 3 (" 103" becoming " 111"):
    // its counter was stored before, so the posts since are on top of 0.
    {"torn_total_with_many_posts", "yrtroll", first_journal_writes + 2 * 3 + 2,
     [](Bytes& f) {
	     f[3 * record_size + stored_total_offset + 2] = '1';
	     add_to_counter(f, 3, 20);
     },
     [](Bytes& f) { add_to_counter(f, 3, 20); }},
    // A total that is neither the one read nor the one planned.
    {"total_of_neither", "yrtroll", first_journal_writes + 1,
     [](Bytes& f) { test::put_fields(f, 10, rolled_total("999"), counter_at(f, 10)); }, nullptr},
    {"total_of_neither_yrtback", "yrtback", first_journal_writes + 1,
     [](Bytes& f) { test::put_fields(f, 10, rolled_total("999"), counter_at(f, 10)); }, nullptr},
    // A total the step keeps, changed.
    {"kept_total_changed", "yrtroll", first_journal_writes + 1,
     [](Bytes& f) { test::put_fields(f, 12, rolled_total("113"), 0); }, nullptr},
};

class SpanInDoubt : public test::WalkedCases<DoubtCase, CloseBoard> {};

TEST_P(SpanInDoubt, IsFinishedExactlyOrRefused)
{
	const DoubtCase& c = test_case();
	std::vector<RecordFields> records = posting_board();
	records[12].month_counter = 0;
	const Bytes original = test::user_file_of(records);
	Bytes expected = clean_run(c.program, original);
	board(original);
	ASSERT_EQ(test::run_with_fault(c.program, dir(), "write," + std::to_string(c.stop) + ",end").status,
	          fault_end_status);
	Bytes changed = users();
	c.change(changed);
	test::write_file(path("USERS.DAT"), changed);
	test::Run r = test::run_program(c.program, dir());
	if (!c.expect) {
		EXPECT_EQ(r.status, 1);
		EXPECT_NE(r.errors.find(std::string(journal_not_this_file)), std::string::npos) << r.errors;
		EXPECT_TRUE(test::same_bytes(changed, users()));
		return;
	}
	c.expect(expected);
	EXPECT_EQ(r.status, 0) << r.output << r.errors;
	EXPECT_TRUE(test::same_bytes(expected, users()));
	EXPECT_FALSE(journal_left());
}

INSTANTIATE_TEST_SUITE_P(, SpanInDoubt, ::testing::Combine(::testing::ValuesIn(doubt_cases), test::both_walks()),
                         test::walked_names([](const DoubtCase& c) { return c.name; }));

// A backup put back as a new file (another identity) while a journal is
// left: no run takes that journal for the new file's, which is closed
// afresh; yrtcheck names the journal left beside no user file.
TEST_P(Close, ABackupPutBackAsANewFileIsClosedAfresh)
{
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	board(original);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write,20,end").status, fault_end_status);
	fs::path left = journal();
	ASSERT_TRUE(fs::exists(left));
	test::write_file(path("USERS.BAK"), original);
	fs::rename(path("USERS.BAK"), path("USERS.DAT"));
	test::Run check = test::run_program("yrtcheck", dir());
	EXPECT_NE(check.output.find(left.filename().string() +
	                            "\" was left by a month close of another file"),
	          std::string::npos)
	    << check.output;
	EXPECT_EQ(test::run_program("yrtroll", dir()).status, 0);
	EXPECT_TRUE(test::same_bytes(closed, users()));
	EXPECT_TRUE(fs::exists(left));
}

// The user file renamed in its folder, or reached through a hard link
// there, after a stopped close: the journal is found by the file's
// identity, and the rerun ends as one clean run.
TEST_P(Close, AnotherNameInTheFolderFindsTheJournal)
{
	for (bool hard_link : {false, true}) {
		SCOPED_TRACE(hard_link ? "hard link" : "rename");
		Bytes original = test::user_file_of(roll_back_board());
		Bytes closed = clean_run("yrtback", original);
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtback", dir(), "write,5,end").status, fault_end_status);
		if (hard_link)
			fs::create_hard_link(path("USERS.DAT"), path("USERS2.DAT"));
		else
			fs::rename(path("USERS.DAT"), path("USERS2.DAT"));
		test::write_file(path("yrt_post.cfg"), "USERS2.DAT\r\n");
		EXPECT_EQ(test::run_program("yrtback", dir()).status, 0);
		EXPECT_TRUE(test::same_bytes(closed, test::read_file(path("USERS2.DAT"))));
		EXPECT_FALSE(journal_left());
		fs::remove(path("USERS2.DAT"));
	}
}

// A journal torn at any page of its newest version (a write that stopped
// part of the way, before its sync and so before any store of its span):
// the version before it is whole, its span closed, and the rerun goes on
// from there.
TEST_P(Close, ATornJournalFallsBackToTheVersionBefore)
{
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	// Stopped at the first store after the second span's journal.
	int n = in_second_span(original, roll_over) - 2;
	board(original);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(n) + ",end").status,
	          fault_end_status);
	Bytes stopped = users();
	const fs::path left = journal();
	Bytes whole = test::read_file(left);
	ASSERT_EQ(whole.size(), 2 * journal_slot_size);
	// A page at a time, or a sector where the slot is only a few pages.
	const std::size_t tear_step = journal_slot_bytes > 8 * 4096 ? 4096 : 512;
	for (std::size_t kept = 0; kept < journal_slot_bytes; kept += tear_step) {
		SCOPED_TRACE("the second version kept up to byte " + std::to_string(kept));
		Bytes torn = whole;
		std::fill(torn.begin() + static_cast<std::ptrdiff_t>(journal_slot_size + kept), torn.end(), 0);
		test::write_file(path("USERS.DAT"), stopped);
		test::write_file(left, torn);
		test::Run r = test::run_program("yrtroll", dir());
		EXPECT_EQ(r.status, 0) << r.errors;
		EXPECT_TRUE(test::same_bytes(closed, users()));
		EXPECT_FALSE(journal_left());
	}
	// Stopped while its first version was made: the rerun starts afresh.
	for (int first = 1; first <= first_journal_writes; ++first) {
		board(original);
		ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(first) + ",end").status,
		          fault_end_status);
		EXPECT_FALSE(fs::exists(journal()));
		EXPECT_EQ(test::run_program("yrtroll", dir()).status, 0);
		EXPECT_TRUE(test::same_bytes(closed, users()));
		EXPECT_FALSE(journal_left());
	}
}

// Journals no close writes: each refused with its advice, the user file
// untouched; following the advice gives one clean run.
TEST_P(Close, AForgedJournalIsRefused)
{
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	// A run stopped at its first store leaves a journal, named and filled
	// with the user file's identity as the programs tell it, and nothing
	// else changed.
	board(original);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write," + std::to_string(first_journal_writes + 1) + ",end")
	              .status,
	          fault_end_status);
	const fs::path left = journal();
	auto made = std::make_unique<JournalSpan>();
	ASSERT_EQ(read_journal(left.string().c_str(), *made), JournalState::found);
	const FileIdentity identity = made->user_file;
	struct Forgery {
		const char* name;
		void (*forge)(JournalSpan& span);
		std::string_view reason;
	};
	const Forgery forgeries[] = {
	    {"offset_inside_a_record", [](JournalSpan& s) { s.offset = 1000; }, journal_damaged},
	    {"offset_past_the_end", [](JournalSpan& s) { s.offset = 1000 * record_size * records_per_span; },
	     journal_not_this_file},
	    {"step_of_no_program", [](JournalSpan& s) { s.step = static_cast<CloseStep>(3); }, journal_damaged},
	    {"totals_not_the_files", [](JournalSpan& s) { s.entries[0].total[1] = '9'; }, journal_not_this_file},
	};
	for (const Forgery& f : forgeries) {
		SCOPED_TRACE(f.name);
		board(original);
		auto span = std::make_unique<JournalSpan>();
		span->sequence = 1;
		span->user_file = identity;
		span->offset = records_per_span * record_size;
		span->records = std::min<std::size_t>(300, records_per_span);
		span->totals_hash = totals_hash_start;
		for (std::size_t i = 0; i < span->records; ++i) {
			UserRecord record;
			std::copy_n(original.begin() + static_cast<std::ptrdiff_t>((records_per_span + i) * record_size),
			            record_size, record.bytes.begin());
			span->entries[i] = fields_of(record);
		}
		f.forge(*span);
		auto bytes = std::make_unique<std::array<unsigned char, journal_slot_size>>();
		std::size_t size = encode_journal(*span, *bytes);
		test::write_file(left, std::span(*bytes).first(size));
		test::Run r = test::run_program("yrtroll", dir());
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, "Can't open USERS.DAT ");
		EXPECT_NE(r.errors.find(std::string(f.reason)), std::string::npos) << r.errors;
		EXPECT_TRUE(test::same_bytes(original, users()));
		fs::remove(left);
		EXPECT_EQ(test::run_program("yrtroll", dir()).status, 0);
		EXPECT_TRUE(test::same_bytes(closed, users()));
	}
}

// A link planted at the journal's name is never written through, and no
// journal of release 1.1 is taken for one of this release.
TEST_P(Close, NoLinkAndNoOldJournalIsTakenForTheJournal)
{
	if (test::windows_programs())
		GTEST_SKIP() << "a symbolic link needs a right of its own on Windows";
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	board(original);
	test::write_file(path("target"), "kept");
	// The name the POSIX build gives the journal.
	fs::path name;
	{
		FileHandle file = open_shared_read(path("USERS.DAT").string().c_str());
		FileIdentity identity;
		ASSERT_TRUE(file_identity(file, identity));
		name = journal_path(journal_folder(path("USERS.DAT").string().c_str()), identity);
	}
	fs::create_symlink(path("target"), name);
	test::Run r = test::run_program("yrtroll", dir());
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.output, "Can't open USERS.DAT ");
	EXPECT_NE(r.errors.find(std::string(journal_not_a_file)), std::string::npos) << r.errors;
	EXPECT_EQ(test::text_of(test::read_file(path("target"))), "kept");
	EXPECT_TRUE(test::same_bytes(original, users()));
	fs::remove(journal());

	test::write_file(path("USERS.DAT" + std::string(legacy_journal_suffix)), "YRTCLOSE");
	r = test::run_program("yrtback", dir());
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.errors.find(std::string(journal_legacy)), std::string::npos) << r.errors;
	EXPECT_TRUE(test::same_bytes(original, users()));
	fs::remove(path("USERS.DAT" + std::string(legacy_journal_suffix)));
	EXPECT_EQ(test::run_program("yrtroll", dir()).status, 0);
	EXPECT_TRUE(test::same_bytes(closed, users()));
}

// ---- What each refusal says ---------------------------------------------------------

// What is left at the journal's names, and what the programs that meet it
// say on standard error: the file they judged and the real reason, the same
// from every program, with advice that loses no post.
struct Refusal {
	const char* name;
	// Makes the board's state; returns the path of the file judged.
	fs::path (*arrange)(const fs::path& dir, const std::string& journal_name);
	std::vector<const char*> programs;   // yrtcheck included where it says the same
	const char* output;                  // of yrtroll and yrtback; the bulletins' is " Can't read USERS.DAT"
	std::string_view before;             // the reason's text after the path, up to `after`
	std::string_view after;              // the end of the line
	bool as_root = false;                // a row only where the tests run as root
};

fs::path planted_file(const fs::path& dir, const std::string& journal_name)
{
	test::write_file(dir / journal_name, "notes the sysop kept\n");
	return dir / journal_name;
}

fs::path another_accounts_file(const fs::path& dir, const std::string& journal_name)
{
	test::write_file(dir / journal_name, "YRTJNL03");
	EXPECT_EQ(::chown((dir / journal_name).c_str(), 65534, 65534), 0);
	return dir / journal_name;
}

fs::path new_journal_kept(const fs::path& dir, const std::string& journal_name)
{
	fs::path fresh = dir / (journal_name + std::string(journal_new_suffix));
	fs::create_directory(fresh);
	test::write_file(fresh / "kept", "kept");
	return fresh;
}

fs::path release_1_1_journal(const fs::path& dir, const std::string&)
{
	test::write_file(dir / ("USERS.DAT" + std::string(legacy_journal_suffix)), "YRTCLOSE");
	return dir / ("USERS.DAT" + std::string(legacy_journal_suffix));
}

// A close stopped in its second span whose journal was kept aside, then
// finished; the next month's close ran; the journal came back (a close
// finished through another name leaves its journal so).
fs::path stale_journal(const fs::path& dir, const std::string& journal_name)
{
	Bytes users = test::user_file_of(roll_over_board());
	int n = in_second_span(users, roll_over);
	EXPECT_EQ(test::run_with_fault("yrtroll", dir, "write," + std::to_string(n) + ",end").status, fault_end_status);
	Bytes kept = test::read_file(dir / journal_name);
	EXPECT_EQ(test::run_program("yrtroll", dir).status, 0);
	users = test::read_file(dir / "USERS.DAT");
	add_posts(users);
	test::write_file(dir / "USERS.DAT", users);
	EXPECT_EQ(test::run_program("yrtroll", dir).status, 0);
	test::write_file(dir / journal_name, kept);
	return dir / journal_name;
}

// A stopped close's journal and a copy of it under another name.
fs::path journal_and_a_copy(const fs::path& dir, const std::string& journal_name)
{
	EXPECT_EQ(test::run_with_fault("yrtroll", dir, "write,10,end").status, fault_end_status);
	fs::copy_file(dir / journal_name, dir / (std::string(journal_prefix) + "zcopy"));
	return dir / journal_name;
}

const Refusal refusals[] = {
    {"two_journals_of_the_file", journal_and_a_copy, {"yrtroll", "yrtback", "yrtcheck"}, "Can't open USERS.DAT ",
     journal_several, journal_several_after},
    {"a_stale_journal_of_a_finished_close", stale_journal, {"yrtroll", "yrtback", "yrtcheck"},
     "Can't open USERS.DAT ", journal_not_this_file, ""},
    {"a_file_planted_at_the_journals_name", planted_file, {"yrtroll", "yrtback", "yrtcheck"},
     "Can't open USERS.DAT ", journal_not_a_journal, ""},
    {"another_accounts_file_at_the_journals_name", another_accounts_file, {"yrtroll", "yrtback", "yrtcheck"},
     "Can't open USERS.DAT ", journal_refused, journal_refused_after, true},
    {"a_new_journal_that_cant_be_removed", new_journal_kept, {"yrtroll", "yrtback"}, "Can't write USERS.DAT ",
     "", journal_new_unremovable_after},
    {"a_journal_of_release_1_1", release_1_1_journal, {"yrtroll", "yrtback", "yrtall", "yrtmonth", "yrtcheck"},
     "Can't open USERS.DAT ", journal_legacy, ""},
};

class JournalRefusal : public test::WalkedCases<Refusal, CloseBoard> {};

TEST_P(JournalRefusal, NamesTheFileJudgedAndTheRealReason)
{
	const Refusal& c = test_case();
	if (c.as_root && (test::windows_programs() || ::geteuid() != 0))
		GTEST_SKIP() << "only a run as root refuses another account's file";
	Bytes original = test::user_file_of(roll_over_board());
	board(original);
	test::write_file(path("yrt_post.cfg"), bulletin_settings);
	std::string name = std::string(journal_prefix) + hex(identity_of(path("USERS.DAT")).index);
	const std::string judged = c.arrange(dir(), name).string();
	// The Windows programs under Wine name its folder in their own way.
	const std::string named = test::windows_programs() ? fs::path(judged).filename().string() : judged;
	original = users();
	for (std::string_view program : c.programs) {
		SCOPED_TRACE(program);
		test::Run r = test::run_program(program, dir());
		if (program == "yrtcheck") {
			EXPECT_NE(r.output.find((test::windows_programs() ? named : "the journal \"" + judged) + "\"" +
			                        std::string(c.before)),
			          std::string::npos)
			    << r.output;
			continue;
		}
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.output, program.starts_with("yrtroll") || program.starts_with("yrtback")
		                        ? std::string(c.output)
		                        : std::string(" Can't read USERS.DAT"));
		// "PROGRAM: ", the file judged (after the text that names what it
		// is, where one does), its reason, and the end of the advice.
		std::string start = std::string(program) + ": ";
		EXPECT_TRUE(r.errors.starts_with(start)) << r.errors;
		std::size_t at = r.errors.find(named);
		ASSERT_NE(at, std::string::npos) << r.errors;
		EXPECT_EQ(r.errors.substr(at + named.size(), c.before.size()), c.before) << r.errors;
		EXPECT_TRUE(r.errors.ends_with(std::string(c.after) + "\n")) << r.errors;
		EXPECT_EQ(r.errors.find("a link, a folder"), std::string::npos) << r.errors;
		EXPECT_EQ(r.errors.find("put back the user file's backup from before the close,"), std::string::npos)
		    << r.errors;
	}
	EXPECT_TRUE(test::same_bytes(original, users()));
}

INSTANTIATE_TEST_SUITE_P(, JournalRefusal, ::testing::Combine(::testing::ValuesIn(refusals), test::both_walks()),
                         test::walked_names([](const Refusal& c) { return c.name; }));

// ---- The bulletins after a stopped close -------------------------------------------

TEST_P(Close, TheBulletinsRefuseAHalfClosedFile)
{
	Bytes original = test::user_file_of(roll_over_board());
	board(original);
	test::write_file(path("yrt_post.cfg"), bulletin_settings);
	ASSERT_EQ(test::run_with_fault("yrtroll", dir(), "write,10,end").status, fault_end_status);
	for (const char* program : {"yrtall", "yrtmonth"}) {
		test::Run r = test::run_program(program, dir());
		EXPECT_EQ(r.status, 1) << program;
		EXPECT_EQ(r.output, " Can't read USERS.DAT") << program;
		EXPECT_TRUE(r.errors.starts_with(std::string(program) + ": ")) << r.errors;
		EXPECT_TRUE(r.errors.ends_with(journal().filename().string() + std::string(journal_left_for_bulletins) + "\n"))
		    << r.errors;
	}
	EXPECT_FALSE(fs::exists(path("yrt_all.asc")));
	EXPECT_FALSE(fs::exists(path("yrt_month.asc")));
	ASSERT_EQ(test::run_program("yrtroll", dir()).status, 0);
	for (const char* program : {"yrtall", "yrtmonth"})
		EXPECT_EQ(test::run_program(program, dir()).status, 0) << program;
}

// ---- Runs at the same time ---------------------------------------------------------

// A month close caught in the middle: yrtroll waits before its first field
// store, holding the lock with its journal written, while the test runs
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
		test::write_file(path("yrt_post.cfg"), bulletin_settings);
		running = std::thread([this] {
			first = test::run_with_fault("yrtroll", dir(), "write," + std::to_string(first_journal_writes + 1) + ",wait");
		});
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
			EXPECT_FALSE(journal_left());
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
		EXPECT_EQ(here.errors, std::string(program) + ": " + std::string(lock_held) + "USERS.DAT\n");
		test::Run there = test::run_program(program, path("other"));
		EXPECT_EQ(there.status, 1);
		EXPECT_EQ(there.output, "Can't lock HARD.DAT ");
	}
	for (const auto& entry : fs::directory_iterator(path("other")))
		EXPECT_FALSE(entry.path().filename().string().starts_with(journal_prefix));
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

// A close that starts while a bulletin run reads the user file waits for
// it, and then closes the month once.
TEST_P(Close, ACloseWaitsForABulletinRun)
{
	if (test::windows_programs())
		GTEST_SKIP() << "the test looks for the bulletin run's lock with flock, which Windows' lock isn't";
	Bytes original = test::user_file_of(roll_over_board());
	Bytes closed = clean_run("yrtroll", original);
	board(original);
	test::write_file(path("yrt_post.cfg"), bulletin_settings);
	// yrtall pauses at its first read of the user file, holding its lock.
	test::Run bulletin;
	std::thread reading([this, &bulletin] {
		bulletin = test::run_with_fault("yrtall", dir(), "read,1,wait," + path("USERS.DAT").string());
	});
	int look = ::open(path("USERS.DAT").c_str(), O_RDONLY);
	ASSERT_GE(look, 0);
	bool held = false;
	for (int tries = 0; tries < 200 && !held; ++tries) {
		held = ::flock(look, LOCK_EX | LOCK_NB) != 0;
		if (!held) {
			::flock(look, LOCK_UN);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
	::close(look);
	test::Run r;
	if (held)
		r = test::run_program("yrtroll", dir());
	reading.join();
	ASSERT_TRUE(held);
	EXPECT_EQ(bulletin.status, 0) << bulletin.output;
	EXPECT_EQ(r.status, 0) << r.output << r.errors;
	EXPECT_TRUE(test::same_bytes(closed, users()));
}

INSTANTIATE_TEST_SUITE_P(Walks, Close, test::both_walks(), test::walked_name);
INSTANTIATE_TEST_SUITE_P(Walks, CaughtClose, test::both_walks(), test::walked_name);

// ---- The journal's bytes -----------------------------------------------------------

TEST(JournalFormat, ReadsBackWhatItWrote)
{
	auto span = std::make_unique<JournalSpan>();
	span->sequence = 7;
	span->step = CloseStep::roll_back;
	span->flags = journal_order_unsure;
	span->user_file = {0x0102030405060708u, 0x1112131415161718u};
	span->boot[0] = 0xAB;
	span->offset = 3 * records_per_block * record_size;
	span->records = 2;
	span->totals_hash = 0x2122232425262728u;
	span->after_hash = 0x3132333435363738u;
	span->started = 1796083500;   // 2026-12-01 00:05 UTC
	span->entries[0].total.fill(0xB0);
	span->entries[0].counter = {0x34, 0x12};
	span->entries[1].total[0] = 0x20;
	span->entries[1].counter = {0xFF, 0xFF};
	auto bytes = std::make_unique<std::array<unsigned char, journal_slot_size>>();
	std::size_t size = encode_journal(*span, *bytes);
	EXPECT_EQ(size, journal_header_size + 2 * journal_entry_size + journal_hash_size);
	EXPECT_TRUE(std::equal(journal_magic.begin(), journal_magic.end(), bytes->begin()));
	EXPECT_EQ((*bytes)[8], 7);      // the sequence, little-endian
	EXPECT_EQ((*bytes)[7], '3');    // the layout of this release
	EXPECT_EQ((*bytes)[16], 2);     // the step
	EXPECT_EQ((*bytes)[17], 1);     // the flags
	EXPECT_EQ((*bytes)[24], 0x08);  // the volume
	EXPECT_EQ((*bytes)[39], 0x11);  // the index's last byte
	EXPECT_EQ((*bytes)[80], 0x38);  // the hash of the totals after the span
	EXPECT_EQ((*bytes)[88], 0x2C);  // the start, little-endian
	EXPECT_EQ((*bytes)[91], 0x6B);
	EXPECT_EQ(journal_header_size, 96u);
	EXPECT_EQ((*bytes)[96], 0xB0);  // the first record's fields follow the header

	auto back = std::make_unique<JournalSpan>();
	ASSERT_TRUE(decode_journal(std::span(*bytes).first(size), *back));
	EXPECT_EQ(back->sequence, 7u);
	EXPECT_EQ(back->step, span->step);
	EXPECT_EQ(back->user_file, span->user_file);
	EXPECT_EQ(back->boot, span->boot);
	EXPECT_EQ(back->offset, span->offset);
	EXPECT_EQ(back->records, 2u);
	EXPECT_EQ(back->totals_hash, span->totals_hash);
	EXPECT_EQ(back->flags, journal_order_unsure);
	EXPECT_EQ(back->after_hash, span->after_hash);
	EXPECT_EQ(back->started, span->started);
	EXPECT_EQ(back->entries[0].total, span->entries[0].total);
	EXPECT_EQ(back->entries[1].counter, span->entries[1].counter);
	// Bytes left after the hash mean nothing.
	EXPECT_TRUE(decode_journal(std::span(*bytes).first(size + 100), *back));

	// A slot cut short, or changed, is no version of the journal.
	EXPECT_FALSE(decode_journal(std::span(*bytes).first(size - 1), *back));
	for (std::size_t at : {std::size_t{0}, std::size_t{16}, std::size_t{17}, std::size_t{56}, std::size_t{72},
	                       std::size_t{80}, std::size_t{88}, journal_header_size + 60, size - 1}) {
		auto changed = std::make_unique<std::array<unsigned char, journal_slot_size>>(*bytes);
		(*changed)[at] ^= 0x40;
		EXPECT_FALSE(decode_journal(std::span(*changed).first(size), *back)) << at;
	}
}

// A slot whose count of records is none, or more than a span holds, is no
// version of the journal, even with its hash made right over the entries
// it claims and room for them in the slot: a rerun never reads entries
// past those of a span.
TEST(JournalFormat, ACountNoSpanHasIsRefused)
{
	auto span = std::make_unique<JournalSpan>();
	span->sequence = 1;
	span->records = records_per_span;
	auto bytes = std::make_unique<std::array<unsigned char, journal_slot_size>>();
	std::size_t size = encode_journal(*span, *bytes);
	auto back = std::make_unique<JournalSpan>();
	ASSERT_TRUE(decode_journal(std::span(*bytes).first(size), *back));
	for (std::size_t count : {std::size_t{0}, records_per_span + 1, records_per_span + 5}) {
		SCOPED_TRACE(count);
		std::size_t end = journal_header_size + count * journal_entry_size;
		ASSERT_LE(end + journal_hash_size, journal_slot_size);
		auto forged = std::make_unique<std::array<unsigned char, journal_slot_size>>(*bytes);
		for (std::size_t i = 0; i < 4; ++i)
			(*forged)[64 + i] = static_cast<unsigned char>(count >> (8 * i));
		std::fill(forged->begin() + static_cast<std::ptrdiff_t>(size - journal_hash_size), forged->end(), 0);
		std::uint64_t hash = journal_slot_hash(std::span(*forged).first(end));
		for (std::size_t i = 0; i < journal_hash_size; ++i)
			(*forged)[end + i] = static_cast<unsigned char>(hash >> (8 * i));
		EXPECT_FALSE(decode_journal(std::span(*forged), *back));
	}
}

// The journals' names a folder may hold: each tells the index it carries,
// whatever volume number a name of release 1.2 shows; nothing else is taken
// for a journal's name.
TEST(JournalName, TellsTheIndexItCarries)
{
	struct Case {
		std::string_view name;
		JournalName kind;
		std::uint64_t index;
		bool made_new;
	};
	const Case cases[] = {
	    {"yrtclose-1a2b3c", JournalName::this_release, 0x1a2b3c, false},
	    {"yrtclose-0", JournalName::this_release, 0, false},
	    {"yrtclose-1a2b3c.new", JournalName::this_release, 0x1a2b3c, true},
	    {"yrtclose-803-1a2b3c", JournalName::release_1_2, 0x1a2b3c, false},
	    {"yrtclose-2e-1a2b3c.new", JournalName::release_1_2, 0x1a2b3c, true},
	    {"yrtclose-ffffffffffffffff", JournalName::this_release, 0xffffffffffffffffu, false},
	    {"yrtclose-", JournalName::none, 0, false},
	    {"yrtclose-1A2B", JournalName::none, 0, false},
	    {"yrtclose-01a", JournalName::none, 0, false},
	    {"yrtclose-1ffffffffffffffff", JournalName::none, 0, false},
	    {"yrtclose-803-", JournalName::none, 0, false},
	    {"yrtclose-1-2-3", JournalName::none, 0, false},
	    {"yrtclose-zcopy", JournalName::none, 0, false},
	    {"USERS.DAT.yrtclose", JournalName::none, 0, false},
	};
	for (const Case& c : cases) {
		JournalNameParts parts = journal_name_parts(c.name);
		EXPECT_EQ(parts.kind, c.kind) << c.name;
		if (c.kind != JournalName::none) {
			EXPECT_EQ(parts.index, c.index) << c.name;
			EXPECT_EQ(parts.made_new, c.made_new) << c.name;
		}
	}
	// This release names the journal by the index alone.
	EXPECT_EQ(journal_path("/srv/bbs", {0x803, 0x1a2b3c}), "/srv/bbs/yrtclose-1a2b3c");
}

} // namespace
} // namespace yrt
