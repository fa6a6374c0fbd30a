// SPDX-License-Identifier: MIT
// yrt_generate_users: writes a large user file for the benchmark, the same bytes
// for the same arguments on every machine.
//
//   yrt_generate_users FILE RECORDS [SHAPE [EXCLUDED_PERCENT [SEED]]]
//
// Every record has a name made of a first and a last name from small tables
// of made-up names, a stored total in the rolled-over form (a blank, the
// digits, 0xB0 up to offset 255), a month counter, a status byte whose bit 3
// excludes the user, and board bytes everywhere else. SHAPE chooses how the
// standings of the two bulletin programs fare on the file:
//
//   quiet          Neither bulletin program overflows its table: only 400
//                  users are not excluded (EXCLUDED_PERCENT is ignored).
//   typical        The all-time table never overflows (400 users have a
//                  stored total of 10 or more); the monthly table overflows
//                  once, as on any board with more than 451 users who are not
//                  excluded, and the rescan at 10 messages fits (400 users
//                  posted 10 or more this month). The default.
//   overflow       Both tables overflow once, late in the file, and both
//                  rescans fit: only 500 users are not excluded
//                  (EXCLUDED_PERCENT is ignored), all with a stored total of
//                  10 or more and 400 of them with 100 or more, and 400 posted
//                  10 or more this month. The 451st user with a stored total
//                  of 10 or more, and the 452nd user who is not excluded, come
//                  at about nine tenths of the file, so that each rescan reads
//                  it nearly whole a second time.
//   overflow-twice Both rescans at the raised thresholds overflow again: more
//                  than 450 users with a stored total of 100 or more and more
//                  than 451 with a month counter of 10 or more.
//
// The users of each kind are spread over the file at random. The counts are
// exact, so a shape that needs more users who are not excluded than RECORDS
// and EXCLUDED_PERCENT leave is refused. A summary goes to standard output.

#include "failure.h"
#include "user_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

using namespace yrt;

constexpr std::size_t records_per_write = 256;

// Made-up names: common first names and surnames that belong to nobody.
constexpr std::array<std::string_view, 32> first_names = {
    "Alma",  "Bert",   "Carla", "Dale",  "Edna",   "Floyd", "Gwen",  "Hank",
    "Ida",   "Jasper", "Kit",   "Lorna", "Milo",   "Nell",  "Otis",  "Pearl",
    "Quinn", "Rufus",  "Sadie", "Tobin", "Ursula", "Vern",  "Wanda", "Xavier",
    "Yvette", "Zeke",  "Abner", "Bea",   "Cyrus",  "Dot",   "Elmer", "Fern"};
constexpr std::array<std::string_view, 32> last_names = {
    "Ashgrove",   "Brackwater", "Coldfield", "Dunmoor",   "Elderbank", "Fallowby",
    "Gristmill",  "Hollowell",  "Ironside",  "Juniperry", "Kettleby",  "Larkspur",
    "Mossbrook",  "Nettlefold", "Oakhurst",  "Pebbleton", "Quarrington", "Rookwood",
    "Saltmarsh",  "Thistleby",  "Underhay",  "Valewright", "Whitcombe", "Yarrowby",
    "Ambercott",  "Birchley",   "Cinderford", "Dovecote", "Emberlin",  "Foxhollow",
    "Greyling",   "Harrowgate"};

// A small seeded generator (splitmix64): the same numbers everywhere.
struct Random {
	std::uint64_t state;
	std::uint64_t next()
	{
		std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
		return z ^ (z >> 31);
	}
	// A number from 0 to n - 1.
	std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
	// A number from low to high, most of them near low: a few users post a lot.
	std::uint32_t skewed(std::uint32_t low, std::uint32_t high)
	{
		std::uint64_t span = std::uint64_t{high} - low + 1;
		std::uint64_t a = below(span), b = below(span), c = below(span);
		return static_cast<std::uint32_t>(low + std::min({a, b, c}));
	}
};

// Draws without replacement from an urn of kinds with fixed counts, one draw a
// record, so that each kind ends with exactly its count, spread at random.
template <std::size_t kinds>
struct Urn {
	std::array<std::uint64_t, kinds> left{};
	std::size_t draw(Random& random)
	{
		std::uint64_t total = 0;
		for (std::uint64_t n : left)
			total += n;
		std::uint64_t pick = random.below(total);
		for (std::size_t k = 0; k < kinds; ++k) {
			if (pick < left[k]) {
				--left[k];
				return k;
			}
			pick -= left[k];
		}
		return kinds - 1;
	}
};

enum class Shape { quiet, typical, overflow, overflow_twice };

enum TotalKind : std::size_t { total_high, total_mid, total_low };   // >= 100, 10-99, 0-9
enum CounterKind : std::size_t { counter_busy, counter_low };        // >= 10, 0-9

struct Plan {
	std::uint64_t records = 0;
	std::uint64_t excluded = 0;
	Urn<2> exclusion;          // excluded, not excluded
	Urn<3> totals;             // among the users who are not excluded
	Urn<2> counters;           // among the users who are not excluded
};

bool parse_number(std::string_view text, std::uint64_t& value)
{
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	return error == std::errc() && end == text.data() + text.size();
}

bool parse_shape(std::string_view text, Shape& shape)
{
	if (text == "quiet")
		shape = Shape::quiet;
	else if (text == "typical")
		shape = Shape::typical;
	else if (text == "overflow")
		shape = Shape::overflow;
	else if (text == "overflow-twice")
		shape = Shape::overflow_twice;
	else
		return false;
	return true;
}

// The counts of every kind of user for a shape; false when the file has too
// few users who are not excluded to take the shape.
bool make_plan(Shape shape, std::uint64_t records, std::uint64_t excluded_percent, Plan& plan)
{
	plan.records = records;
	std::uint64_t active;
	if (shape == Shape::quiet)
		active = std::min<std::uint64_t>(records, 400);
	else if (shape == Shape::overflow)
		active = std::min<std::uint64_t>(records, 500);
	else
		active = records - records * excluded_percent / 100;
	plan.excluded = records - active;
	plan.exclusion.left = {plan.excluded, active};

	std::uint64_t high = 0, mid = 0, busy = 0;
	switch (shape) {
	case Shape::quiet:
	case Shape::typical:
		high = std::min<std::uint64_t>(active, 300);
		mid = std::min<std::uint64_t>(active - high, 100);
		busy = std::min<std::uint64_t>(active, 400);
		break;
	case Shape::overflow:
		high = std::min<std::uint64_t>(active, 400);
		mid = active - high;
		busy = std::min<std::uint64_t>(active, 400);
		if (high + mid <= 450 || active <= 451)
			return false;
		break;
	case Shape::overflow_twice:
		high = std::min<std::uint64_t>(active, std::max<std::uint64_t>(600, active / 10));
		mid = std::min<std::uint64_t>(active - high, active / 10);
		busy = std::min<std::uint64_t>(active, std::max<std::uint64_t>(600, active / 10));
		if (high <= 450 || busy <= 451)
			return false;
		break;
	}
	plan.totals.left = {high, mid, active - high - mid};
	plan.counters.left = {busy, active - busy};
	return true;
}

// Bytes the board keeps: text and binary fields, many of them zero.
void fill_board_bytes(Random& random, UserRecord& record)
{
	for (unsigned char& byte : record.bytes)
		byte = random.below(2) == 0 ? 0 : static_cast<unsigned char>(random.below(256));
}

void put_name(Random& random, UserRecord& record)
{
	std::string_view first = first_names[random.below(first_names.size())];
	std::string_view last = last_names[random.below(last_names.size())];
	std::size_t at = name_offset;
	for (char c : first)
		record.bytes[at++] = static_cast<unsigned char>(c);
	record.bytes[at++] = ' ';
	for (char c : last)
		record.bytes[at++] = static_cast<unsigned char>(c);
	record.bytes[at] = 0;
	record.bytes[0] = static_cast<unsigned char>(at - name_offset);   // the board's length byte
}

void put_status(Random& random, bool excluded, UserRecord& record)
{
	auto other_bits = static_cast<unsigned char>(random.below(256) & ~excluded_flag);
	record.bytes[status_offset] = excluded ? other_bits | excluded_flag : other_bits;
}

void make_record(Random& random, Plan& plan, UserRecord& record)
{
	fill_board_bytes(random, record);
	put_name(random, record);
	bool excluded = plan.exclusion.draw(random) == 0;
	put_status(random, excluded, record);
	std::uint32_t total;
	std::uint16_t counter;
	if (excluded) {
		// The sysop's and the co-sysops' accounts: often the busiest of all.
		total = random.skewed(0, 20000);
		counter = static_cast<std::uint16_t>(random.skewed(0, 2000));
	} else {
		switch (plan.totals.draw(random)) {
		case total_high: total = random.skewed(100, 9999); break;
		case total_mid: total = random.skewed(10, 99); break;
		default: total = random.skewed(0, 9); break;
		}
		counter = static_cast<std::uint16_t>(plan.counters.draw(random) == counter_busy
		                                         ? random.skewed(10, 999)
		                                         : random.skewed(0, 9));
	}
	// The stored total as a month close leaves it.
	write_rolled_total(static_cast<std::uint16_t>(total), stored_total_field(record));
	write_month_counter(counter, month_counter_field(record));
}

struct Output {
	std::FILE* file = nullptr;
	~Output()
	{
		if (file)
			std::fclose(file);
	}
};

} // namespace

int main(int argc, char** argv)
{
	if (argc < 3 || argc > 6)
		return fail({"usage: yrt_generate_users FILE RECORDS "
		             "[quiet|typical|overflow|overflow-twice [EXCLUDED_PERCENT [SEED]]]\n"});
	std::uint64_t records = 0, excluded_percent = 5, seed = 1;
	Shape shape = Shape::typical;
	if (!parse_number(argv[2], records))
		return fail({"not a record count: ", argv[2], "\n"});
	if (argc > 3 && !parse_shape(argv[3], shape))
		return fail({"not a shape: ", argv[3], "\n"});
	if (argc > 4 && (!parse_number(argv[4], excluded_percent) || excluded_percent > 100))
		return fail({"not a percentage: ", argv[4], "\n"});
	if (argc > 5 && !parse_number(argv[5], seed))
		return fail({"not a seed: ", argv[5], "\n"});
	Plan plan;
	if (!make_plan(shape, records, excluded_percent, plan))
		return fail({"too few users who are not excluded for the shape ", argc > 3 ? argv[3] : "typical",
		             "\n"});
	const auto totals = plan.totals.left;
	const auto counters = plan.counters.left;

	Output out;
	out.file = std::fopen(argv[1], "wb");
	if (!out.file)
		return fail({"can't create ", argv[1], "\n"});
	Random random{seed};
	std::array<UserRecord, records_per_write> block;
	for (std::uint64_t done = 0; done < records;) {
		std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(records - done, block.size()));
		for (std::size_t i = 0; i < n; ++i)
			make_record(random, plan, block[i]);
		if (std::fwrite(block.data(), record_size, n, out.file) != n)
			return fail({"can't write ", argv[1], "\n"});
		done += n;
	}
	if (std::fclose(out.file) != 0) {
		out.file = nullptr;
		return fail({"can't write ", argv[1], "\n"});
	}
	out.file = nullptr;

	std::printf("%s: %llu records, %llu excluded; stored totals >= 100: %llu, 10-99: %llu; "
	            "month counters >= 10: %llu\n",
	            argv[1], static_cast<unsigned long long>(records),
	            static_cast<unsigned long long>(plan.excluded),
	            static_cast<unsigned long long>(totals[total_high]),
	            static_cast<unsigned long long>(totals[total_mid]),
	            static_cast<unsigned long long>(counters[counter_busy]));
	return exit_success;
}
