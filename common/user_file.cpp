// SPDX-License-Identifier: MIT
#include "user_file.h"

#include "close_journal.h"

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

FieldWrite write_fields(const FileHandle& user_file, std::uint64_t position, const UserRecord& record,
                        const FieldWrites& writes)
{
	std::span<const unsigned char> total = std::span(writes.total).first(writes.total_length);
	bool write_total = !holds(record, stored_total_offset, total);
	bool write_counter = !holds(record, month_counter_offset, writes.counter);
	if (!write_total && !write_counter)
		return FieldWrite::written;
	std::int64_t length = file_length(user_file);
	if (length >= 0 && position + record_size > static_cast<std::uint64_t>(length))
		return FieldWrite::past_end;
	if (write_counter && !write_at(user_file, position + month_counter_offset, writes.counter))
		return FieldWrite::failed;
	if (write_total && !write_at(user_file, position + stored_total_offset, total))
		return FieldWrite::failed;
	return FieldWrite::written;
}

WalkResult update_walk(const FileHandle& user_file, RecordStep step, CloseJournal* journal,
                       std::uint64_t from)
{
	std::array<UserRecord, records_per_block> block;
	std::span<unsigned char> bytes = block_bytes(block);
	for (std::uint64_t offset = from;;) {
		ReadResult read = read_at(user_file, offset, bytes);
		if (read.failed)
			return WalkResult::read_failed;
		std::size_t records = read.size / record_size;
		if (records == 0)
			return WalkResult::done;
		if (journal && !journal_block(*journal, offset, std::span(block).first(records)))
			return WalkResult::write_failed;
		for (std::size_t i = 0; i < records; ++i) {
			switch (write_fields(user_file, offset + i * record_size, block[i], step(block[i]))) {
			case FieldWrite::written:
				break;
			case FieldWrite::past_end:
				return WalkResult::done;
			case FieldWrite::failed:
				return WalkResult::write_failed;
			}
		}
		if (read.size < bytes.size())
			return WalkResult::done;
		offset += records * record_size;
	}
}

} // namespace yrt
