// SPDX-License-Identifier: MIT
#include "user_file.h"

#include <algorithm>
#include <cerrno>

namespace yrt {

bool open_user_file_shared(const char* path, SharedUserFile& user_file)
{
	user_file.file = open_shared_read(path);
	if (user_file.file.is_open())
		advise_own_read_ahead(user_file.file);
	rewind_user_file(user_file);
	return user_file.file.is_open();
}

void rewind_user_file(SharedUserFile& user_file)
{
	user_file.next_offset = 0;
	user_file.read_ahead_end = 0;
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

// Asks for the next stretch ahead once less than one stretch is left asked
// for beyond the block about to be read: one call of the system every
// read_ahead_blocks blocks, and a stretch always on its way.
void keep_reading_ahead(SharedUserFile& user_file)
{
	constexpr std::uint64_t stretch = read_ahead_blocks * sizeof user_file.block;
	if (user_file.read_ahead_end >= user_file.next_offset + stretch)
		return;
	std::uint64_t from = std::max(user_file.read_ahead_end, user_file.next_offset);
	std::uint64_t to = user_file.next_offset + 2 * stretch;
	read_ahead(user_file.file, from, to - from);
	user_file.read_ahead_end = to;
}

} // namespace

const UserRecord* next_user_record(SharedUserFile& user_file)
{
	if (user_file.block_next == user_file.block_records) {
		if (user_file.at_end)
			return nullptr;
		keep_reading_ahead(user_file);
		std::span<unsigned char> bytes = block_bytes(user_file.block);
		ReadResult read = read_at(user_file.file, user_file.next_offset, bytes);
		user_file.read_failed = read.failed;
		user_file.read_error = read.failed ? errno : 0;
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

// The path of `name` in `folder`, as directory_of gives folders.
std::string in_folder(std::string_view folder, std::string_view name)
{
	std::string path(folder);
	if (!path.empty() && path.back() != '/' && !(dos_paths && (path.back() == '\\' || path.back() == ':')))
		path.push_back('/');
	path += name;
	return path;
}

} // namespace

std::string journal_folder(const char* user_file_path)
{
	return std::string(directory_of(resolved_path(user_file_path)));
}

std::string journal_path(std::string_view folder, const FileIdentity& identity)
{
	std::string name(journal_prefix);
	hex_of(name, identity.volume);
	name.push_back('-');
	hex_of(name, identity.index);
	return in_folder(folder, name);
}

std::string legacy_journal_path(const char* user_file_path)
{
	return resolved_path(user_file_path) + std::string(legacy_journal_suffix);
}

bool journal_left(const FileHandle& user_file, const char* user_file_path, std::string& path)
{
	std::string legacy = legacy_journal_path(user_file_path);
	if (path_kind(legacy.c_str()) != PathKind::missing) {
		path = legacy;
		return true;
	}
	FileIdentity identity;
	if (!file_identity(user_file, identity))
		return false;
	path = journal_path(journal_folder(user_file_path), identity);
	return path_kind(path.c_str()) != PathKind::missing;
}

std::vector<std::string> journals_of_other_files(const FileHandle& user_file, const char* user_file_path)
{
	std::string folder = journal_folder(user_file_path);
	FileIdentity identity;
	std::string own = file_identity(user_file, identity) ? journal_path(folder, identity) : std::string();
	std::vector<std::string> others;
	for (const std::string& name : names_in_folder(folder.c_str(), journal_prefix)) {
		std::string path = in_folder(folder, name);
		if (path != own && !name.ends_with(".new"))
			others.push_back(path);
	}
	return others;
}

} // namespace yrt
