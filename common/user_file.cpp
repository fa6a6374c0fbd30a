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

namespace {

void hex_of(std::string& out, std::uint64_t value)
{
	constexpr std::string_view digits = "0123456789abcdef";
	std::array<char, 16> text{};
	std::size_t n = 0;
	do {
		text[n++] = digits[value & 0xF];
		value >>= 4;
	} while (value != 0);
	while (n > 0)
		out.push_back(text[--n]);
}

} // namespace

std::string journal_folder(const char* user_file_path)
{
	return std::string(directory_of(resolved_path(user_file_path)));
}

std::string journal_path(std::string_view folder, const FileIdentity& identity)
{
	std::string path(folder);
	if (!path.empty() && path.back() != '/' && !(dos_paths && (path.back() == '\\' || path.back() == ':')))
		path.push_back('/');
	path += journal_prefix;
	hex_of(path, identity.volume);
	path.push_back('-');
	hex_of(path, identity.index);
	return path;
}

std::string legacy_journal_path(const char* user_file_path)
{
	return resolved_path(user_file_path) + std::string(legacy_journal_suffix);
}

bool journal_left(const FileHandle& user_file, const char* user_file_path, std::string& path)
{
	FileIdentity identity;
	if (file_identity(user_file, identity)) {
		path = journal_path(journal_folder(user_file_path), identity);
		if (path_kind(path.c_str()) != PathKind::missing)
			return true;
	}
	path = legacy_journal_path(user_file_path);
	return path_kind(path.c_str()) != PathKind::missing;
}

} // namespace yrt
