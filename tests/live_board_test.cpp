// SPDX-License-Identifier: MIT
// The kit on a live board: the board keeps rewriting its own bytes of the
// user records while yrtroll or yrtback walks the file, and holds the file
// open for writing while the bulletin programs read it.

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yrt {
namespace {

using test::Bytes;

// Byte ranges of a record, [from, to).
struct Range {
	std::size_t from;
	std::size_t to;
};

// Everything but the stored total (215-255) and the month counter (448-449)
// belongs to the board: the name, the status byte and the rest.
constexpr Range whole_board_part[] = {{0, 215}, {256, 448}, {450, record_size}};

// The part the board rewrites while the bulletins are read: bytes that no
// bulletin shows (the name, the stored total, the status byte and the month
// counter stay as they are).
constexpr Range unshown_part[] = {{256, 435}, {436, 448}, {450, record_size}};

// What the board writes into byte `at` of record `index` on pass `pass`: a
// value that follows from these three alone, so that the test knows what
// the board wrote last without being told each byte.
unsigned char board_byte(std::uint32_t pass, std::size_t index, std::size_t at)
{
	std::uint64_t x = (std::uint64_t{pass} << 40) ^ (std::uint64_t{index} << 12) ^ at;
	x += 0x9E3779B97F4A7C15u;
	x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
	x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
	return static_cast<unsigned char>(x ^ (x >> 31));
}

void put_board_bytes(unsigned char* record, std::uint32_t pass, std::size_t index,
                     std::span<const Range> ranges)
{
	for (const Range& r : ranges)
		for (std::size_t at = r.from; at < r.to; ++at)
			record[at] = board_byte(pass, index, at);
}

// Where the board stopped: records before `next` carry the bytes of `pass`,
// the others those of pass - 1.
struct StopPoint {
	std::uint32_t pass = 0;
	std::uint32_t next = 0;
	std::uint32_t status = 0;   // 0 when every write of the board succeeded
};

// The board: a child process that rewrites its part of every record, record
// after record and pass after pass, through a descriptor of its own, until
// it is told to stop. Pass 0 is what the file held when the board started.
class Board {
public:
	Board(const std::filesystem::path& user_file, std::size_t records, std::span<const Range> ranges)
	{
		int control[2];
		int report[2];
		if (::pipe(control) != 0 || ::pipe(report) != 0)
			return;
		pid_ = ::fork();
		if (pid_ == 0) {
			::close(control[1]);
			::close(report[0]);
			run(user_file.c_str(), records, ranges, control[0], report[1]);
		}
		::close(control[0]);
		::close(report[1]);
		control_ = control[1];
		report_ = report[0];
	}
	~Board()
	{
		if (pid_ > 0)
			stop();
	}
	bool started() const { return pid_ > 0; }

	// Waits until the board has written every record once.
	bool wait_ready()
	{
		char c = 0;
		return read_all(report_, &c, 1) && c == 'R';
	}

	// Tells the board to stop after the record in hand and waits for it.
	StopPoint stop()
	{
		StopPoint where;
		::close(control_);
		if (!read_all(report_, &where, sizeof where))
			where.status = 1;
		::close(report_);
		int status = 0;
		::waitpid(pid_, &status, 0);
		pid_ = -1;
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
			where.status = 1;
		return where;
	}

private:
	static bool read_all(int fd, void* data, std::size_t size)
	{
		auto* p = static_cast<char*>(data);
		while (size > 0) {
			ssize_t n = ::read(fd, p, size);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			p += n;
			size -= static_cast<std::size_t>(n);
		}
		return true;
	}

	// The board's loop, in the child. The control pipe is read without
	// blocking before each record; it ends when the test closes it.
	[[noreturn]] static void run(const char* path, std::size_t records, std::span<const Range> ranges,
	                             int control, int report)
	{
		int fd = ::open(path, O_RDWR);
		::fcntl(control, F_SETFL, O_NONBLOCK);
		StopPoint where;
		where.status = fd < 0;
		std::array<unsigned char, record_size> record{};
		for (std::uint32_t pass = 1; fd >= 0; ++pass) {
			for (std::size_t i = 0; i < records; ++i) {
				char c;
				if (::read(control, &c, 1) == 0) {
					where.pass = pass;
					where.next = static_cast<std::uint32_t>(i);
					[[maybe_unused]] ssize_t n = ::write(report, &where, sizeof where);
					::_exit(0);
				}
				put_board_bytes(record.data(), pass, i, ranges);
				for (const Range& r : ranges) {
					off_t at = static_cast<off_t>(i * record_size + r.from);
					if (::pwrite(fd, record.data() + r.from, r.to - r.from, at) !=
					    static_cast<ssize_t>(r.to - r.from))
						where.status = 1;
				}
			}
			if (pass == 1) {
				[[maybe_unused]] ssize_t n = ::write(report, "R", 1);
			}
		}
		[[maybe_unused]] ssize_t n = ::write(report, &where, sizeof where);
		::_exit(1);
	}

	pid_t pid_ = -1;
	int control_ = -1;
	int report_ = -1;
};

// The two fields of a record as a maintenance program leaves them.
struct Fields {
	Bytes total;              // offsets 215 to 255
	std::uint16_t counter;
};

Fields fields_of(const unsigned char* record)
{
	return {Bytes(record + stored_total_offset, record + stored_total_offset + stored_total_size),
	        test::month_counter_of(std::span(record, record_size))};
}

// A board of `records` users in the three states a stored total can be in
// (rolled over, emptied, never written), with their month counters; the
// board's own bytes are those of pass 0.
Bytes random_board(std::size_t records, std::uint32_t seed)
{
	std::mt19937 random(seed);
	Bytes file(records * record_size);
	for (std::size_t i = 0; i < records; ++i) {
		unsigned char* r = file.data() + i * record_size;
		put_board_bytes(r, 0, i, whole_board_part);
		std::uint16_t total = static_cast<std::uint16_t>(random() % 70000);
		Bytes field;
		switch (random() % 3) {
		case 0: field = test::rolled_total(std::to_string(total)); break;
		case 1: field = test::emptied_total(test::rolled_total(std::to_string(total))); break;
		default: field.assign(stored_total_size, 0); break;
		}
		test::put_fields(std::span(r, record_size), field, static_cast<std::uint16_t>(random()));
	}
	return file;
}

std::uint16_t capped(std::uint32_t sum)
{
	return static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, 65535));
}

// The stored total's value: the number its text spells, 0 for an emptied or
// unwritten one (the boards here hold no other kind).
std::uint16_t total_value(const Bytes& total)
{
	if (total[0] != stored_total_rolled)
		return 0;
	std::uint32_t n = 0;
	for (std::size_t i = 1; i < total.size() && total[i] >= '0' && total[i] <= '9'; ++i)
		n = n * 10 + static_cast<std::uint32_t>(total[i] - '0');
	return static_cast<std::uint16_t>(n);
}

// What one roll-over or one roll-back makes of a record's fields.
Fields rolled_over(const Fields& f)
{
	return {test::rolled_total(std::to_string(capped(total_value(f.total) + f.counter))), 0};
}

Fields rolled_back(const Fields& f)
{
	return {test::emptied_total(f.total), capped(total_value(f.total) + f.counter)};
}

struct WalkCase {
	const char* program;
	Fields (*once)(const Fields&);
};

class LiveBoardWalk : public test::WalkedCases<WalkCase> {};

// While the program walks the file the board rewrites the name, the status
// byte and every other byte of its own; afterwards each of those bytes holds
// what the board wrote there last, and each record's two fields are those of
// exactly one roll-over (or roll-back) of what they held before.
TEST_P(LiveBoardWalk, KeepsEveryByteTheBoardWroteAndRollsEachRecordOnce)
{
	const WalkCase& c = test_case();
	constexpr std::size_t records = 6000;
	const Bytes before = random_board(records, 1997);
	test::write_file(path("yrt_post.cfg"), "USERS.DAT\r\n");
	test::write_file(path("USERS.DAT"), before);

	Board board(path("USERS.DAT"), records, whole_board_part);
	ASSERT_TRUE(board.started());
	ASSERT_TRUE(board.wait_ready());
	test::Run r = test::run_program(c.program, dir());
	StopPoint where = board.stop();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.output, "");
	ASSERT_EQ(where.status, 0u) << "the board could not write";
	ASSERT_GE(where.pass, 2u);

	const Bytes after = test::read_file(path("USERS.DAT"));
	ASSERT_EQ(after.size(), before.size());
	std::size_t damaged = 0;
	for (std::size_t i = 0; i < records; ++i) {
		const unsigned char* got = after.data() + i * record_size;
		std::array<unsigned char, record_size> board_wrote{};
		put_board_bytes(board_wrote.data(), i < where.next ? where.pass : where.pass - 1, i,
		                whole_board_part);
		for (const Range& range : whole_board_part)
			for (std::size_t at = range.from; at < range.to; ++at)
				if (got[at] != board_wrote[at] && damaged++ < 5)
					ADD_FAILURE() << "record " << i << " offset " << at << ": the board's byte is lost";
		Fields expected = c.once(fields_of(before.data() + i * record_size));
		Fields actual = fields_of(got);
		if ((actual.total != expected.total || actual.counter != expected.counter) && damaged++ < 5)
			ADD_FAILURE() << "record " << i << " was not rolled exactly once";
	}
	EXPECT_EQ(damaged, 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, LiveBoardWalk,
                         ::testing::Combine(::testing::Values(WalkCase{"yrtroll", rolled_over},
                                                              WalkCase{"yrtback", rolled_back}),
                                            test::both_walks()),
                         test::walked_names([](const WalkCase& c) { return c.program; }));

// The bulletin programs read the user file while the board holds it open for
// writing and keeps rewriting bytes that no bulletin shows: each bulletin is
// the one the same board gives when it is quiet. The board has enough users
// for both programs to rescan the file at their raised thresholds.
class LiveBoardBulletins : public test::ScratchDir {};

TEST_F(LiveBoardBulletins, ReadTheUserFileTheBoardHoldsOpen)
{
	constexpr std::size_t records = 3000;
	std::mt19937 random(2026);
	std::vector<test::RecordFields> user_records(records);
	for (std::size_t i = 0; i < records; ++i) {
		user_records[i].name = "User " + std::to_string(i);
		user_records[i].stored_total = test::rolled_total(std::to_string(random() % 20000));
		user_records[i].month_counter = static_cast<std::uint16_t>(random() % 500);
		user_records[i].status = random() % 10 == 0 ? excluded_flag : 0;
	}
	const Bytes users = test::user_file_of(user_records);
	const char* settings = "USERS.DAT\r\nyrt_month.asc\r\nThis Month\r\nLast One\r\nSysop\r\n"
	                       "All Time\r\n01,20,2027\r\nDays to go\r\n";
	constexpr const char* today = "2026-12-23 12:00:00";
	const std::filesystem::path quiet = path("quiet");
	const std::filesystem::path busy = path("busy");
	for (const auto& d : {quiet, busy}) {
		std::filesystem::create_directory(d);
		test::write_file(d / "yrt_post.cfg", settings);
		test::write_file(d / "USERS.DAT", users);
	}
	for (const char* program : {"yrtall", "yrtmonth"}) {
		ASSERT_EQ(test::run_program(program, quiet, today).status, 0) << program;
	}

	Board board(busy / "USERS.DAT", records, unshown_part);
	ASSERT_TRUE(board.started());
	ASSERT_TRUE(board.wait_ready());
	for (const char* program : {"yrtall", "yrtmonth"}) {
		test::Run r = test::run_program(program, busy, today);
		EXPECT_EQ(r.status, 0) << program;
		EXPECT_EQ(r.output, "") << program;
	}
	EXPECT_EQ(board.stop().status, 0u);
	for (const char* bulletin : {"yrt_all.asc", "yrt_month.asc"}) {
		EXPECT_TRUE(test::same_bytes(test::read_file(quiet / bulletin), test::read_file(busy / bulletin)))
		    << bulletin;
	}
}

} // namespace
} // namespace yrt
