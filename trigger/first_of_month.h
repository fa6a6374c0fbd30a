// SPDX-License-Identifier: MIT
#pragma once
// The rules of yrtfirst: which day is the first of a month, and the record
// that `yrtfirst --catch-up` keeps of the months whose job it started. Nothing
// here runs anything or reads the clock.

#include "clock.h"
#include "fixed_text.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace yrt {

// "01" to "31".
inline constexpr std::size_t day_text_size = 2;

using DayText = FixedText<day_text_size>;

// The day of the month as strftime's "%d" writes it: two digits with a
// leading zero, "01" to "31".
DayText day_text(int day_of_month);

// The day rule: a day is the first of its month when its day text contains
// "01". Of "01" to "31" only the first day's does.
bool is_first_of_month(const DayText& day);

// ---- the record of --catch-up -----------------------------------------------

// The file in the current directory that holds the record, and the file
// beside it through which each new record replaces it whole.
inline constexpr char month_record_file[] = "yrt_1st.done";
inline constexpr char month_record_new_file[] = "yrt_1st.done.new";
// What one --catch-up run at a time holds while it reads and writes the
// record: a lock on the current directory, and on Windows, where a folder
// can't be locked, this file in it.
inline constexpr char month_record_lock_file[] = "yrt_1st.lock";

enum class JobState { started, done };

// One line, "YYYY-MM started" or "YYYY-MM done": the month whose job was
// started last, and whether it ended with exit status 0.
struct MonthRecord {
	int year = 0;
	int month = 0;
	JobState state = JobState::started;
};

// The longest line: "YYYY-MM started" and a CR LF.
inline constexpr std::size_t month_record_max = 17;
using MonthRecordLine = FixedText<month_record_max>;

// The record in the bytes of the file, when they are exactly one such line:
// four digits, '-', a month 01 to 12, one blank, "started" or "done", then
// nothing, a LF or a CR LF. Anything else is no record.
std::optional<MonthRecord> read_month_record(std::string_view bytes);

// The record as the file holds it, with a LF.
MonthRecordLine month_record_line(const MonthRecord& record);

// "YYYY-MM", as the record and the messages write a month.
FixedText<7> month_text(const MonthRecord& record);

// The record moved on to the next month, December to January of the next
// year; its state stays.
MonthRecord month_after(const MonthRecord& record);

// The month before the record's, January to December of the year before;
// its state stays.
MonthRecord month_before(const MonthRecord& record);

// The environment variable in which the script gets the month it closes,
// "YYYY-MM": the month before the one whose job runs, which the record of
// --catch-up names (plain yrtfirst: the month before today's).
inline constexpr char month_closed_variable[] = "YRT_MONTH";

// What a --catch-up run does, from the record (none: there is no file yet)
// and today:
// - run_job: the month's job was not started yet, and this is not a first
//   run in the middle of a month;
// - nothing: this month's job is done;
// - unfinished: the job of the record's month was started and did not end
//   with status 0; it may have closed the month before it failed, so it is
//   never started again by itself;
// - wait_for_the_first: no record and not the 1st: a first run in the middle
//   of a month never closes the month;
// - future: the record names a month after today's (a clock set back).
enum class CatchUp { run_job, nothing, unfinished, wait_for_the_first, future };
CatchUp catch_up_step(const std::optional<MonthRecord>& record, const LocalDate& today);

// What --mark-done records: the unfinished month as done, and with none
// unfinished, this month as done.
MonthRecord marked_done(const std::optional<MonthRecord>& record, const LocalDate& today);

} // namespace yrt
