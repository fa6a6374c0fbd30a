// SPDX-License-Identifier: MIT
// The bulletin programs read the clock in local time. They run here under
// zones far from UTC, at hours where the local date is not the UTC date, and
// the date field, the month line and the day counter show the local date.
// (The trigger's day is tested with its runs.)

#include "screen_picture.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace yrt {
namespace {

using test::Bytes;
using test::ExpectedScreen;

struct ZoneCase {
	const char* name;
	test::ZonedTime at;
	const char* date_field;
	const char* month_line;
	const char* day_counter;   // towards 2 January 2027
};

class LocalTime : public test::ScratchDir, public ::testing::WithParamInterface<ZoneCase> {};

// Both screens of an empty board, so that only the clock's texts and the
// zero counts are filled in.
TEST_P(LocalTime, BothScreensShowTheLocalDate)
{
	const ZoneCase& c = GetParam();
	test::LocalZone zone(c.at.zone);
	test::write_file(path("USERS.DAT"), Bytes{});
	test::write_file(path("yrt_post.cfg"),
	                 "USERS.DAT\r\nyrt_month.asc\r\n\r\n\r\n\r\n\r\n01,02,2027\r\n\r\n");
	for (BulletinKind kind : {BulletinKind::all_time, BulletinKind::monthly}) {
		bool monthly = kind == BulletinKind::monthly;
		const char* program = monthly ? "yrtmonth" : "yrtall";
		test::Run r = test::run_program(program, dir(), c.at.local_time);
		EXPECT_EQ(r.status, 0) << program;
		EXPECT_EQ(r.output, "") << program;
		ExpectedScreen s(kind);
		if (monthly)
			s.at(1, 52, c.month_line);
		else
			s.at(3, 37, "0");
		s.at(9, monthly ? 17 : 19, "0");
		s.at(9, monthly ? 22 : 26, std::string("Date: ") + c.date_field);
		s.at(12, 22, c.day_counter);
		Bytes bulletin = test::read_file(path(monthly ? "yrt_month.asc" : "yrt_all.asc"));
		EXPECT_TRUE(test::same_bytes(s.bytes(), bulletin)) << program;
	}
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTime,
    ::testing::Values(ZoneCase{"ahead_of_utc", test::zoned_times[0], "Jan 01, 27 ", "January, 2027", "1"},
                      ZoneCase{"behind_utc", test::zoned_times[1], "Dec 31, 26 ", "December, 2026", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace yrt
