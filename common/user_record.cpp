// SPDX-License-Identifier: MIT
#include "user_record.h"

#include "number.h"

#include <algorithm>

namespace yrt {

namespace {

// Reads and writes the fields of a record at fixed offsets in its raw bytes. The text readers and
// the field functions return views into the record, not copies, so the record must outlive them.
// To change a field, a caller passes the view from a field function, or a buffer of the same size,
// to the matching writer.
std::span<const unsigned char> up_to_nul(std::span<const unsigned char> bytes)
{
	// Without a NUL, find returns the end and the whole span is kept.
	auto nul = std::find(bytes.begin(), bytes.end(), static_cast<unsigned char>(0));
	return bytes.first(static_cast<std::size_t>(nul - bytes.begin()));
}

} // namespace

std::span<const unsigned char> user_name(const UserRecord& record)
{
	return up_to_nul(std::span(record.bytes).subspan(name_offset));
}

bool is_excluded(const UserRecord& record)
{
	return (record.bytes[status_offset] & excluded_flag) != 0;
}

std::uint16_t month_counter(const UserRecord& record)
{
	// Bytes 0x2C, 0x01 give 0x012C, which is 300.
	return static_cast<std::uint16_t>(record.bytes[month_counter_offset] |
	                                  record.bytes[month_counter_offset + 1] << 8);
}

std::span<const unsigned char> stored_total_text(const UserRecord& record)
{
	return up_to_nul(std::span(record.bytes).subspan(stored_total_text_offset));
}

std::uint16_t stored_total_value(std::span<const unsigned char, stored_total_value_size> field)
{
	return read_u16(field);
}

std::uint16_t stored_total_value(const UserRecord& record)
{
	return stored_total_value(
	    std::span(record.bytes).subspan<stored_total_offset, stored_total_value_size>());
}

std::size_t write_rolled_total(std::uint16_t total, std::span<unsigned char, stored_total_size> field)
{
	// The fill has to come before the digits, or it would wipe them. A total of 1234 leaves a
	// blank, four digits and 36 fill bytes.
	std::fill(field.begin(), field.end(), stored_total_fill);
	field[0] = stored_total_rolled;
	write_decimal(total, field.subspan<1, 10>());
	return field.size();
}

std::size_t write_emptied_total(std::span<unsigned char, stored_total_size> field)
{
	field[0] = stored_total_emptied;
	return 1;
}

void write_month_counter(std::uint16_t counter, std::span<unsigned char, month_counter_size> field)
{
	field[0] = static_cast<unsigned char>(counter & 0xFF);
	field[1] = static_cast<unsigned char>(counter >> 8);
}

std::span<unsigned char, stored_total_size> stored_total_field(UserRecord& record)
{
	return std::span(record.bytes).subspan<stored_total_offset, stored_total_size>();
}

std::span<unsigned char, month_counter_size> month_counter_field(UserRecord& record)
{
	return std::span(record.bytes).subspan<month_counter_offset, month_counter_size>();
}

} // namespace yrt
