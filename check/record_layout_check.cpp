// SPDX-License-Identifier: MIT
#include "record_layout_check.h"

#include "files.h"
#include "user_record.h"

#include <array>
#include <cstdint>
#include <memory>

namespace yrt {

namespace {

// How far the name may run before its NUL: a standings entry shows no more
// of a name than this, and the board keeps its other fields after it.
constexpr std::size_t name_room = 80;

// The records looked at: enough to tell a layout, few enough that a large
// board's report stays quick.
constexpr std::uint64_t records_looked_at = 4096;

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// The text of a stored total that a close wrote, at `at`: one to five
// digits, then the fill byte at least four times.
bool digits_then_fill(std::span<const unsigned char> record, std::size_t at)
{
	std::size_t i = at;
	while (i < record.size() && is_digit(record[i]) && i - at < 6)
		++i;
	std::size_t digits = i - at;
	if (digits == 0 || digits > 5 || i + 4 > record.size())
		return false;
	for (std::size_t k = 0; k < 4; ++k)
		if (record[i + k] != stored_total_fill)
			return false;
	return true;
}

// A stored total in the form a roll-over (a blank first) or a roll-back (a
// 0x00 first) leaves it, starting at `at`.
bool closed_total_at(std::span<const unsigned char> record, std::size_t at)
{
	return (record[at] == stored_total_rolled || record[at] == stored_total_emptied) &&
	       digits_then_fill(record, at + 1);
}

} // namespace

RecordLooks record_looks(std::span<const unsigned char, record_size> record)
{
	RecordLooks looks;
	std::size_t end = name_offset;
	while (end < name_offset + name_room && record[end] != 0)
		++end;
	looks.name_empty = end == name_offset;
	bool ended = end < name_offset + name_room;
	for (std::size_t i = name_offset; i < end; ++i)
		if (record[i] < 0x20 || record[i] == 0x7F)
			looks.name_not_text = true;
	looks.name_not_text = looks.name_not_text || !ended;

	looks.total_in_place = closed_total_at(record, stored_total_offset);
	if (!looks.total_in_place)
		for (std::size_t at = 0; at + 1 < record.size(); ++at)
			if (at != stored_total_offset && closed_total_at(record, at)) {
				looks.total_elsewhere = true;
				break;
			}
	unsigned char status = record[status_offset];
	looks.status_not_flags = (status >= 'A' && status <= 'Z') || (status >= 'a' && status <= 'z');
	return looks;
}

void check_record_layout(ReportFacts& facts)
{
	const UserFileFacts& user_file = facts.user_file;
	if (!user_file.known || !user_file.readable || user_file.records < 2)
		return;
	FileHandle file = open_shared_read(user_file.path.c_str());
	if (!file.is_open())
		return;
	RecordLayoutFacts& layout = facts.record_layout;
	auto record = std::make_unique<std::array<unsigned char, record_size>>();
	// The first record starts at offset 0 in any layout, so it shows the
	// board's own way with names; the records after it drift from theirs
	// when the file's records are of another size.
	bool first_named = false;
	std::uint64_t odd_after_first = 0;
	for (std::uint64_t i = 0; i < user_file.records && i < records_looked_at; ++i) {
		ReadResult got = read_at(file, i * record_size, *record);
		if (got.failed || got.size != record_size)
			break;
		RecordLooks looks = record_looks(*record);
		++layout.looked_at;
		layout.name_not_text += looks.name_not_text;
		layout.name_empty += looks.name_empty;
		layout.total_elsewhere += looks.total_elsewhere;
		layout.total_in_place += looks.total_in_place;
		layout.status_not_flags += looks.status_not_flags;
		layout.odd += looks.name_not_text || looks.name_empty || looks.total_elsewhere || looks.status_not_flags;
		// An empty name alone is a user the board deleted, which a board
		// may have many of.
		bool odd = looks.name_not_text || looks.total_elsewhere || looks.status_not_flags;
		if (i == 0)
			first_named = !looks.name_not_text && !looks.name_empty;
		else
			odd_after_first += odd;
	}
	// A real board has an odd record here and there (a name with a control
	// byte), and a board whose names the first record shows in its own way
	// shows them so in all. Another layout makes most records after the
	// first odd, where the first is a board record, or puts more stored
	// totals at other offsets than at the close's.
	std::uint64_t after_first = layout.looked_at > 0 ? layout.looked_at - 1 : 0;
	layout.other_layout = after_first > 0 && odd_after_first * 2 > after_first &&
	                      (first_named || layout.total_elsewhere > layout.total_in_place);
}

} // namespace yrt
