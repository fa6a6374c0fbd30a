// SPDX-License-Identifier: MIT
#include "first_of_month.h"

#include <array>
#include <ctime>

namespace yrt {

DayText day_text(int day_of_month)
{
	std::tm date{};
	date.tm_mday = day_of_month;
	// One char more than the text, because strftime also stores a terminating null; it returns the
	// length without it, so only the two digits reach the DayText.
	std::array<char, day_text_size + 1> digits;
	DayText day;
	day.append(std::string_view(digits.data(), std::strftime(digits.data(), digits.size(), "%d", &date)));
	return day;
}

bool is_first_of_month(const DayText& day)
{
	return day.text().find("01") != std::string_view::npos;
}

namespace {

// The leading blank belongs to each word, so the reader and the writer share the same separator.
constexpr std::string_view started_word = " started";
constexpr std::string_view done_word = " done";

// The value of `count` decimal digits at the front of `text`, or -1.
int digits_value(std::string_view text, std::size_t count)
{
	if (text.size() < count)
		return -1;
	int value = 0;
	for (char c : text.substr(0, count)) {
		if (c < '0' || c > '9')
			return -1;
		value = value * 10 + (c - '0');
	}
	return value;
}

// Fills the digits from the right, padding with zeros: 7 with a count of 2 gives "07". The count
// must not exceed the 4 chars of the buffer.
void append_digits(MonthRecordLine& out, int value, int count)
{
	char digits[4];
	for (int i = count - 1; i >= 0; --i, value /= 10)
		digits[i] = static_cast<char>('0' + value % 10);
	out.append(std::string_view(digits, static_cast<std::size_t>(count)));
}

bool before(const MonthRecord& record, const LocalDate& today)
{
	return record.year < today.year || (record.year == today.year && record.month < today.month);
}

bool after(const MonthRecord& record, const LocalDate& today)
{
	return record.year > today.year || (record.year == today.year && record.month > today.month);
}

} // namespace

std::optional<MonthRecord> read_month_record(std::string_view bytes)
{
	MonthRecord record;
	record.year = digits_value(bytes, 4);
	// The size test comes first because both bytes[4] and substr(5) need at least five bytes; a
	// month cut short then gives -1.
	record.month = bytes.size() > 4 && bytes[4] == '-' ? digits_value(bytes.substr(5), 2) : -1;
	if (record.year < 0 || record.month < 1 || record.month > 12)
		return std::nullopt;
	// Can't throw: a valid year, dash and month prove that there are at least seven bytes.
	std::string_view rest = bytes.substr(7);
	if (rest.starts_with(started_word)) {
		record.state = JobState::started;
		rest.remove_prefix(started_word.size());
	} else if (rest.starts_with(done_word)) {
		record.state = JobState::done;
		rest.remove_prefix(done_word.size());
	} else {
		return std::nullopt;
	}
	// The whole remainder is compared, so "2024-05 done" followed by a blank or a second line is
	// no record.
	if (rest.empty() || rest == "\n" || rest == "\r\n")
		return record;
	return std::nullopt;
}

FixedText<7> month_text(const MonthRecord& record)
{
	MonthRecordLine line = month_record_line(record);
	FixedText<7> month;
	month.append(line.text().substr(0, 7));
	return month;
}

MonthRecord month_after(const MonthRecord& record)
{
	if (record.month == 12)
		return {record.year + 1, 1, record.state};
	return {record.year, record.month + 1, record.state};
}

MonthRecord month_before(const MonthRecord& record)
{
	if (record.month == 1)
		return {record.year - 1, 12, record.state};
	return {record.year, record.month - 1, record.state};
}

MonthRecordLine month_record_line(const MonthRecord& record)
{
	MonthRecordLine line;
	append_digits(line, record.year, 4);
	line.append("-");
	append_digits(line, record.month, 2);
	line.append(record.state == JobState::done ? done_word : started_word);
	line.append("\n");
	return line;
}

CatchUp catch_up_step(const std::optional<MonthRecord>& record, const LocalDate& today)
{
	// The order of the tests matters: a started month later than today's gives future, and an
	// older started month gives unfinished before it could count as due.
	if (!record)
		return is_first_of_month(day_text(today.day)) ? CatchUp::run_job : CatchUp::wait_for_the_first;
	if (after(*record, today))
		return CatchUp::future;
	if (record->state == JobState::started)
		return CatchUp::unfinished;
	// Only a done month up to today's gets here: with 2024-03 done, any day in 2024-05 gives
	// run_job.
	return before(*record, today) ? CatchUp::run_job : CatchUp::nothing;
}

MonthRecord marked_done(const std::optional<MonthRecord>& record, const LocalDate& today)
{
	// Keeps the record's own month: 2024-03 started, marked in 2024-05, becomes 2024-03 done, so
	// the next catch_up_step that month gives run_job.
	if (record && record->state == JobState::started)
		return {record->year, record->month, JobState::done};
	return {today.year, today.month, JobState::done};
}

} // namespace yrt
