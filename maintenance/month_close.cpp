// SPDX-License-Identifier: MIT
#include "month_close.h"

#include "messages.h"
#include "settings.h"

#include <algorithm>

namespace yrt {

std::uint16_t capped_sum(std::uint16_t total, std::uint16_t counter)
{
	std::uint32_t sum = std::uint32_t{total} + counter;
	return static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, 0xFFFF));
}

FieldWrites roll_over(const UserRecord& record)
{
	std::uint16_t sum = capped_sum(stored_total_value(record), month_counter(record));
	FieldWrites writes;
	writes.total_length = write_rolled_total(sum, writes.total);
	write_month_counter(0, writes.counter);
	return writes;
}

FieldWrites roll_back(const UserRecord& record)
{
	std::uint16_t sum = capped_sum(stored_total_value(record), month_counter(record));
	FieldWrites writes;
	writes.total_length = write_emptied_total(writes.total);
	write_month_counter(sum, writes.counter);
	return writes;
}

int close_month(RecordStep step)
{
	Settings settings;
	if (!read_settings(SettingsUse::maintenance, settings))
		return fail({settings_open_failure});
	FileHandle user_file = open_user_file_update(settings.user_file_path.c_str());
	if (!user_file.is_open())
		return fail(user_file_open_failure, settings.user_file_path.text());
	switch (update_walk(user_file, step)) {
	case WalkResult::done:
		break;
	case WalkResult::read_failed:
		return fail(user_file_read_failure, settings.user_file_path.text());
	case WalkResult::write_failed:
		return fail(user_file_write_failure, settings.user_file_path.text());
	}
	return exit_success;
}

} // namespace yrt
