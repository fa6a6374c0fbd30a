// SPDX-License-Identifier: MIT
#include "screen.h"

#include "screen_picture.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {
namespace {

using test::Bytes;
using test::cp437_of;
using test::same_bytes;

// The expected file: the template of a kind, with texts laid over it.
using Expected = test::ExpectedScreen;

// An entry laid out as the standings lay it out: ten blanks, the count text,
// blanks up to position 21, the name.
StandingsEntry entry(std::string_view count_text, std::string_view name)
{
	// The count text starts at position 10 and the name at 21, so a count of "7" with ALICE gives
	// ten blanks, the 7, ten more blanks and the name.
	std::string text(10, ' ');
	text += count_text;
	// Only a short text is padded. Without the check, resize would cut a count text of more than
	// eleven characters; with it, such a text pushes the name to the right.
	if (text.size() < 21)
		text.resize(21, ' ');
	text += name;
	StandingsEntry e;
	// The copy stops at entry_max_length, so a longer name loses its tail here. The 40-character
	// name used further down ends at 21 + 40 = 61 and must fit for its overrun to show on the
	// screen.
	std::copy_n(text.begin(), std::min(text.size(), entry_max_length), e.text.begin());
	return e;
}

// Both members are views, so their text must outlive the slot. The tables use string literals,
// which last for the whole run.
struct Slot {
	std::string_view count;
	std::string_view name;
};

// Slots keep the order given and nothing is sorted, so a caller lists the places from first to
// tenth. The count serves as the index of the next free slot, and there is no check against the
// number of slots.
Standings standings_of(std::initializer_list<Slot> slots, std::uint32_t total = 0)
{
	Standings s;
	for (const Slot& slot : slots)
		s.slots[s.count++] = entry(slot.count, slot.name);
	s.total = total;
	return s;
}

// Two days a run may see: the date field's, and the day counter's.
const ScreenDates december_23{{2026, 12, 23}, {2026, 12, 23}};

// The default reference date is the day of december_23, so the day counter shows 0 unless a test
// gives another date. ReferenceDate is written month, day, year, while the dates of ScreenDates
// are written year, month, day.
Settings settings_with(ReferenceDate reference = {12, 23, 2026})
{
	Settings s;
	s.reference_date = reference;
	return s;
}

// N is deduced from the field, so one helper fills settings texts of different capacities. The
// cast is needed because FixedText takes unsigned bytes.
template <std::size_t N>
void assign(FixedText<N>& t, std::string_view text)
{
	t.assign(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// Runs the composer on a buffer filled beforehand and returns a copy that can be compared with
// Expected::bytes(). The default dates match the default of settings_with().
Bytes compose(BulletinKind kind, const Standings& standings, const Settings& settings,
              const ScreenDates& dates = december_23)
{
	BulletinScreen screen;
	screen.bytes.fill(0x55);   // nothing of a former content may survive
	compose_bulletin_screen(screen, kind, standings, settings, dates);
	return Bytes(screen.bytes.begin(), screen.bytes.end());
}

::testing::AssertionResult has_line_ends(const Bytes& screen)
{
	// The size is checked first because the loop reads in pairs: 2 + 15 * 80 = 1202, so the last
	// pair looked at is 1200 and 1201.
	if (screen.size() != 1202)
		return ::testing::AssertionFailure() << "size " << screen.size();
	for (std::size_t at = 0; at < screen.size(); at += 80)
		if (screen[at] != '\r' || screen[at + 1] != '\n')
			return ::testing::AssertionFailure() << "no CR LF at offset " << at;
	return ::testing::AssertionSuccess();
}

// The fields that every case of a place table shows with empty settings
// texts, a total of 0 and the reference date today.
Expected with_fixed_fields(BulletinKind kind, std::string_view top_name)
{
	// Later overlays win over earlier ones, so a test may call this first and then replace a
	// field, as the total and day counter tests do.
	Expected e(kind);
	if (kind == BulletinKind::all_time) {
		// The date text is 17 characters with its closing blank and covers columns 26 to 42, just
		// short of "Note #1:" at column 44. The name of place 1 follows that label at column 53.
		e.at(9, 19, "0").at(9, 26, "Date: Dec 23, 26 ").at(9, 53, top_name);
	} else {
		e.at(9, 17, "0").at(9, 22, "Date: Dec 23, 26 ").at(1, 52, "December, 2026");
	}
	e.at(12, 22, "0");
	return e;
}

// ---- places ------------------------------------------------------------------

struct Overlay {
	int line;
	int column;
	std::string_view text;
};

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores. Overlays hold only what differs from with_fixed_fields().
struct PlaceCase {
	const char* name;
	BulletinKind kind;
	std::vector<Slot> slots;
	std::vector<Overlay> overlays;
};

// The table runs as Table/Places, while the plain tests further down register as Places, so the
// shared name does not clash.
class Places : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Places, ShowTheTopTen)
{
	const PlaceCase& c = GetParam();
	// Filled by hand because standings_of() takes an initializer list and the case holds a vector.
	Standings standings;
	for (const Slot& slot : c.slots)
		standings.slots[standings.count++] = entry(slot.count, slot.name);
	Expected expected =
	    with_fixed_fields(c.kind, c.slots.empty() ? std::string_view{} : c.slots[0].name);
	// Overlays are laid in table order, so a count listed after a name covers the name where the
	// two meet.
	for (const Overlay& o : c.overlays)
		expected.at(o.line, o.column, o.text);
	Bytes got = compose(c.kind, standings, settings_with());
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_TRUE(has_line_ends(got));
}

constexpr BulletinKind all_time = BulletinKind::all_time;
constexpr BulletinKind monthly = BulletinKind::monthly;

// A place is 32 dots wide: columns 6 to 37 on the left, 44 to 75 on the right. The start of the
// count moves left by one from 10 and by two from 100, then no further. So 999 fills 35 to 37, but
// 32767 runs from 35 to 39, and on place 2 from 73 to 77, over the border. A negative count is not
// moved: -25536 starts at 37 and covers the "2)" at columns 41 and 42. With no entries, the
// all-time screen still writes a 0 at place 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Places,
    ::testing::Values(
        // The shift rule on place 1: counts up to 999 end on the last dot.
        PlaceCase{"first_7", all_time, {{"7", "ALICE"}}, {{3, 6, "ALICE"}, {3, 37, "7"}}},
        PlaceCase{"first_9", all_time, {{"9", "ALICE"}}, {{3, 6, "ALICE"}, {3, 37, "9"}}},
        PlaceCase{"first_10", all_time, {{"10", "ALICE"}}, {{3, 6, "ALICE"}, {3, 36, "10"}}},
        PlaceCase{"first_99", all_time, {{"99", "ALICE"}}, {{3, 6, "ALICE"}, {3, 36, "99"}}},
        PlaceCase{"first_100", all_time, {{"100", "ALICE"}}, {{3, 6, "ALICE"}, {3, 35, "100"}}},
        PlaceCase{"first_42", all_time, {{"42", "ALICE"}}, {{3, 6, "ALICE"}, {3, 36, "42"}}},
        PlaceCase{"first_999", all_time, {{"999", "ALICE"}}, {{3, 6, "ALICE"}, {3, 35, "999"}}},
        PlaceCase{"first_1000", all_time, {{"1000", "ALICE"}},
                  {{3, 6, "ALICE"}, {3, 35, "1000"}}},
        PlaceCase{"first_32767", all_time, {{"32767", "ALICE"}},
                  {{3, 6, "ALICE"}, {3, 35, "32767"}}},
        PlaceCase{"first_40000_is_positive", monthly, {{"40000", "ALICE"}},
                  {{3, 6, "ALICE"}, {3, 35, "40000"}}},
        PlaceCase{"first_negative", all_time, {{"-5", "ALICE"}},
                  {{3, 6, "ALICE"}, {3, 37, "-5"}}},
        PlaceCase{"first_negative_monthly", monthly, {{"-25536", "ALICE"}},
                  {{3, 6, "ALICE"}, {3, 37, "-25536"}}},
        // The same on place 2, whose count end is column 75.
        PlaceCase{"second_7", monthly, {{"50", "A"}, {"7", "BOB"}},
                  {{3, 6, "A"}, {3, 36, "50"}, {3, 44, "BOB"}, {3, 75, "7"}}},
        PlaceCase{"second_42", monthly, {{"50", "A"}, {"42", "BOB"}},
                  {{3, 6, "A"}, {3, 36, "50"}, {3, 44, "BOB"}, {3, 74, "42"}}},
        PlaceCase{"second_999", monthly, {{"1000", "A"}, {"999", "BOB"}},
                  {{3, 6, "A"}, {3, 35, "1000"}, {3, 44, "BOB"}, {3, 73, "999"}}},
        PlaceCase{"second_1000", monthly, {{"1000", "A"}, {"1000", "BOB"}},
                  {{3, 6, "A"}, {3, 35, "1000"}, {3, 44, "BOB"}, {3, 73, "1000"}}},
        PlaceCase{"second_five_digits_cover_the_border", all_time,
                  {{"32767", "A"}, {"32767", "BOB"}},
                  {{3, 6, "A"}, {3, 35, "32767"}, {3, 44, "BOB"}, {3, 73, "32767"}}},
        PlaceCase{"second_negative_is_shown", all_time, {{"3", "A"}, {"-2", "BOB"}},
                  {{3, 6, "A"}, {3, 37, "3"}, {3, 44, "BOB"}, {3, 75, "-2"}}},
        // The count covers the tail of a long name.
        PlaceCase{"name_of_30_with_123", monthly, {{"123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"}},
                  {{3, 6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123"}, {3, 35, "123"}}},
        // All ten places.
        PlaceCase{"ten_places",
                  all_time,
                  {{"5000", "P1"},
                   {"900", "P2"},
                   {"80", "P3"},
                   {"70", "P4"},
                   {"60", "P5"},
                   {"50", "P6"},
                   {"40", "P7"},
                   {"30", "P8"},
                   {"9", "P9"},
                   {"8", "P10"}},
                  {{3, 6, "P1"},
                   {3, 35, "5000"},
                   {3, 44, "P2"},
                   {3, 73, "900"},
                   {4, 6, "P3"},
                   {4, 36, "80"},
                   {4, 44, "P4"},
                   {4, 74, "70"},
                   {5, 6, "P5"},
                   {5, 36, "60"},
                   {5, 44, "P6"},
                   {5, 74, "50"},
                   {6, 6, "P7"},
                   {6, 36, "40"},
                   {6, 44, "P8"},
                   {6, 74, "30"},
                   {7, 6, "P9"},
                   {7, 37, "9"},
                   {7, 44, "P10"},
                   {7, 75, "8"}}},
        // Three entries: the other places keep their dots in both kinds.
        PlaceCase{"three_entries_all_time", all_time, {{"30", "A"}, {"20", "B"}, {"10", "C"}},
                  {{3, 6, "A"}, {3, 36, "30"}, {3, 44, "B"}, {3, 74, "20"}, {4, 6, "C"},
                   {4, 36, "10"}}},
        PlaceCase{"three_entries_monthly", monthly, {{"30", "A"}, {"20", "B"}, {"10", "C"}},
                  {{3, 6, "A"}, {3, 36, "30"}, {3, 44, "B"}, {3, 74, "20"}, {4, 6, "C"},
                   {4, 36, "10"}}},
        // A zero count at places 2 to 10 ends the places, though more follow.
        PlaceCase{"zero_at_third_ends_all_time", all_time,
                  {{"50", "A"}, {"20", "B"}, {"0", "C"}, {"9", "D"}},
                  {{3, 6, "A"}, {3, 36, "50"}, {3, 44, "B"}, {3, 74, "20"}}},
        PlaceCase{"zero_at_third_ends_monthly", monthly,
                  {{"50", "A"}, {"20", "B"}, {"0", "C"}, {"-1", "D"}},
                  {{3, 6, "A"}, {3, 36, "50"}, {3, 44, "B"}, {3, 74, "20"}}},
        // A zero count at place 1: the all-time screen writes it and goes on,
        // the monthly screen shows the name only and ends there.
        PlaceCase{"zero_first_all_time_goes_on", all_time, {{"0", "ZED"}, {"-2", "NEG"}},
                  {{3, 6, "ZED"}, {3, 37, "0"}, {3, 44, "NEG"}, {3, 75, "-2"}}},
        PlaceCase{"zero_first_monthly_ends", monthly, {{"0", "ZED"}, {"-2", "NEG"}},
                  {{3, 6, "ZED"}}},
        PlaceCase{"monthly_all_zero", monthly, {{"0", "ZED"}, {"0", "YOU"}, {"0", "XAV"}},
                  {{3, 6, "ZED"}}},
        // No entry at all.
        PlaceCase{"no_entries_all_time", all_time, {}, {{3, 37, "0"}}},
        PlaceCase{"no_entries_monthly", monthly, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Places, LongNameRunsOverTheBorderAndTheLineEnd)
{
	// A place name is written whole: 40 characters from column 44 of line 7
	// cover the border, the CR LF and the first four columns of line 8.
	const std::string_view name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
	Standings standings;
	for (int i = 0; i < 9; ++i)
		standings.slots[standings.count++] = entry("5", "N");
	standings.slots[standings.count++] = entry("5", name);
	Expected expected = with_fixed_fields(all_time, "N");
	for (int line = 3; line <= 7; ++line)
		expected.at(line, 6, "N").at(line, 37, "5").at(line, 44, "N").at(line, 75, "5");
	// The name replaces the N that the loop drew for place 10. has_line_ends() is not asked here,
	// since the name takes the place of one CR LF.
	expected.at(7, 44, name).at(7, 75, "5");
	Bytes got = compose(all_time, standings, settings_with());
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_EQ(got.size(), 1202u);
	// Column 78 holds the name's character 78 - 44 = 34, counted from 0: 26 letters, then the
	// digits 0 to 7, then '8'.
	EXPECT_EQ(got[2 + 80 * 7 + 78], '8');   // where the CR was
}

TEST(Places, AllTimeTopNameIsWrittenWhole)
{
	// The "#1" field clips nothing either: a 30-character name from column 53
	// of line 9 covers the border and the CR LF and ends in line 10.
	const std::string_view name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
	Standings standings = standings_of({{"123", name}});
	Expected expected = with_fixed_fields(all_time, name);
	// The same name is treated differently in the place table: there it ends at column 35, where
	// the first digit of 123 covers its final 4. The "#1" field shows all 30 characters.
	expected.at(3, 6, name).at(3, 35, "123");
	Bytes got = compose(all_time, standings, settings_with());
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_EQ(got.size(), 1202u);
	EXPECT_EQ(test::text_of(std::span(got).subspan(2 + 80 * 9 + 76, 7)), "XYZ1234");
}

// ---- fields --------------------------------------------------------------------

// Settings with every text filled, in the lengths the settings file allows.
Settings full_settings()
{
	// The last winner and credit line texts are at their limits of 20 and 44 characters. From
	// column 3 the credit line ends at 46, short of the template's own text at column 50.
	Settings s;
	assign(s.header_text, "Top Posters of All Time");
	assign(s.last_winner_text, "LAST WINNER NAME 20c");
	assign(s.credit_line_text, "Sysop Vendraxo * Night Owl BBS * 555-0142 NY");
	assign(s.counter_text, "Days to the Summer Picnic!");
	s.reference_date = {1, 10, 2027};
	return s;
}

// The date field's day and the day counter's are a midnight apart.
const ScreenDates across_midnight{{2026, 12, 31}, {2027, 1, 1}};

// The date field shows December 31 and the counter shows 9, the days from January 1 to January 10.
// A counter fed with the date field's day would show 10. The total of 65600 does not fit 16 bits,
// where it would wrap to 64. The last winner text is set but must not appear.
TEST(Fields, AllTimeScreen)
{
	Standings standings = standings_of({{"1290", "SAM SPADE"}, {"88", "NORA"}}, 65600);
	Settings settings = full_settings();
	Expected expected(all_time);
	expected.at(3, 6, "SAM SPADE")
	    .at(3, 35, "1290")
	    .at(3, 44, "NORA")
	    .at(3, 74, "88")
	    .at(1, 13, "Top Posters of All Time")
	    .at(9, 19, "65600")
	    .at(9, 26, "Date: Dec 31, 26 ")
	    .at(9, 53, "SAM SPADE")
	    .at(12, 22, "9")
	    .at(12, 27, "Days to the Summer Picnic!")
	    .at(13, 3, "Sysop Vendraxo * Night Owl BBS * 555-0142 NY");
	Bytes got = compose(all_time, standings, settings, across_midnight);
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_TRUE(has_line_ends(got));
}

// The "Last #1:" field shows the text of the settings and not SAM SPADE, who leads the table. The
// month line follows the date field's day, so it says December although the counter's day is
// already in January.
TEST(Fields, MonthlyScreen)
{
	Standings standings = standings_of({{"31", "SAM SPADE"}, {"8", "NORA"}}, 39);
	Settings settings = full_settings();
	Expected expected(monthly);
	expected.at(3, 6, "SAM SPADE")
	    .at(3, 36, "31")
	    .at(3, 44, "NORA")
	    .at(3, 75, "8")
	    .at(1, 13, "Top Posters of All Time")
	    .at(1, 52, "December, 2026")
	    .at(9, 17, "39")
	    .at(9, 22, "Date: Dec 31, 26 ")
	    .at(9, 53, "LAST WINNER NAME 20c")
	    .at(12, 22, "9")
	    .at(12, 27, "Days to the Summer Picnic!")
	    .at(13, 3, "Sysop Vendraxo * Night Owl BBS * 555-0142 NY");
	Bytes got = compose(monthly, standings, settings, across_midnight);
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_TRUE(has_line_ends(got));
}

TEST(Fields, EmptySettingsTextsLeaveTheTemplate)
{
	for (BulletinKind kind : {all_time, monthly}) {
		Bytes got = compose(kind, Standings{}, settings_with());
		Expected expected = with_fixed_fields(kind, {});
		// With no entries the all-time screen still writes a zero count at place 1. The monthly
		// screen leaves the dots.
		if (kind == all_time)
			expected.at(3, 37, "0");
		EXPECT_TRUE(same_bytes(expected.bytes(), got));
		EXPECT_TRUE(has_line_ends(got));
	}
}

TEST(Fields, SixCharacterDayCounterLosesItsLastToTheCounterText)
{
	Settings settings = settings_with({1, 20, 1997});   // 10929 days before
	for (BulletinKind kind : {all_time, monthly}) {
		Bytes whole = compose(kind, Standings{}, settings);
		Expected expected = with_fixed_fields(kind, {});
		if (kind == all_time)
			expected.at(3, 37, "0");
		// The reference date has passed, so the count is negative. Its six characters fill columns
		// 22 to 27 and replace the 0 laid by with_fixed_fields().
		expected.at(12, 22, "-10929");
		EXPECT_TRUE(same_bytes(expected.bytes(), whole));

		Settings with_text = settings;
		assign(with_text.counter_text, "Days");
		// The counter text starts at column 27, on the last digit of -10929, and is laid after the
		// number: the final 9 gives way to the D.
		expected.at(12, 27, "Days");
		Bytes cut = compose(kind, Standings{}, with_text);
		EXPECT_TRUE(same_bytes(expected.bytes(), cut));
		EXPECT_EQ(test::text_of(std::span(cut).subspan(2 + 80 * 12 + 22, 9)), "-1092Days");
	}
}

TEST(Fields, AllTimeHeaderOfSixtyFourFillsTheLine)
{
	const std::string header(64, 'H');
	Settings settings = settings_with();
	assign(settings.header_text, header);
	Bytes got = compose(all_time, Standings{}, settings);
	Expected expected = with_fixed_fields(all_time, {});
	// From column 13, 64 characters end at column 76, the last one inside the box. The border at
	// 77 must stay, which the final check reads as the CP437 byte 0xBA.
	expected.at(3, 37, "0").at(1, 13, header);
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_TRUE(has_line_ends(got));
	EXPECT_EQ(got[2 + 80 + 76], 'H');
	EXPECT_EQ(got[2 + 80 + 77], 0xBA);
}

TEST(Fields, MonthlyHeaderIsWrittenLastOverTheMonthLine)
{
	const std::string header(64, 'H');
	Settings settings = settings_with();
	// The monthly program cuts its header to 38 characters when it reads the file, which ends at
	// column 50, before the month line at 52. Settings built by hand get past that cut, so this
	// header runs to column 76 and shows which of the two is written last.
	assign(settings.header_text, header);
	Bytes got = compose(monthly, Standings{}, settings);
	Expected expected = with_fixed_fields(monthly, {});
	expected.at(1, 13, header);   // after the month line, so it wins
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
}

// The total field holds 7 columns on the all-time screen and 5 on the
// monthly one, up to the date field: a total that fits shows whole, a wider
// one as the largest number the field holds, and the date field stays whole.
struct TotalCase {
	// The shown text is expected twice: from screen_total() and on the composed screen.
	const char* name;
	BulletinKind kind;
	std::uint32_t total;
	std::string_view shown;
};

class Totals : public ::testing::TestWithParam<TotalCase> {};

TEST_P(Totals, ShowWholeOrTheLargestTheFieldHolds)
{
	const TotalCase& c = GetParam();
	// The limit is checked on its own first. The composer below then gets the full total, so it
	// has to apply the same limit itself.
	EXPECT_EQ(std::to_string(screen_total(c.kind, c.total)), c.shown);
	Expected expected = with_fixed_fields(c.kind, {});
	// The new text starts on the column of the 0 from with_fixed_fields() and covers it.
	if (c.kind == all_time)
		expected.at(3, 37, "0").at(9, 19, c.shown);
	else
		expected.at(9, 17, c.shown);
	Bytes got = compose(c.kind, standings_of({}, c.total), settings_with());
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	// These are the columns right behind a full field: 19 + 7 = 26 and 17 + 5 = 22. One digit too
	// many would replace the D of "Date: ".
	std::size_t date_column = c.kind == all_time ? 26 : 22;
	EXPECT_EQ(test::text_of(std::span(got).subspan(2 + 80 * 9 + date_column, 6)), "Date: ");
}

// Each kind is tried at its limit and one above it: 9999999 stays and 10000000 becomes 9999999;
// 99999 stays and 100000 becomes 99999. The largest 32-bit total meets the same limit.
INSTANTIATE_TEST_SUITE_P(
    Table, Totals,
    ::testing::Values(TotalCase{"all_time_small", all_time, 16859, "16859"},
                      TotalCase{"all_time_six_digits", all_time, 112332, "112332"},
                      TotalCase{"all_time_fills_the_field", all_time, 9999999, "9999999"},
                      TotalCase{"all_time_one_more", all_time, 10000000, "9999999"},
                      TotalCase{"all_time_eight_digits", all_time, 48254230, "9999999"},
                      TotalCase{"all_time_largest", all_time, 4294967295u, "9999999"},
                      TotalCase{"monthly_small", monthly, 388, "388"},
                      TotalCase{"monthly_fills_the_field", monthly, 99999, "99999"},
                      TotalCase{"monthly_one_more", monthly, 100000, "99999"},
                      TotalCase{"monthly_six_digits", monthly, 105393, "99999"},
                      TotalCase{"monthly_largest", monthly, 4294967295u, "99999"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fields, SeptemberMonthLineFitsItsRoom)
{
	// September is the longest month name: "September, 2026" takes 15 columns, 52 to 66, well
	// before the border at 77. The day 5 also shows the leading zero of the date field. The
	// expected screen is built from the bare template because with_fixed_fields() writes December.
	ScreenDates september{{2026, 9, 5}, {2026, 9, 5}};
	Bytes got = compose(monthly, Standings{}, settings_with({9, 5, 2026}), september);
	Expected expected(monthly);
	expected.at(9, 17, "0").at(9, 22, "Date: Sep 05, 26 ").at(1, 52, "September, 2026").at(12, 22, "0");
	EXPECT_TRUE(same_bytes(expected.bytes(), got));
	EXPECT_TRUE(has_line_ends(got));
}

TEST(WriteBulletinScreen, UsesTodayFromTheClock)
{
	Standings standings = standings_of({{"12", "ALICE"}}, 12);
	Settings settings = full_settings();
	// The call reads the clock itself, so the day is taken on both sides of it. Reading it only
	// once would make the test fail when midnight falls in between.
	LocalDate before = local_today();
	BulletinScreen screen;
	write_bulletin_screen(screen, monthly, standings, settings);
	LocalDate after = local_today();
	Bytes got(screen.bytes.begin(), screen.bytes.end());
	// Accept any of the readings a run across midnight could take.
	bool matched = false;
	// On an ordinary run the three pairs are equal. Across midnight both fields may show the old
	// day, both the new one, or the date field the old and the counter the new.
	for (const ScreenDates& dates :
	     {ScreenDates{before, before}, ScreenDates{before, after}, ScreenDates{after, after}}) {
		if (compose(monthly, standings, settings, dates) == got)
			matched = true;
	}
	EXPECT_TRUE(matched);
	EXPECT_TRUE(has_line_ends(got));
}

} // namespace
} // namespace yrt
