// SPDX-License-Identifier: MIT
// The bulletin programs' read-only scan of the user file, on real files: it
// asks the system for the stretches ahead itself, and must still hand out
// every whole record once, in order, over many stretches and after a rewind.

#include "files.h"
#include "support.h"
#include "user_file.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace yrt {
namespace {

class UserFileScan : public test::ScratchDir {
protected:
	// A user file of `records` records, each with its index as its month
	// counter, and `tail` bytes of a record that was never finished.
	void write_board(std::size_t records, std::size_t tail)
	{
		std::vector<test::RecordFields> fields(records);
		for (std::size_t i = 0; i < records; ++i)
			fields[i].month_counter = static_cast<std::uint16_t>(i);
		test::Bytes file = test::user_file_of(fields);
		file.resize(file.size() + tail, 0x41);
		test::write_file(path("USERS.DAT"), file);
	}

	// The counters of the next `limit` records the scan hands out, or of all
	// that are left.
	static std::vector<std::uint16_t> counters(SharedUserFile& user_file, std::size_t limit = SIZE_MAX)
	{
		std::vector<std::uint16_t> seen;
		while (seen.size() < limit) {
			const UserRecord* record = next_user_record(user_file);
			if (!record)
				break;
			seen.push_back(month_counter(*record));
		}
		return seen;
	}

	static std::vector<std::uint16_t> first_counters(std::size_t records)
	{
		std::vector<std::uint16_t> expected(records);
		for (std::size_t i = 0; i < records; ++i)
			expected[i] = static_cast<std::uint16_t>(i);
		return expected;
	}
};

// Three stretches and a half, so that the scan asks ahead several times,
// and a rewind in the middle of the second, after which the stretches are
// asked for again from the first record.
TEST_F(UserFileScan, EveryRecordOnceInOrderOverManyStretchesAndAfterARewind)
{
	constexpr std::size_t stretch_records = read_ahead_blocks * records_per_block;
	constexpr std::size_t records = 3 * stretch_records + stretch_records / 2 + 5;
	write_board(records, 300);
	SharedUserFile user_file;
	ASSERT_TRUE(open_user_file_shared(path("USERS.DAT").string().c_str(), user_file));

	EXPECT_EQ(counters(user_file, stretch_records + 7), first_counters(stretch_records + 7));
	rewind_user_file(user_file);
	EXPECT_EQ(counters(user_file), first_counters(records));
	EXPECT_FALSE(user_file.read_failed);
	EXPECT_EQ(next_user_record(user_file), nullptr);
}

// A board smaller than one block, and an empty one: the stretch asked for
// lies past the end of the file, which the scan must not take for records.
TEST_F(UserFileScan, AStretchPastTheEndGivesNoRecords)
{
	for (std::size_t records : {std::size_t{0}, std::size_t{1}, std::size_t{13}}) {
		write_board(records, 17);
		SharedUserFile user_file;
		ASSERT_TRUE(open_user_file_shared(path("USERS.DAT").string().c_str(), user_file));
		EXPECT_EQ(counters(user_file), first_counters(records)) << records;
		EXPECT_FALSE(user_file.read_failed) << records;
	}
}

} // namespace
} // namespace yrt
