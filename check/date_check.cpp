// SPDX-License-Identifier: MIT
#include "date_check.h"

#include "dates.h"
#include "number.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace yrt {

namespace {

// Day numbers count 1 January of year 0 as day 1; the conversion below
// counts days from 1 March of year 0, which puts each leap day at the end of
// its year of 365 or 366 days.
constexpr std::int64_t day_number_of_march_first_0 = 61;
// 400 years of 365 days plus 97 leap days; after that many days the calendar repeats.
constexpr std::int64_t days_per_400_years = 146097;

// Both ends are clamped to the line and `to` to at least `from`, so a range past the end of a
// short line gives an empty span.
std::span<const unsigned char> between(std::span<const unsigned char> line, std::size_t from,
                                       std::size_t to)
{
	from = std::min(from, line.size());
	to = std::min(std::max(to, from), line.size());
	return line.subspan(from, to - from);
}

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// The digits of a number field as the number reader takes it: after leading
// white space and one sign.
std::size_t field_digits(std::span<const unsigned char> field)
{
	std::size_t i = 0;
	// Past the end this gives 0, which is no space, sign or digit, so each loop stops there
	// without a bounds check of its own.
	auto at = [&](std::size_t k) { return k < field.size() ? field[k] : 0; };
	while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r'))
		++i;
	if (at(i) == '+' || at(i) == '-')
		++i;
	std::size_t start = i;
	while (is_digit(at(i)))
		++i;
	return i - start;
}

// `civil_date` returns real calendar dates only, so a date that doesn't exist can't come back
// equal to itself.
bool on_calendar(const ReferenceDate& date)
{
	return civil_date(day_number(date.month, date.day, date.year)) ==
	       CivilDate{date.year, date.month, date.day};
}

// The number fields of a date written with one separator: three runs of
// digits, each with its length.
struct DateFields {
	std::array<int, 3> value{};
	std::array<std::size_t, 3> digits{};
};

// Takes blanks around the date but none inside it, and the second separator must equal the first:
// "3/7/2024" splits, "3/7-2024" doesn't.
bool split_date(std::span<const unsigned char> line, DateFields& fields)
{
	std::size_t from = 0;
	std::size_t to = line.size();
	while (from < to && (line[from] == ' ' || line[from] == '\t'))
		++from;
	while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t'))
		--to;
	unsigned char separator = 0;
	std::size_t i = from;
	for (std::size_t field = 0; field < 3; ++field) {
		if (field > 0) {
			if (i >= to || (separator != 0 && line[i] != separator))
				return false;
			separator = line[i++];
			if (separator != '/' && separator != '-' && separator != '.')
				return false;
		}
		std::size_t start = i;
		// Four digits at most keep each value within 16 bits for the later casts. A fifth digit
		// then fails as a separator or as text left over at the end.
		while (i < to && is_digit(line[i]) && i - start < 4)
			fields.value[field] = fields.value[field] * 10 + (line[i++] - '0');
		fields.digits[field] = i - start;
		if (fields.digits[field] == 0)
			return false;
	}
	return i == to;
}

std::string two_digits(int value)
{
	std::string text = std::to_string(value);
	return text.size() < 2 ? "0" + text : text;
}

} // namespace

// Day 61 gives z = 0, which is 1 March of year 0. Day 60 gives z = -1: era -1, day_of_era 146096,
// year_of_era 399, day_of_year 365, and so 29 February of year 0.
CivilDate civil_date(std::int32_t day_number)
{
	std::int64_t z = day_number - day_number_of_march_first_0;
	// Division rounds toward zero, so a negative z is shifted first to round down; day_of_era then
	// stays within 0 to 146096.
	std::int64_t era = (z >= 0 ? z : z - (days_per_400_years - 1)) / days_per_400_years;
	std::int64_t day_of_era = z - era * days_per_400_years;
	// Taking out the leap days before dividing by 365 keeps the last day of a leap year from
	// counting as the next year.
	std::int64_t year_of_era =
	    (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	// Five months from March on have 153 days (31, 30, 31, 30, 31), and the pattern repeats, so
	// whole-number arithmetic finds the month without a table.
	std::int64_t march_month = (5 * day_of_year + 2) / 153;   // March is 0
	CivilDate date;
	date.day = static_cast<int>(day_of_year - (153 * march_month + 2) / 5 + 1);
	date.month = static_cast<int>(march_month < 10 ? march_month + 3 : march_month - 9);
	// January and February end a year that began in March, so they belong to the next calendar
	// year.
	date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
	return date;
}

std::string iso_date(const CivilDate& date)
{
	// The sign is taken off before padding, so year -5 becomes "-0005".
	std::string year = std::to_string(date.year < 0 ? -date.year : date.year);
	if (year.size() < 4)
		year.insert(0, 4 - year.size(), '0');
	return (date.year < 0 ? "-" : "") + year + "-" + two_digits(date.month) + "-" +
	       two_digits(date.day);
}

// The date itself comes from `parse_reference_date`; the rest describes how the line is written.
// With one comma the year is looked for at a fixed place, four characters after the comma: in
// "03,15-2024" that is "2024", four digits.
DateLineReading read_date_line(std::span<const unsigned char> line)
{
	DateLineReading reading;
	reading.read = parse_reference_date(line);
	auto first = std::find(line.begin(), line.end(), static_cast<unsigned char>(','));
	reading.has_comma = first != line.end();
	if (reading.has_comma) {
		auto second = std::find(first + 1, line.end(), static_cast<unsigned char>(','));
		reading.has_fields = second != line.end();
		if (reading.has_fields) {
			std::size_t c1 = static_cast<std::size_t>(first - line.begin());
			std::size_t c2 = static_cast<std::size_t>(second - line.begin());
			reading.written.month = read_i16(between(line, 0, c1));
			reading.written.day = read_i16(between(line, c1 + 1, c2));
			reading.written.year = read_i16(between(line, c2 + 1, line.size()));
			reading.year_digits = field_digits(between(line, c2 + 1, line.size()));
		} else {
			std::size_t c1 = static_cast<std::size_t>(first - line.begin());
			reading.year_digits = field_digits(between(line, c1 + 4, c1 + 8));
		}
	}
	const ReferenceDate& r = reading.read;
	// For a date not on the calendar, `counted` holds the real day its day number falls on, which
	// differs from `read`.
	reading.counted = civil_date(day_number(r.month, r.day, r.year));
	reading.on_calendar = reading.counted == CivilDate{r.year, r.month, r.day};
	return reading;
}

// Only the widths are checked, not the calendar; an empty text means the date can't be written in
// this form.
std::string date_line_for(const ReferenceDate& date)
{
	if (date.month < 0 || date.month > 99 || date.day < 0 || date.day > 99 || date.year < 0)
		return {};
	return two_digits(date.month) + "," + two_digits(date.day) + "," + std::to_string(date.year);
}

// "03/07/2024" can mean two days, and the month-first reading is stored first. "25/12/2024" leaves
// one, as there is no month 25. A two-digit year gives no date.
DatesMeant dates_meant(std::span<const unsigned char> line)
{
	DatesMeant meant;
	DateFields fields;
	if (std::find(line.begin(), line.end(), static_cast<unsigned char>(',')) != line.end() ||
	    !split_date(line, fields))
		return meant;
	auto add = [&](int month, int day, int year) {
		ReferenceDate date{static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
		                   static_cast<std::int16_t>(year)};
		if (on_calendar(date))
			meant.dates[meant.count++] = date;
	};
	const auto& [value, digits] = fields;
	if (digits[0] == 4 && digits[1] <= 2 && digits[2] <= 2) {
		add(value[1], value[2], value[0]);
	} else if (digits[0] <= 2 && digits[1] <= 2 && digits[2] == 4) {
		add(value[0], value[1], value[2]);
		// With day and month equal, both readings are the same date, which is stored once.
		if (value[0] != value[1])
			add(value[1], value[0], value[2]);
	}
	return meant;
}

// Takes exactly three words with the year last, such as "March 7th, 2024" or "7 mar 2024".
DatesMeant date_in_words(std::span<const unsigned char> line)
{
	static constexpr std::array<std::string_view, 12> months = {
	    "january", "february", "march", "april", "may", "june",
	    "july", "august", "september", "october", "november", "december"};
	// The words of the line, in small letters.
	std::array<std::string, 3> words;
	std::size_t count = 0;
	std::string word;
	auto end_word = [&]() {
		// Separators in a row, as in ", ", end no word.
		if (word.empty())
			return true;
		if (count == words.size())
			return false;
		words[count++] = std::move(word);
		word.clear();
		return true;
	};
	for (unsigned char c : line) {
		if (c == ' ' || c == '\t' || c == ',' || c == '.') {
			if (!end_word())
				return {};
			continue;
		}
		word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
	}
	if (!end_word() || count != 3)
		return {};
	auto month_of = [](const std::string& w) {
		// A month is its full name or exactly its first three letters, so "sept" isn't found.
		for (std::size_t i = 0; i < months.size(); ++i)
			if (w == months[i] || (w.size() == 3 && months[i].starts_with(w)))
				return static_cast<int>(i + 1);
		return 0;
	};
	auto number_of = [](std::string w, std::size_t max_digits, bool ending) {
		if (ending && w.size() > 2)
			for (std::string_view suffix : {"st", "nd", "rd", "th"})
				if (w.ends_with(suffix))
					w.resize(w.size() - 2);
		// Checking length and digits first means `std::stoi` can neither throw nor overflow.
		if (w.empty() || w.size() > max_digits ||
		    !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
			return -1;
		return std::stoi(w);
	};
	int month = month_of(words[0]);
	int day = number_of(words[1], 2, true);
	if (month == 0) {
		month = month_of(words[1]);
		day = number_of(words[0], 2, true);
	}
	int year = words[2].size() == 4 ? number_of(words[2], 4, false) : -1;
	DatesMeant meant;
	ReferenceDate date{static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
	                   static_cast<std::int16_t>(year)};
	// A word that couldn't be read left month 0, or -1 for the day or year, and is dropped here
	// before the calendar test.
	if (month > 0 && day > 0 && year >= 0 && on_calendar(date))
		meant.dates[meant.count++] = date;
	return meant;
}

} // namespace yrt
