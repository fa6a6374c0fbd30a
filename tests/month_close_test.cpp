// SPDX-License-Identifier: MIT
#include "month_close.h"

#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace yrt {
namespace {

using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;

// A record with the step's writes put in place, as the walk would leave it.
UserRecord applied(const UserRecord& record, const FieldWrites& writes)
{
	UserRecord out = record;
	std::copy_n(writes.total.begin(), writes.total_length, out.bytes.begin() + stored_total_offset);
	std::copy(writes.counter.begin(), writes.counter.end(), out.bytes.begin() + month_counter_offset);
	return out;
}

struct StepCase {
	const char* name;
	Bytes total_before;
	std::uint16_t counter_before;
	Bytes total_after;     // 41 bytes from offset 215 afterwards
	std::uint16_t counter_after;
};

Bytes with_nul_prefix(std::string_view text)
{
	Bytes b(text.size() + 1, 0);
	std::copy(text.begin(), text.end(), b.begin() + 1);
	return b;
}

// The rolled-over total of `digits` as a roll-back leaves it.
Bytes emptied(std::string_view digits)
{
	return test::emptied_total(rolled_total(digits));
}

Bytes field(const Bytes& start)
{
	Bytes b(stored_total_size, 0);
	std::copy(start.begin(), start.end(), b.begin());
	return b;
}

class RollOver : public ::testing::TestWithParam<StepCase> {};
class RollBack : public ::testing::TestWithParam<StepCase> {};

void check_step(const StepCase& c, RecordStep step)
{
	UserRecord before = test::make_record({.stored_total = c.total_before,
	                                       .month_counter = c.counter_before});
	UserRecord after = applied(before, step(before));
	EXPECT_TRUE(test::same_bytes(field(c.total_after),
	                             std::span(after.bytes).subspan(stored_total_offset, stored_total_size)));
	EXPECT_EQ(month_counter(after), c.counter_after);
}

TEST_P(RollOver, WritesTheSumAsTextAndZeroesTheCounter)
{
	check_step(GetParam(), roll_over);
}

TEST_P(RollBack, EmptiesTheTotalIntoTheCounter)
{
	check_step(GetParam(), roll_back);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RollOver,
    ::testing::Values(
        StepCase{"adds_counter", rolled_total("1234"), 56, rolled_total("1290"), 0},
        StepCase{"empty_total", {}, 7, rolled_total("7"), 0},
        StepCase{"emptied_total_old_digits_gone", with_nul_prefix("1290\xB0"), 1300,
                 rolled_total("1300"), 0},
        StepCase{"zero_counter_rewritten", bytes_of(" 0042"), 0, rolled_total("42"), 0},
        StepCase{"real_length_byte_reads_zero", bytes_of("\x05HELLO"), 9, rolled_total("9"), 0},
        StepCase{"above_32767_plain_digits", rolled_total("39990"), 10, rolled_total("40000"), 0},
        StepCase{"sum_capped_at_65535", rolled_total("60000"), 10000, rolled_total("65535"), 0},
        StepCase{"both_zero", {}, 0, rolled_total("0"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Records, RollBack,
    ::testing::Values(
        StepCase{"moves_total", rolled_total("1290"), 0, emptied("1290"), 1290},
        StepCase{"adds_counter", rolled_total("1290"), 10, emptied("1290"), 1300},
        StepCase{"empty_total_keeps_counter", {}, 33, {}, 33},
        StepCase{"rolled_back_twice_keeps_counter", with_nul_prefix("1290"), 1290,
                 field(with_nul_prefix("1290")), 1290},
        StepCase{"sum_capped_at_65535", rolled_total("60000"), 10000, emptied("60000"), 65535}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RollOverThenBack, GivesBackTheCountersOfEmptyTotals)
{
	std::mt19937 random(20261223);
	for (int i = 0; i < 200; ++i) {
		auto counter = static_cast<std::uint16_t>(random());
		UserRecord start = test::make_record({.month_counter = counter});
		UserRecord rolled = applied(start, roll_over(start));
		UserRecord back = applied(rolled, roll_back(rolled));
		EXPECT_EQ(month_counter(back), counter);
		EXPECT_EQ(stored_total_value(back), 0);
	}
}

// ---- the walk, with the board writing meanwhile

// The board's user file in the test below. The step is a plain function, so
// the file it writes as the board is named here.
std::filesystem::path board_file;

// Rolls a record over just after the board, between the walk's read of the
// record and its writes, has raised the month counter of RAISED (record 1)
// to 1, as it does when that user posts.
FieldWrites roll_over_while_raised_posts(const UserRecord& record)
{
	if (test::text_of(user_name(record)) == "RAISED") {
		Bytes users = test::read_file(board_file);
		test::put_fields(users, 1, rolled_total("12"), 1);
		test::write_file(board_file, users);
	}
	return roll_over(record);
}

// Each test of the walk runs once for each walk (see test::walks_here).
class UpdateWalk : public test::Walked<test::Walk> {};

// On a file that is already rolled over every write of the step would change
// nothing, so none is made, and the counter the board raised meanwhile keeps
// the raise.
TEST_P(UpdateWalk, KeepsACounterTheBoardRaisedDuringTheWalk)
{
	if (!walks_here())
		return;
	const RecordFields user_records[] = {
	    {.name = "FIRST", .stored_total = rolled_total("40")},
	    {.name = "RAISED", .stored_total = rolled_total("12")},
	    {.name = "LAST", .stored_total = rolled_total("7")},
	};
	const Bytes before = test::user_file_of(user_records);
	test::write_file(path("USERS.DAT"), before);
	board_file = path("USERS.DAT");
	{
		FileHandle file = open_user_file_update(board_file.string().c_str());
		ASSERT_TRUE(file.is_open());
		EXPECT_EQ(update_walk(file, roll_over_while_raised_posts, nullptr), WalkResult::done);
	}
	Bytes expected = before;
	test::put_fields(expected, 1, rolled_total("12"), 1);
	EXPECT_TRUE(test::same_bytes(expected, test::read_file(path("USERS.DAT"))));
}

// A step that plays the board once, on the `call`-th time it is given
// record `index` ("USER index"): it cuts the file to `cut_to` bytes, or
// without one raises the month counter of record `raised` by one. The mapped
// walk gives the step each record that changes twice (to find the span to
// map, and at its store), the write path once.
struct BoardDeed {
	std::size_t index = 0;
	int call = 1;
	std::uintmax_t cut_to = 0;
	std::size_t raised = 0;
	int calls = 0;
};
BoardDeed deed;

FieldWrites roll_over_with_deed(const UserRecord& record)
{
	if (test::text_of(user_name(record)) == "USER " + std::to_string(deed.index) && ++deed.calls == deed.call) {
		if (deed.cut_to > 0) {
			std::filesystem::resize_file(board_file, deed.cut_to);
		} else {
			// In place, as the board writes.
			Bytes users = test::read_file(board_file);
			auto counter = static_cast<std::uint16_t>(
			    test::month_counter_of(std::span(users).subspan(deed.raised * record_size, record_size)) + 1);
			const char bytes[] = {static_cast<char>(counter & 0xFF), static_cast<char>(counter >> 8)};
			std::fstream file(board_file, std::ios::in | std::ios::out | std::ios::binary);
			file.seekp(static_cast<std::streamoff>(deed.raised * record_size + month_counter_offset));
			file.write(bytes, sizeof bytes);
		}
	}
	return roll_over(record);
}

// Users 0, 1, ... with totals of 100 and counters of 1, 2, ...: a roll-over
// changes every record.
Bytes counting_board(std::size_t records)
{
	std::vector<RecordFields> users;
	for (std::size_t i = 0; i < records; ++i)
		users.push_back({.name = "USER " + std::to_string(i), .stored_total = rolled_total("100"),
		                 .month_counter = static_cast<std::uint16_t>(i + 1)});
	return test::user_file_of(users);
}

// Where the walk stores through a mapping, a count that the board adds
// while the block's stores are being made is closed with the rest: each
// record's fields are made from its bytes at its store. (The write path
// makes them from the block as read.)
TEST_P(UpdateWalk, ClosesACountAddedDuringTheStores)
{
	if (!walks_here())
		return;
	const Bytes before = counting_board(5);
	test::write_file(path("USERS.DAT"), before);
	board_file = path("USERS.DAT");
	deed = {.index = 1, .call = 2, .raised = 2};
	{
		FileHandle file = open_user_file_update(board_file.string().c_str());
		ASSERT_TRUE(file.is_open());
		if (!stores_through_mapping(file))
			GTEST_SKIP() << "the walk writes here";
		EXPECT_EQ(update_walk(file, roll_over_with_deed, nullptr), WalkResult::done);
	}
	Bytes expected = before;
	for (std::size_t i = 0; i < 5; ++i)
		test::put_fields(expected, i, rolled_total(std::to_string(100 + i + 1 + (i == 2))), 0);
	EXPECT_TRUE(test::same_bytes(expected, test::read_file(path("USERS.DAT"))));
}

INSTANTIATE_TEST_SUITE_P(Walks, UpdateWalk, test::both_walks(), test::walked_name);

// The board cuts the file during the walk, at the end of a record whose
// successor's fields lie in the next page of the file: before the walk maps
// the block, or while it stores. The walk ends as at the end of the file:
// every record before the cut is closed, and the file keeps its new length.
struct CutCase {
	const char* name;
	bool during_stores;
};

class UpdateWalkCut : public test::WalkedCases<CutCase> {};

TEST_P(UpdateWalkCut, EndsTheWalkAtTheCut)
{
	if (!walks_here())
		return;
	const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
	std::size_t kept = 2;
	while ((kept * record_size) % page + stored_total_offset < page)
		++kept;
	const Bytes before = counting_board(kept + 3);
	test::write_file(path("USERS.DAT"), before);
	board_file = path("USERS.DAT");
	{
		FileHandle file = open_user_file_update(board_file.string().c_str());
		ASSERT_TRUE(file.is_open());
		// The first sight of the first record cut away, or the store of the last one kept.
		deed = test_case().during_stores
		           ? BoardDeed{.index = kept - 1, .call = stores_through_mapping(file) ? 2 : 1}
		           : BoardDeed{.index = kept};
		deed.cut_to = kept * record_size;
		EXPECT_EQ(update_walk(file, roll_over_with_deed, nullptr), WalkResult::done);
	}
	Bytes expected(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(kept * record_size));
	for (std::size_t i = 0; i < kept; ++i)
		test::put_fields(expected, i, rolled_total(std::to_string(100 + i + 1)), 0);
	EXPECT_TRUE(test::same_bytes(expected, test::read_file(path("USERS.DAT"))));
}

INSTANTIATE_TEST_SUITE_P(Cuts, UpdateWalkCut,
                         ::testing::Combine(::testing::Values(CutCase{"before_the_mapping", false},
                                                              CutCase{"during_the_stores", true}),
                                            test::both_walks()),
                         test::walked_names([](const CutCase& c) { return c.name; }));

TEST(CappedSum, KeepsLargeSumsAt65535)
{
	EXPECT_EQ(capped_sum(1, 2), 3);
	EXPECT_EQ(capped_sum(65535, 0), 65535);
	EXPECT_EQ(capped_sum(65535, 1), 65535);
	EXPECT_EQ(capped_sum(32768, 32767), 65535);
	EXPECT_EQ(capped_sum(32768, 32768), 65535);
}

} // namespace
} // namespace yrt
