// SPDX-License-Identifier: MIT
#include "month_close.h"

#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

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

class UpdateWalk : public test::ScratchDir {};

// On a file that is already rolled over every write of the step would change
// nothing, so none is made, and the counter the board raised meanwhile keeps
// the raise.
TEST_F(UpdateWalk, KeepsACounterTheBoardRaisedDuringTheWalk)
{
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
