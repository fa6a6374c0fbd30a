// SPDX-License-Identifier: MIT
#include "user_record.h"

#include "number.h"

#include <algorithm>

namespace yrt {

namespace {

std::span<const unsigned char> up_to_nul(std::span<const unsigned char> bytes)
{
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

} // namespace yrt
