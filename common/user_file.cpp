// SPDX-License-Identifier: MIT
#include "user_file.h"

#include <algorithm>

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
	user_file.read_failed = false;
}

namespace {

// The bytes of a block of records, as the file holds them: the records are
// plain bytes with nothing between them.
template <std::size_t records>
std::span<unsigned char> block_bytes(std::array<UserRecord, records>& block)
{
	return std::span(reinterpret_cast<unsigned char*>(block.data()), sizeof block);
}

// Whether the record in hand already holds `bytes` at `offset`: a write of
// them would change nothing, so it is left out, and a month counter that the
// board advanced since the block was read isn't overwritten.
bool holds(const UserRecord& record, std::size_t offset, std::span<const unsigned char> bytes)
{
	return std::equal(bytes.begin(), bytes.end(),
	                  record.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

const UserRecord* next_user_record(SharedUserFile& user_file)
{
	if (user_file.block_next == user_file.block_records) {
		if (user_file.at_end)
			return nullptr;
		std::span<unsigned char> bytes = block_bytes(user_file.block);
		ReadResult read = read_at(user_file.file, user_file.next_offset, bytes);
		user_file.read_failed = read.failed;
		user_file.at_end = read.failed || read.size < bytes.size();
		user_file.block_records = read.failed ? 0 : read.size / record_size;
		user_file.block_next = 0;
		user_file.next_offset += user_file.block_records * record_size;
		if (user_file.block_records == 0)
			return nullptr;
	}
	return &user_file.block[user_file.block_next++];
}

bool read_user_record(SharedUserFile& user_file, UserRecord& record)
{
	const UserRecord* next = next_user_record(user_file);
	if (!next)
		return false;
	record = *next;
	return true;
}

FileHandle open_user_file_update(const char* path)
{
	return open_update(path);
}

WalkResult update_walk(const FileHandle& user_file, RecordStep step)
{
	std::array<UserRecord, records_per_block> block;
	std::span<unsigned char> bytes = block_bytes(block);
	for (std::uint64_t offset = 0;;) {
		ReadResult read = read_at(user_file, offset, bytes);
		if (read.failed)
			return WalkResult::read_failed;
		std::size_t records = read.size / record_size;
		for (std::size_t i = 0; i < records; ++i) {
			std::uint64_t p = offset + i * record_size;
			const UserRecord& record = block[i];
			FieldWrites writes = step(record);
			std::span<const unsigned char> total = std::span(writes.total).first(writes.total_length);
			bool write_total = !holds(record, stored_total_offset, total);
			bool write_counter = !holds(record, month_counter_offset, writes.counter);
			if (!write_total && !write_counter)
				continue;
			// The board may shorten the file while we walk it, also while we
			// are in the middle of a block, and a write past its end would
			// lengthen it: the length is taken anew before each record that is
			// written, and the walk ends at the first one no longer inside it.
			std::int64_t length = file_length(user_file);
			if (length >= 0 && p + record_size > static_cast<std::uint64_t>(length))
				return WalkResult::done;
			if (write_total && !write_at(user_file, p + stored_total_offset, total))
				return WalkResult::write_failed;
			if (write_counter && !write_at(user_file, p + month_counter_offset, writes.counter))
				return WalkResult::write_failed;
		}
		if (read.size < bytes.size())
			return WalkResult::done;
		offset += records * record_size;
	}
}

} // namespace yrt
