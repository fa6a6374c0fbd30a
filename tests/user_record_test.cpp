// SPDX-License-Identifier: MIT
#include "user_record.h"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace yrt {
namespace {

using test::Bytes;
using test::bytes_of;
using test::rolled_total;
using test::text_of;

// The 50 bytes at offset 215 that the value is read from: `field` and then zero bytes.
std::uint16_t value_of(std::string_view field)
{
	std::array<unsigned char, stored_total_value_size> bytes{};
	std::copy_n(field.begin(), std::min(field.size(), bytes.size()), bytes.begin());
	return stored_total_value(bytes);
}

TEST(StoredTotalValue, ReadsTheFieldAsText)
{
	struct Case {
		std::string_view field;
		std::uint16_t value;
	};
	for (Case c : {Case{" 1234\xB0\xB0\xB0", 1234},
	               Case{std::string_view("\0" "1290", 5), 0},   // emptied: the old digits stay
	               Case{"", 0},                                 // all zero bytes
	               Case{"\x05" "ABCDE", 0},                     // a real length byte
	               Case{" 40000", 40000}, Case{" 65536", 0}, Case{"-5", 65531},
	               Case{"\t\r\n 7", 7}})
		EXPECT_EQ(value_of(c.field), c.value) << text_of(bytes_of(c.field));
}

TEST(StoredTotalValue, ReadsPastOffset255)
{
	// The value is read from 50 bytes, so digits may run on past the text positions.
	EXPECT_EQ(value_of(" " + std::string(45, '0') + "1234"), 1234);
	// Only 50 bytes are read: of 47 zeros and "1234" the value sees "12".
	EXPECT_EQ(value_of(" " + std::string(47, '0') + "1234"), 12);
}

TEST(UserRecordFields, NameStatusCounterAndText)
{
	UserRecord r = test::make_record({.name = "JOHN DOE", .stored_total = bytes_of(" 12\xB0"),
	                                  .month_counter = 0x1234, .status = 0x08});
	EXPECT_EQ(text_of(user_name(r)), "JOHN DOE");
	EXPECT_TRUE(is_excluded(r));
	EXPECT_EQ(month_counter(r), 4660);
	EXPECT_EQ(text_of(stored_total_text(r)), "12\xB0");
	EXPECT_EQ(stored_total_value(r), 12);
}

TEST(UserRecordFields, ExcludedFlagIsBitThree)
{
	for (unsigned char status : {0x08, 0xFF, 0x0F})
		EXPECT_TRUE(is_excluded(test::make_record({.status = status}))) << int(status);
	for (unsigned char status : {0x00, 0xF7, 0x07})
		EXPECT_FALSE(is_excluded(test::make_record({.status = status}))) << int(status);
}

TEST(UserRecordFields, TextsEndAtTheRecordWithoutNul)
{
	UserRecord r;
	r.bytes.fill('N');
	EXPECT_EQ(user_name(r).size(), record_size - name_offset);
	EXPECT_EQ(stored_total_text(r).size(), record_size - stored_total_text_offset);
}

TEST(UserRecordFields, EmptiedTotalKeepsItsTextForTheAllTimeBulletin)
{
	UserRecord r = test::make_record({.stored_total = bytes_of(std::string_view("\0" "1290\xB0", 6))});
	EXPECT_EQ(stored_total_value(r), 0);
	EXPECT_EQ(text_of(stored_total_text(r)), "1290\xB0");
}

// Each writer gives its field the form the tests encode on their own, and
// leaves every other byte of the record as it was.
TEST(UserRecordWriters, WriteOnlyTheirFieldInItsForm)
{
	const Bytes old_total = rolled_total("1290");
	const UserRecord before = test::make_record({.stored_total = old_total, .month_counter = 7});
	auto expect_record = [](const UserRecord& actual, const Bytes& total, std::uint16_t counter) {
		EXPECT_TRUE(test::same_bytes(
		    test::make_record({.stored_total = total, .month_counter = counter}).bytes, actual.bytes));
	};
	for (std::uint16_t total : {0, 7, 1290, 40000, 65535}) {
		UserRecord r = before;
		EXPECT_EQ(write_rolled_total(total, stored_total_field(r)), stored_total_size);
		expect_record(r, rolled_total(std::to_string(total)), 7);
	}
	UserRecord emptied = before;
	EXPECT_EQ(write_emptied_total(stored_total_field(emptied)), 1u);
	expect_record(emptied, test::emptied_total(old_total), 7);
	for (std::uint16_t counter : {0, 0xFF, 0x100, 0x1234, 0xFFFF}) {
		UserRecord r = before;
		write_month_counter(counter, month_counter_field(r));
		expect_record(r, old_total, counter);
	}
}

} // namespace
} // namespace yrt
