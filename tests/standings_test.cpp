// SPDX-License-Identifier: MIT
#include "standings.h"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace yrt {
namespace {

using test::Bytes;
using test::bytes_of;
using test::RecordFields;
using test::rolled_total;
using test::text_of;

std::string blanks(std::size_t n)
{
	return std::string(n, ' ');
}

std::string entry_string(const StandingsEntry& entry)
{
	auto nul = std::find(entry.text.begin(), entry.text.end(), 0);
	return std::string(entry.text.begin(), nul);
}

// The table is 40 KB; the tests keep theirs on the heap.
std::unique_ptr<Standings> empty_standings()
{
	return std::make_unique<Standings>();
}

StandingsEntry entry_of(std::string_view count_text, std::string_view name)
{
	auto s = empty_standings();
	standings_add(*s, bytes_of(count_text), bytes_of(name));
	return s->slots[0];
}

// ---------------------------------------------------------------- entry layout

struct LayoutCase {
	const char* name;
	std::string count_text;
	std::string user_name;
	std::string entry;
};

class EntryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EntryLayout, PlacesCountAndName)
{
	const LayoutCase& c = GetParam();
	StandingsEntry e = entry_of(c.count_text, c.user_name);
	EXPECT_EQ(entry_string(e), c.entry);
	EXPECT_LE(entry_string(e).size(), entry_max_length);
	// The rest of the slot is zero: the NUL and nothing behind it.
	for (std::size_t i = c.entry.size(); i < entry_size; ++i)
		EXPECT_EQ(e.text[i], 0) << "position " << i;
}

const std::string name58 = std::string(57, 'N') + "Z";
const std::string name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 12345678";

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryLayout,
    ::testing::Values(
        LayoutCase{"one_digit", "7", "ALICE", blanks(10) + "7" + blanks(10) + "ALICE"},
        LayoutCase{"five_digits", "12345", "BOB", blanks(10) + "12345" + blanks(6) + "BOB"},
        LayoutCase{"empty_count_text", "", "CAROL", blanks(21) + "CAROL"},
        LayoutCase{"leading_blank_and_sign_kept", " -5", "DAVE",
                   blanks(10) + " -5" + blanks(8) + "DAVE"},
        LayoutCase{"ten_characters", "1234567890", "EVE", blanks(10) + "1234567890 EVE"},
        LayoutCase{"eleven_characters_no_blank", "12345678901", "EVE",
                   blanks(10) + "12345678901EVE"},
        LayoutCase{"twelve_characters_name_follows", "123456789012", "EVE",
                   blanks(10) + "123456789012EVE"},
        LayoutCase{"empty_name", "3", "", blanks(10) + "3" + blanks(10)},
        LayoutCase{"name_of_35_gives_56", "3", name35, blanks(10) + "3" + blanks(10) + name35},
        LayoutCase{"name_of_58_fills_79", "99", name58, blanks(10) + "99" + blanks(9) + name58},
        LayoutCase{"name_of_59_cut_to_79", "99", name58 + "X",
                   blanks(10) + "99" + blanks(9) + name58},
        LayoutCase{"long_count_and_long_name_cut_to_79", std::string(20, '1'), name58,
                   blanks(10) + std::string(20, '1') + name58.substr(0, 49)},
        LayoutCase{"count_text_alone_past_79", std::string(90, '2'), "GONE",
                   blanks(10) + std::string(69, '2')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryLayout, NameOf35And58Lengths)
{
	EXPECT_EQ(entry_string(entry_of("3", name35)).size(), 56u);
	EXPECT_EQ(entry_string(entry_of("3", name58)).size(), 79u);
}

// ---------------------------------------------------------------- reading an entry

struct ValueCase {
	const char* name;
	std::string count_text;
	std::int32_t value;
};

class EntryValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(EntryValue, ReadsTheFirstTwentyCharacters)
{
	EXPECT_EQ(entry_value(entry_of(GetParam().count_text, "NAME")), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, EntryValue,
    ::testing::Values(
        ValueCase{"zero", "0", 0}, ValueCase{"small", "42", 42},
        ValueCase{"minus_five", "-5", -5}, ValueCase{"leading_blank", " 12", 12},
        ValueCase{"plus", "+8", 8},
        // No 16-bit wrap: 32768 and more are the positive numbers they are.
        ValueCase{"forty_thousand", "40000", 40000}, ValueCase{"u16_max", "65535", 65535},
        ValueCase{"six_digits", "123456", 123456},
        // The eleventh character stands at position 20, outside the first 20.
        ValueCase{"eleven_digits", "12345678901", 1234567890},
        ValueCase{"no_digits", "ABC", 0}, ValueCase{"empty", "", 0},
        // A count text that stops early: the blanks behind it end the number.
        ValueCase{"digits_then_letter", "12X3", 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryValue, EmptySlotReadsZeroAndEmptyName)
{
	StandingsEntry empty;
	EXPECT_EQ(entry_value(empty), 0);
	EXPECT_TRUE(entry_name(empty).empty());
}

TEST(EntryValue, TheNameDoesNotCount)
{
	// A name of digits begins at position 21, outside the first 20.
	EXPECT_EQ(entry_value(entry_of("5", "777")), 5);
}

TEST(EntryName, IsTheEntryFromPosition21)
{
	EXPECT_EQ(text_of(entry_name(entry_of("7", "ALICE"))), "ALICE");
	EXPECT_EQ(text_of(entry_name(entry_of("12345678901", "EVE"))), "EVE");
	EXPECT_EQ(text_of(entry_name(entry_of("3", name58 + "XYZ"))), name58);
	EXPECT_EQ(text_of(entry_name(entry_of("3", ""))), "");
	// With a count text of 12 characters or more the name begins later, and
	// position 21 still holds the count text's tail.
	EXPECT_EQ(text_of(entry_name(entry_of("123456789012", "EVE"))), "2EVE");
}

// ---------------------------------------------------------------- sort

TEST(StandingsSort, LargestFirstZeroAndNegativeBehind)
{
	auto s = empty_standings();
	const std::pair<const char*, const char*> added[] = {
	    {"3", "C"}, {"-7", "NEG"}, {"40000", "BIG"}, {"0", "ZERO"}, {"12", "B"}, {"100", "A"},
	};
	for (auto [count, name] : added)
		standings_add(*s, bytes_of(count), bytes_of(name));
	ASSERT_EQ(s->count, 6u);
	standings_sort(*s);
	std::vector<std::string> names;
	std::vector<std::int32_t> values;
	for (std::size_t i = 0; i < s->count; ++i) {
		names.push_back(text_of(entry_name(s->slots[i])));
		values.push_back(entry_value(s->slots[i]));
	}
	EXPECT_EQ(names, (std::vector<std::string>{"BIG", "A", "B", "C", "ZERO", "NEG"}));
	EXPECT_EQ(values, (std::vector<std::int32_t>{40000, 100, 12, 3, 0, -7}));
	// Whole slots move: every entry keeps its exact text.
	EXPECT_EQ(entry_string(s->slots[0]), blanks(10) + "40000" + blanks(6) + "BIG");
	for (std::size_t i = s->count; i < standings_slots; ++i)
		ASSERT_EQ(entry_string(s->slots[i]), "") << "slot " << i;
}

TEST(StandingsSort, EqualValuesKeepTheirEntries)
{
	// The order of equal values is not defined; only which entries come out.
	auto s = empty_standings();
	for (const char* name : {"P", "Q", "R"})
		standings_add(*s, bytes_of("50"), bytes_of(name));
	standings_add(*s, bytes_of("60"), bytes_of("TOP"));
	standings_sort(*s);
	EXPECT_EQ(text_of(entry_name(s->slots[0])), "TOP");
	std::vector<std::string> rest;
	for (std::size_t i = 1; i < 4; ++i) {
		EXPECT_EQ(entry_value(s->slots[i]), 50);
		rest.push_back(text_of(entry_name(s->slots[i])));
	}
	std::sort(rest.begin(), rest.end());
	EXPECT_EQ(rest, (std::vector<std::string>{"P", "Q", "R"}));
}

TEST(StandingsAdd, ManyRandomEntriesKeepTheTenLargestFromSlotZero)
{
	auto s = empty_standings();
	std::mt19937 random(450);
	std::vector<std::int32_t> added;
	for (int i = 0; i < 450; ++i) {
		added.push_back(static_cast<std::int32_t>(random() % 2000) - 100);
		standings_add(*s, bytes_of(std::to_string(added.back())), bytes_of("U" + std::to_string(i)));
	}
	EXPECT_EQ(s->count, 450u);
	ASSERT_EQ(placed_entries(*s), standings_slots);
	standings_sort(*s);
	std::sort(added.begin(), added.end(), std::greater<>());
	for (std::size_t i = 0; i < standings_slots; ++i)
		EXPECT_EQ(entry_value(s->slots[i]), added[i]) << "slot " << i;
}

TEST(StandingsAdd, AnEqualValueTakesNoSlot)
{
	auto s = empty_standings();
	for (int i = 0; i < 12; ++i)
		standings_add(*s, bytes_of("50"), bytes_of("U" + std::to_string(i)));
	standings_add(*s, bytes_of("51"), bytes_of("LARGER"));
	EXPECT_EQ(s->count, 13u);
	std::vector<std::string> names;
	for (const StandingsEntry& slot : s->slots)
		names.push_back(text_of(entry_name(slot)));
	std::sort(names.begin(), names.end());
	// LARGER took the slot of one of U0 to U9; U10 and U11 never had one.
	EXPECT_EQ(names.front(), "LARGER");
	EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) {
		          return n == "U10" || n == "U11";
	          }), 0);
}

TEST(StandingsClear, EmptiesSlotsAndKeepsTheThreshold)
{
	auto s = empty_standings();
	s->threshold = 77;
	s->total = 1234;
	standings_add(*s, bytes_of("5"), bytes_of("A"));
	standings_clear(*s);
	EXPECT_EQ(s->count, 0u);
	EXPECT_EQ(s->total, 0u);
	EXPECT_EQ(s->threshold, 77);
	EXPECT_EQ(entry_string(s->slots[0]), "");
	EXPECT_TRUE(std::all_of(s->slots[0].text.begin(), s->slots[0].text.end(),
	                        [](unsigned char c) { return c == 0; }));
}

// ---------------------------------------------------------------- the scans

// What a scan left: each entry as (value, name), in table order.
struct Entry {
	std::int32_t value;
	std::string name;
	bool operator==(const Entry&) const = default;
	bool operator<(const Entry& o) const
	{
		return value != o.value ? value > o.value : name < o.name;
	}
};

class Scan : public test::ScratchDir {
protected:
	using ScanFunction = void (*)(SharedUserFile&, Standings&);

	// Writes the user file, opens it shared and scans it.
	void scan(ScanFunction function, std::span<const RecordFields> user_records, const Bytes& tail = {})
	{
		Bytes file = test::user_file_of(user_records);
		file.insert(file.end(), tail.begin(), tail.end());
		scan_file(function, file);
	}

	void scan_file(ScanFunction function, const Bytes& file)
	{
		test::write_file(path("USERS.DAT"), file);
		SharedUserFile user_file;
		ASSERT_TRUE(open_user_file_shared(path("USERS.DAT").string().c_str(), user_file));
		function(user_file, *standings);
	}

	// The entries in the slots.
	std::vector<Entry> entries() const
	{
		std::vector<Entry> out;
		for (std::size_t i = 0; i < placed_entries(*standings); ++i)
			out.push_back({entry_value(standings->slots[i]), text_of(entry_name(standings->slots[i]))});
		return out;
	}

	std::vector<Entry> sorted_entries() const
	{
		std::vector<Entry> out = entries();
		std::sort(out.begin(), out.end());
		return out;
	}

	// Every slot behind the placed entries is empty.
	void expect_empty_from_count() const
	{
		for (std::size_t i = placed_entries(*standings); i < standings_slots; ++i)
			ASSERT_EQ(entry_string(standings->slots[i]), "") << "slot " << i;
	}

	// The slots hold the ten largest values of `counted`, every entry that the
	// table counts, and each a user who has that value. Which of the users with
	// a value tied at the tenth place hold the last slots is open, as the order
	// of equal values is.
	void expect_places(std::vector<Entry> counted) const
	{
		std::sort(counted.begin(), counted.end());
		std::vector<Entry> got = sorted_entries();
		ASSERT_EQ(got.size(), std::min(counted.size(), standings_slots));
		for (std::size_t k = 0; k < got.size(); ++k) {
			EXPECT_EQ(got[k].value, counted[k].value) << "place " << k + 1;
			EXPECT_TRUE(std::binary_search(counted.begin(), counted.end(), got[k]))
			    << "place " << k + 1 << ": " << got[k].name << " with " << got[k].value;
			if (k > 0) {
				EXPECT_NE(got[k - 1], got[k]) << "place " << k + 1;
			}
		}
	}

	std::unique_ptr<Standings> standings = empty_standings();
};

RecordFields all_time_user(std::string name, std::string_view total, unsigned char status = 0)
{
	return {.name = std::move(name), .stored_total = rolled_total(total), .status = status};
}

RecordFields monthly_user(std::string name, std::uint16_t counter, unsigned char status = 0)
{
	return {.name = std::move(name), .month_counter = counter, .status = status};
}

TEST_F(Scan, EmptyFileGivesNothing)
{
	scan(scan_all_time, {});
	EXPECT_EQ(standings->count, 0u);
	EXPECT_EQ(standings->total, 0u);
	expect_empty_from_count();
	EXPECT_EQ(entry_value(standings->slots[0]), 0);
	EXPECT_TRUE(entry_name(standings->slots[0]).empty());

	scan(scan_month, {});
	EXPECT_EQ(standings->count, 0u);
	EXPECT_EQ(standings->total, 0u);
}

TEST_F(Scan, AllTimeEntriesInFileOrderWithTheirTexts)
{
	const RecordFields user_records[] = {
	    all_time_user("ALICE", "1234"), all_time_user("BOB", "10"), all_time_user("CAROL", "57"),
	};
	scan(scan_all_time, user_records);
	ASSERT_EQ(standings->count, 3u);
	EXPECT_EQ(entry_string(standings->slots[0]), blanks(10) + "1234" + blanks(7) + "ALICE");
	EXPECT_EQ(entry_string(standings->slots[1]), blanks(10) + "10" + blanks(9) + "BOB");
	EXPECT_EQ(entry_string(standings->slots[2]), blanks(10) + "57" + blanks(9) + "CAROL");
	EXPECT_EQ(standings->total, 1301u);
	EXPECT_EQ(standings->threshold, all_time_threshold);
	expect_empty_from_count();
}

TEST_F(Scan, AllTimeThresholdTenQualifiesNineNot)
{
	const RecordFields user_records[] = {all_time_user("NINE", "9"), all_time_user("TEN", "10")};
	scan(scan_all_time, user_records);
	EXPECT_EQ(entries(), (std::vector<Entry>{{10, "TEN"}}));
	EXPECT_EQ(standings->total, 19u);
}

TEST_F(Scan, AllTimeTotalCountsUsersBelowTheThreshold)
{
	const RecordFields user_records[] = {
	    all_time_user("A", "9"), all_time_user("B", "0"), all_time_user("C", "3"),
	    all_time_user("EXCLUDED", "8", 0x08), {.name = "EMPTY"},
	};
	scan(scan_all_time, user_records);
	EXPECT_EQ(standings->count, 0u);
	EXPECT_EQ(standings->total, 12u);
}

TEST_F(Scan, AllTimeOddStoredTotals)
{
	const RecordFields user_records[] = {
	    // Qualifies with 40000 and is shown and ranked as 40000.
	    all_time_user("FORTY", "40000"),
	    // The tested value 65531 qualifies; the entry's value is -5.
	    all_time_user("MINUS", "-5"),
	    // Tested and totalled by its first five characters (12345); the count
	    // text keeps all six and the value is read from all six.
	    all_time_user("SIX", "123456"),
	    // The length position emptied by a roll-back: the digits still count.
	    {.name = "EMPTIED", .stored_total = bytes_of(std::string_view("\0" "77\xB0", 4))},
	    // No 0xB0 behind the digits: the whole text is the count text.
	    {.name = "BLANKS", .stored_total = bytes_of("  12")},
	};
	scan(scan_all_time, user_records);
	EXPECT_EQ(entries(), (std::vector<Entry>{{40000, "FORTY"}, {-5, "MINUS"}, {123456, "SIX"},
	                                        {77, "EMPTIED"}, {12, "BLANKS"}}));
	EXPECT_EQ(entry_string(standings->slots[2]), blanks(10) + "123456" + blanks(5) + "SIX");
	EXPECT_EQ(entry_string(standings->slots[4]), blanks(10) + " 12" + blanks(8) + "BLANKS");
	// 32-bit total of the tested values; -5's tested value is 65531.
	EXPECT_EQ(standings->total, 40000u + 65531u + 12345u + 77u + 12u);
}

TEST_F(Scan, AllTimeTotalPassesSixteenBits)
{
	std::vector<RecordFields> user_records(5, all_time_user("BUSY", "60000"));
	scan(scan_all_time, user_records);
	EXPECT_EQ(standings->total, 300000u);
	EXPECT_EQ(standings->count, 5u);
}

TEST_F(Scan, ExcludedUsersAddNothing)
{
	const RecordFields user_records[] = {
	    {.name = "X08", .stored_total = rolled_total("500"), .month_counter = 500, .status = 0x08},
	    {.name = "XFF", .stored_total = rolled_total("500"), .month_counter = 500, .status = 0xFF},
	    {.name = "F7", .stored_total = rolled_total("20"), .month_counter = 20, .status = 0xF7},
	};
	scan(scan_all_time, user_records);
	EXPECT_EQ(entries(), (std::vector<Entry>{{20, "F7"}}));
	EXPECT_EQ(standings->total, 20u);
	scan(scan_month, user_records);
	EXPECT_EQ(entries(), (std::vector<Entry>{{20, "F7"}}));
	EXPECT_EQ(standings->total, 20u);
}

TEST_F(Scan, PartialTrailingRecordAddsNothing)
{
	const RecordFields user_records[] = {{.name = "WHOLE", .stored_total = rolled_total("30"),
	                             .month_counter = 30}};
	UserRecord partial = test::make_record({.name = "PARTIAL", .stored_total = rolled_total("900"),
	                                        .month_counter = 900});
	Bytes tail(partial.bytes.begin(), partial.bytes.begin() + 1015);
	scan(scan_all_time, user_records, tail);
	EXPECT_EQ(entries(), (std::vector<Entry>{{30, "WHOLE"}}));
	EXPECT_EQ(standings->total, 30u);
	scan(scan_month, user_records, tail);
	EXPECT_EQ(entries(), (std::vector<Entry>{{30, "WHOLE"}}));
	EXPECT_EQ(standings->total, 30u);
}

TEST_F(Scan, NameWithoutNulEndsAtTheRecordAndTheEntryIsCut)
{
	UserRecord r;
	r.bytes.fill('A');   // 0x41: bit 3 clear, so not excluded; counter 0x4141
	scan_file(scan_month, Bytes(r.bytes.begin(), r.bytes.end()));
	ASSERT_EQ(standings->count, 1u);
	EXPECT_EQ(entry_string(standings->slots[0]), blanks(10) + "16705" + blanks(6) + std::string(58, 'A'));
}

TEST_F(Scan, MonthlyEveryoneQualifiesAtFirst)
{
	const RecordFields user_records[] = {
	    monthly_user("POSTER", 25), monthly_user("QUIET", 0), monthly_user("ONE", 1),
	};
	scan(scan_month, user_records);
	ASSERT_EQ(standings->count, 3u);
	EXPECT_EQ(entry_string(standings->slots[0]), blanks(10) + "25" + blanks(9) + "POSTER");
	EXPECT_EQ(entry_string(standings->slots[1]), blanks(10) + "0" + blanks(10) + "QUIET");
	EXPECT_EQ(standings->total, 26u);
	EXPECT_EQ(standings->threshold, monthly_threshold);
	standings_sort(*standings);
	EXPECT_EQ(text_of(entry_name(standings->slots[2])), "QUIET");
}

TEST_F(Scan, MonthlyCountersAreUnsigned)
{
	const RecordFields user_records[] = {
	    monthly_user("FORTY", 40000), monthly_user("MAX", 65535), monthly_user("SMALL", 3),
	};
	scan(scan_month, user_records);
	EXPECT_EQ(entries(), (std::vector<Entry>{{40000, "FORTY"}, {65535, "MAX"}, {3, "SMALL"}}));
	EXPECT_EQ(entry_string(standings->slots[0]), blanks(10) + "40000" + blanks(6) + "FORTY");
	EXPECT_EQ(standings->total, 105538u);
	standings_sort(*standings);
	EXPECT_EQ(text_of(entry_name(standings->slots[0])), "MAX");
}

// ---------------------------------------------------------------- overflow

// n all-time users named U0, U1, ... with the totals `total(i)`.
std::vector<RecordFields> all_time_users(std::size_t n, auto total)
{
	std::vector<RecordFields> user_records;
	for (std::size_t i = 0; i < n; ++i)
		user_records.push_back(all_time_user("U" + std::to_string(i), std::to_string(total(i))));
	return user_records;
}

std::vector<RecordFields> monthly_users(std::size_t n, auto counter)
{
	std::vector<RecordFields> user_records;
	for (std::size_t i = 0; i < n; ++i)
		user_records.push_back(monthly_user("U" + std::to_string(i), static_cast<std::uint16_t>(counter(i))));
	return user_records;
}

TEST_F(Scan, AllTime450QualifyingUsersNoRescan)
{
	// 450 users with 10 to 459, and two below the threshold at the end.
	auto user_records = all_time_users(450, [](std::size_t i) { return 10 + i; });
	user_records.push_back(all_time_user("LOW", "9"));
	user_records.push_back(all_time_user("X", "5000", 0x08));
	scan(scan_all_time, user_records);
	EXPECT_EQ(standings->count, 450u);
	EXPECT_EQ(standings->threshold, all_time_threshold);
	std::vector<Entry> counted;
	for (std::size_t i = 0; i < 450; ++i)
		counted.push_back({static_cast<std::int32_t>(10 + i), "U" + std::to_string(i)});
	expect_places(counted);
	EXPECT_EQ(standings->total, (10u + 459u) * 450u / 2u + 9u);
}

TEST_F(Scan, AllTime451stQualifyingUserStartsTheRescan)
{
	// Users below the threshold count in the total in both passes alike.
	auto user_records = all_time_users(451, [](std::size_t i) { return 10 + i; });
	user_records.insert(user_records.begin(), all_time_user("LOW", "7"));
	user_records.push_back(all_time_user("LATE", "150"));
	user_records.push_back(all_time_user("LATE99", "99"));
	scan(scan_all_time, user_records);
	EXPECT_EQ(standings->threshold, all_time_raised_threshold);
	// Only the users with 100 or more: U90 (100) to U450 (460), and LATE.
	std::vector<Entry> expected;
	for (std::size_t i = 90; i <= 450; ++i)
		expected.push_back({static_cast<std::int32_t>(10 + i), "U" + std::to_string(i)});
	expected.push_back({150, "LATE"});
	EXPECT_EQ(standings->count, 362u);
	expect_places(expected);
	expect_empty_from_count();
	// The same sum as a single pass gives.
	EXPECT_EQ(standings->total, 7u + (10u + 460u) * 451u / 2u + 150u + 99u);
}

TEST_F(Scan, Monthly451UsersNoRescan)
{
	auto user_records = monthly_users(451, [](std::size_t i) { return i % 20; });
	// An excluded record behind the 451st never starts an overflow.
	user_records.push_back(monthly_user("X", 900, 0x08));
	scan(scan_month, user_records);
	EXPECT_EQ(standings->count, 451u);
	EXPECT_EQ(standings->threshold, monthly_threshold);
	std::uint32_t sum = 0;
	for (std::size_t i = 0; i < 451; ++i)
		sum += static_cast<std::uint32_t>(i % 20);
	EXPECT_EQ(standings->total, sum);
}

TEST_F(Scan, Monthly452ndUserStartsTheRescanEvenWithZero)
{
	auto user_records = monthly_users(451, [](std::size_t i) { return i % 20; });
	user_records.push_back(monthly_user("ZERO", 0));
	scan(scan_month, user_records);
	EXPECT_EQ(standings->threshold, monthly_raised_threshold);
	// Only the users with 10 or more messages; the total counts only them.
	std::vector<Entry> expected;
	std::uint32_t sum = 0;
	for (std::size_t i = 0; i < 451; ++i) {
		if (i % 20 >= 10) {
			expected.push_back({static_cast<std::int32_t>(i % 20), "U" + std::to_string(i)});
			sum += static_cast<std::uint32_t>(i % 20);
		}
	}
	EXPECT_EQ(standings->count, expected.size());
	// 22 users have 19: ten of them take the places.
	expect_places(expected);
	EXPECT_EQ(standings->total, sum);
	expect_empty_from_count();
}

// A further overflow during the rescan: the scan ends, the table keeps the
// highest values of all qualifying users, and the total counts as the rules say.
TEST_F(Scan, AllTimeSecondOverflowKeepsTheHighest)
{
	std::vector<std::size_t> order(700);
	std::iota(order.begin(), order.end(), 0);
	std::shuffle(order.begin(), order.end(), std::mt19937(1997));
	// 700 users with 100 to 799 in shuffled order, plus users below 100.
	auto user_records = all_time_users(700, [&](std::size_t i) { return 100 + order[i]; });
	user_records.push_back(all_time_user("LOW", "50"));
	user_records.insert(user_records.begin() + 300, all_time_user("LOWER", "8"));
	scan(scan_all_time, user_records);
	EXPECT_EQ(standings->threshold, all_time_raised_threshold);
	EXPECT_EQ(standings->count, all_time_max_entries);
	std::vector<Entry> counted;
	for (std::size_t i = 0; i < 700; ++i)
		counted.push_back({static_cast<std::int32_t>(100 + order[i]), "U" + std::to_string(i)});
	expect_places(counted);
	EXPECT_EQ(standings->total, (100u + 799u) * 700u / 2u + 50u + 8u);

	standings_sort(*standings);
	for (std::size_t k = 0; k < 10; ++k)
		EXPECT_EQ(entry_value(standings->slots[k]), static_cast<std::int32_t>(799 - k));
}

TEST_F(Scan, MonthlySecondOverflowKeepsTheHighest)
{
	std::vector<std::size_t> order(900);
	std::iota(order.begin(), order.end(), 0);
	std::shuffle(order.begin(), order.end(), std::mt19937(2026));
	// 600 users with 10 to 609 and 300 with 0 to 9, shuffled together.
	auto user_records = monthly_users(900, [&](std::size_t i) {
		return order[i] < 600 ? 10 + order[i] : order[i] % 10;
	});
	scan(scan_month, user_records);
	EXPECT_EQ(standings->threshold, monthly_raised_threshold);
	EXPECT_EQ(standings->count, monthly_max_entries);
	std::vector<Entry> counted;
	for (std::size_t i = 0; i < 900; ++i)
		if (order[i] < 600)
			counted.push_back({static_cast<std::int32_t>(10 + order[i]), "U" + std::to_string(i)});
	expect_places(counted);
	// Every user with 10 or more counts, also those the table had no room for.
	EXPECT_EQ(standings->total, (10u + 609u) * 600u / 2u);
}

TEST_F(Scan, SecondOverflowKeepsEqualValuesOnce)
{
	// 900 users all with 500: the slots fill with the first ten and no later
	// user is larger, so they stay as they were filled.
	auto user_records = all_time_users(900, [](std::size_t) { return 500; });
	scan(scan_all_time, user_records);
	ASSERT_EQ(standings->count, 450u);
	std::vector<Entry> got = entries();
	ASSERT_EQ(got.size(), standings_slots);
	for (std::size_t i = 0; i < got.size(); ++i)
		EXPECT_EQ(got[i], (Entry{500, "U" + std::to_string(i)}));
	EXPECT_EQ(standings->total, 450000u);
}

// ---------------------------------------------------------------- one pass against the rescans

// What the scans take of one record, read here on its own from the fields the
// record was built from.
struct BoardUser {
	bool excluded;
	std::uint16_t tested;   // all-time: the first five characters of the stored-total text
	std::int32_t value;     // all-time: what the entry shows, from the count text
	std::uint16_t counter;
	std::string name;       // as the entry holds it
};

// The number a text spells, as the C library's decimal conversion reads it,
// modulo 2^32.
std::uint32_t number_in(std::string_view text)
{
	std::size_t i = 0;
	while (i < text.size() && std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos)
		++i;
	bool minus = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		minus = text[i++] == '-';
	std::uint32_t n = 0;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
		n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
	return minus ? 0u - n : n;
}

BoardUser board_user(const RecordFields& fields)
{
	// The stored-total text runs from the second byte to the first NUL, the
	// count text to the first 0xB0; the entry's value is read from its first
	// 20 characters, ten blanks and the first ten of the count text.
	std::string text(fields.stored_total.begin() + 1, fields.stored_total.end());
	text = text.substr(0, text.find('\0'));
	std::string count_text = text.substr(0, text.find('\xB0'));
	return {(fields.status & 0x08) != 0, static_cast<std::uint16_t>(number_in(text.substr(0, 5))),
	        static_cast<std::int32_t>(number_in(count_text.substr(0, 10))), fields.month_counter,
	        fields.name.substr(0, 58)};
}

// The table as a scan that empties it and reads the board again from its
// first record on an overflow leaves it: every entry in its slot, the total,
// the threshold, and how often it overflowed. Once full at the raised
// threshold, an entry takes the slot of the first smallest when it is larger.
struct Rescanned {
	std::vector<Entry> table;
	std::uint32_t total = 0;
	std::uint16_t threshold = 0;
	int overflows = 0;
	std::vector<Entry> counted;   // every user at or above the last threshold
};

void keep_if_larger(std::vector<Entry>& table, const Entry& entry)
{
	auto smallest = std::min_element(table.begin(), table.end(),
	                                 [](const Entry& a, const Entry& b) { return a.value < b.value; });
	if (entry.value > smallest->value)
		*smallest = entry;
}

Rescanned rescanned_all_time(const std::vector<BoardUser>& board)
{
	Rescanned r{.threshold = 10};
	for (std::size_t i = 0; i < board.size();) {
		const BoardUser& u = board[i++];
		if (u.excluded)
			continue;
		r.total += u.tested;
		if (u.tested < r.threshold)
			continue;
		if (r.table.size() < 450) {
			r.table.push_back({u.value, u.name});
		} else if (r.overflows == 0) {
			r = {.threshold = 100, .overflows = 1};
			i = 0;
		} else {
			r.overflows = 2;
			keep_if_larger(r.table, {u.value, u.name});
		}
	}
	for (const BoardUser& u : board)
		if (!u.excluded && u.tested >= r.threshold)
			r.counted.push_back({u.value, u.name});
	return r;
}

Rescanned rescanned_month(const std::vector<BoardUser>& board)
{
	Rescanned r{.threshold = 0};
	for (std::size_t i = 0; i < board.size();) {
		const BoardUser& u = board[i++];
		if (u.excluded)
			continue;
		if (r.table.size() >= 451 && r.overflows == 0) {
			r = {.threshold = 10, .overflows = 1};
			i = 0;
			continue;
		}
		if (u.counter < r.threshold)
			continue;
		r.total += u.counter;
		if (r.table.size() < 451) {
			r.table.push_back({u.counter, u.name});
		} else {
			r.overflows = 2;
			keep_if_larger(r.table, {u.counter, u.name});
		}
	}
	for (const BoardUser& u : board)
		if (!u.excluded && u.counter >= r.threshold)
			r.counted.push_back({u.counter, u.name});
	return r;
}

// A seeded random board of 300 to 1,300 users, about 1,000 bytes a user:
// shares of excluded users, of stored totals of 100 or more and of month
// counters of 10 or more drawn anew for each board, so that the tables fit,
// overflow once or overflow twice; values crowd narrow ranges, so that equal
// values are common. Some stored totals are odd texts whose tested value and
// entry value differ, some are emptied, some names are cut in the entry.
std::vector<RecordFields> random_board(std::mt19937& random)
{
	auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
	const std::size_t users = 300 + below(1001);
	const std::uint32_t excluded_percent = std::array{0u, 5u, 30u}[below(3)];
	const std::uint32_t high_percent = below(90), mid_percent = below(100 - high_percent);
	const std::uint32_t busy_percent = below(101);
	const std::uint32_t spread = std::array{3u, 30u, 3000u}[below(3)];
	// Texts of up to 11 characters, so that the name still begins at
	// position 21. The value of the last three wraps differently when read
	// from eleven characters.
	const std::array<std::string_view, 10> odd_texts = {
	    "-5", "123456", "40000", "+150", " \t300", "  -7", "12X345", "2147483648", "99999999999",
	    "20000000001"};
	std::vector<RecordFields> board;
	for (std::size_t i = 0; i < users; ++i) {
		RecordFields& r = board.emplace_back();
		r.name = "U" + std::to_string(i);
		if (below(20) == 0)
			r.name += std::string(60, 'x');
		r.status = static_cast<unsigned char>(below(100) < excluded_percent ? 0x08 | below(256) : below(256) & ~0x08u);
		std::uint32_t kind = below(100);
		if (kind < high_percent && below(20) == 0) {
			r.stored_total = rolled_total(odd_texts[below(odd_texts.size())]);
		} else {
			std::uint32_t total = kind < high_percent                ? 100 + below(spread)
			                      : kind < high_percent + mid_percent ? 10 + below(90)
			                                                          : below(10);
			r.stored_total = rolled_total(std::to_string(total));
		}
		if (below(10) == 0)
			r.stored_total[0] = 0;   // emptied by a roll-back: the digits stay
		r.month_counter = static_cast<std::uint16_t>(
		    below(100) < busy_percent ? 10 + below(below(30) == 0 ? 65526 : spread) : below(10));
	}
	return board;
}

class OnePass : public Scan {
protected:
	// Scans the board with `function` and compares it with the rescanning
	// scan: the threshold, the count and the total alike, the same ten values
	// in the slots, each held by a user with that value. After a second
	// overflow a value tied at the tenth place may be held by a user for whom
	// the full table had no room: users with equal values are equal.
	void expect_as_rescanned(ScanFunction function, const Rescanned& rescanned)
	{
		SharedUserFile user_file;
		ASSERT_TRUE(open_user_file_shared(path("USERS.DAT").string().c_str(), user_file));
		function(user_file, *standings);
		EXPECT_EQ(standings->threshold, rescanned.threshold);
		EXPECT_EQ(standings->count, rescanned.table.size());
		EXPECT_EQ(standings->total, rescanned.total);
		std::vector<Entry> table = rescanned.table;
		std::sort(table.begin(), table.end());
		std::vector<Entry> got = sorted_entries();
		ASSERT_EQ(got.size(), std::min(table.size(), standings_slots));
		for (std::size_t k = 0; k < got.size(); ++k)
			EXPECT_EQ(got[k].value, table[k].value) << "place " << k + 1;
		expect_places(rescanned.counted);
	}
};

TEST_F(OnePass, GivesTheTablesOfTheRescans)
{
	std::mt19937 random(16);
	std::array<std::array<int, 3>, 2> overflows{};   // boards by kind and overflows
	for (int b = 0; b < 60; ++b) {
		SCOPED_TRACE("board " + std::to_string(b));
		std::vector<RecordFields> records = random_board(random);
		std::vector<BoardUser> board;
		for (const RecordFields& r : records)
			board.push_back(board_user(r));
		test::write_file(path("USERS.DAT"), test::user_file_of(records));
		const Rescanned all_time = rescanned_all_time(board);
		const Rescanned month = rescanned_month(board);
		++overflows[0][all_time.overflows];
		++overflows[1][month.overflows];
		expect_as_rescanned(scan_all_time, all_time);
		expect_as_rescanned(scan_month, month);
	}
	// Every kind of board came up for both scans.
	for (const auto& kind : overflows)
		for (int boards : kind)
			EXPECT_GE(boards, 8);
}

} // namespace
} // namespace yrt
