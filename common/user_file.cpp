// SPDX-License-Identifier: MIT
#include "user_file.h"

#include <algorithm>
#include <cerrno>

namespace yrt {

// Scans a user file block by block, handing out pointers to whole records, and builds, parses and
// looks up the names of journals left for that file. SharedUserFile carries the state of a scan:
// opening and rewinding empty its block, and next_user_record refills it, after asking for
// read-ahead, once the last record in it was handed out. The journal functions share no state with
// the scan; journal_left_of joins folder, names and file identity to decide which journal counts.
bool open_user_file_shared(const char* path, SharedUserFile& user_file)
{
	user_file.file = open_shared_read(path);
	if (user_file.file.is_open())
		advise_own_read_ahead(user_file.file);
	rewind_user_file(user_file);
	return user_file.file.is_open();
}

// With both block counters at 0 the next call reads from offset 0. The read-ahead mark must go
// back too: an end kept from an earlier pass would make keep_reading_ahead return without asking
// for anything.
void rewind_user_file(SharedUserFile& user_file)
{
	user_file.next_offset = 0;
	user_file.read_ahead = {};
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

void keep_reading_ahead(const FileHandle& file, ReadAhead& ahead, std::uint64_t offset)
{
	constexpr std::uint64_t stretch = read_ahead_blocks * records_per_block * record_size;
	if (ahead.end >= offset + stretch)
		return;
	// Counted in blocks, a pass at block 0 asks for 0 to 15, at block 8 it still has 8 left and
	// returns, and at block 9 it asks for 16 to 24. Starting from the old end avoids asking twice
	// for the same bytes.
	std::uint64_t from = std::max(ahead.end, offset);
	std::uint64_t to = offset + 2 * stretch;
	read_ahead(file, from, to - from);
	ahead.end = to;
}

const UserRecord* next_user_record(SharedUserFile& user_file)
{
	if (user_file.block_next == user_file.block_records) {
		if (user_file.at_end)
			return nullptr;
		keep_reading_ahead(user_file.file, user_file.read_ahead, user_file.next_offset);
		std::span<unsigned char> bytes = block_bytes(user_file.block);
		ReadResult read = read_at(user_file.file, user_file.next_offset, bytes);
		user_file.read_failed = read.failed;
		user_file.read_error = read.failed ? errno : 0;
		// An error ends the scan as well, so later calls return nullptr without reading again. A
		// file of exactly 256 records fills the block, and its end shows only at the next read,
		// which brings 0 bytes.
		user_file.at_end = read.failed || read.size < bytes.size();
		// The division drops a trailing partial record: 44804 bytes give 44 records and leave 100
		// bytes unused.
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
	// Digits come out lowest first and are reversed below: 431 yields f, a, 1 and is appended as
	// 1af. Testing at the end gives 0 its one digit.
	do {
		text[n++] = digits[value & 0xF];
		value >>= 4;
	} while (value != 0);
	while (n > 0)
		out.push_back(text[--n]);
}

// A number in small hex digits as hex_of writes it; false for anything else.
bool hex_value(std::string_view text, std::uint64_t& value)
{
	// Sixteen digits fill 64 bits, so the shift below loses none; refusing leading zeros leaves
	// one spelling for each number.
	if (text.empty() || text.size() > 16 || (text.size() > 1 && text[0] == '0'))
		return false;
	value = 0;
	for (char c : text) {
		int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		// The digits read so far stay in `value`, so a caller must go by the result.
		if (digit < 0)
			return false;
		value = value << 4 | static_cast<std::uint64_t>(digit);
	}
	return true;
}

} // namespace

std::string journal_in_folder(std::string_view folder, std::string_view name)
{
	std::string path(folder);
	// An empty folder gets no slash, which would move the name to the root.
	if (!path.empty() && path.back() != '/' && !(dos_paths && (path.back() == '\\' || path.back() == ':')))
		path.push_back('/');
	path += name;
	return path;
}

std::string journal_folder(const char* user_file_path)
{
	return std::string(directory_of(resolved_path(user_file_path)));
}

std::string journal_path(std::string_view folder, const FileIdentity& identity)
{
	std::string name(journal_prefix);
	hex_of(name, identity.index);
	return journal_in_folder(folder, name);
}

std::string journal_new_path(std::string_view journal_path)
{
	return std::string(journal_path) + std::string(journal_new_suffix);
}

std::string legacy_journal_path(const char* user_file_path)
{
	return resolved_path(user_file_path) + std::string(legacy_journal_suffix);
}

JournalNameParts journal_name_parts(std::string_view name)
{
	JournalNameParts parts;
	if (!name.starts_with(journal_prefix))
		return parts;
	name.remove_prefix(journal_prefix.size());
	// The suffix goes first, so that only hex and dashes are left to parse: yrtclose-5-2a.new
	// gives index 42, made_new and release_1_2.
	if (name.ends_with(journal_new_suffix)) {
		parts.made_new = true;
		name.remove_suffix(journal_new_suffix.size());
	}
	std::size_t dash = name.find('-');
	std::uint64_t volume = 0;
	if (dash == std::string_view::npos) {
		if (hex_value(name, parts.index))
			parts.kind = JournalName::this_release;
	} else if (hex_value(name.substr(0, dash), volume) && hex_value(name.substr(dash + 1), parts.index)) {
		parts.kind = JournalName::release_1_2;
	}
	return parts;
}

std::vector<std::string> journal_names(std::string_view folder, const FileIdentity& identity)
{
	std::vector<std::string> names = names_in_folder(std::string(folder).c_str(), journal_prefix);
	std::string own(journal_prefix);
	hex_of(own, identity.index);
	// These names are added without a look at the disk, so callers must check that the file
	// exists.
	for (std::string name : {own, own + std::string(journal_new_suffix)})
		if (std::find(names.begin(), names.end(), name) == names.end())
			names.push_back(name);
	std::sort(names.begin(), names.end());
	return names;
}

JournalLeft journal_left_of(const FileHandle& user_file, const char* user_file_path, std::string& path)
{
	std::string legacy = legacy_journal_path(user_file_path);
	if (path_kind(legacy.c_str()) != PathKind::missing) {
		path = legacy;
		return JournalLeft::release_1_1;
	}
	FileIdentity identity;
	if (!file_identity(user_file, identity))
		return JournalLeft::none;
	std::string folder = journal_folder(user_file_path);
	JournalLeft left = JournalLeft::none;
	for (const std::string& name : journal_names(folder, identity)) {
		JournalNameParts parts = journal_name_parts(name);
		if (parts.kind == JournalName::none || parts.made_new || parts.index != identity.index ||
		    path_kind(journal_in_folder(folder, name).c_str()) == PathKind::missing)
			continue;
		// This release's journal is the one a rerun finishes; release 1.2's
		// is told of only where there is none of this release.
		if (left == JournalLeft::none || parts.kind == JournalName::this_release) {
			path = journal_in_folder(folder, name);
			left = parts.kind == JournalName::this_release ? JournalLeft::this_release : JournalLeft::release_1_2;
		}
	}
	return left;
}

bool journal_left(const FileHandle& user_file, const char* user_file_path, std::string& path)
{
	return journal_left_of(user_file, user_file_path, path) != JournalLeft::none;
}

} // namespace yrt
