#include "user_file.h"

#include <algorithm>
#include <cstring>

namespace yrt {

bool open_user_file_shared(const char* path, SharedUserFile& user_file)
{
	user_file.file = open_shared_read(path);
	rewind_user_file(user_file);
	return user_file.file.is_open();
}

void rewind_user_file(SharedUserFile& user_file)
{
	user_file.next_offset = 0;
	user_file.block_records = 0;
	user_file.block_next = 0;
	user_file.at_end = false;
}

bool read_user_record(SharedUserFile& user_file, UserRecord& record)
{
	if (user_file.block_next == user_file.block_records) {
		if (user_file.at_end)
			return false;
		std::size_t n = read_at(user_file.file, user_file.next_offset, user_file.block);
		user_file.at_end = n < user_file.block.size();
		user_file.block_records = n / record_size;
		user_file.block_next = 0;
		user_file.next_offset += user_file.block_records * record_size;
		if (user_file.block_records == 0)
			return false;
	}
	std::memcpy(record.bytes.data(), user_file.block.data() + user_file.block_next * record_size,
	            record_size);
	++user_file.block_next;
	return true;
}

FileHandle open_user_file_update(const char* path)
{
	return open_update(path);
}

WalkResult update_walk(const FileHandle& user_file, RecordStep step)
{
	std::array<unsigned char, records_per_block * record_size> block;
	UserRecord record;
	for (std::uint64_t offset = 0;;) {
		std::size_t n = read_at(user_file, offset, block);
		std::size_t records = n / record_size;
		// The board may shorten the file while we walk it; a write past its
		// end would lengthen it, so only records still inside it are written.
		std::int64_t length = file_length(user_file);
		for (std::size_t i = 0; i < records; ++i) {
			std::uint64_t p = offset + i * record_size;
			if (length >= 0 && p + record_size > static_cast<std::uint64_t>(length))
				return WalkResult::done;
			std::memcpy(record.bytes.data(), block.data() + i * record_size, record_size);
			FieldWrites writes = step(record);
			if (!write_at(user_file, p + stored_total_offset,
			              std::span(writes.total).first(writes.total_length)) ||
			    !write_at(user_file, p + month_counter_offset, writes.counter))
				return WalkResult::write_failed;
		}
		if (n < block.size())
			return WalkResult::done;
		offset += records * record_size;
	}
}

} // namespace yrt
