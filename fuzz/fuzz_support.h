// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets share: a broken invariant ends the run as a crash,
// so that libFuzzer keeps the input that broke it; a scratch file for the
// user file; an input tiled into a longer file; the settings read from
// memory; a number reader of their own.

#include "settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace yrt::fuzz {

inline void require(bool holds, const char* invariant)
{
	if (!holds) {
		std::fprintf(stderr, "invariant broken: %s\n", invariant);
		std::abort();
	}
}

// One scratch file for the life of the fuzzing process, in a folder of its
// own so that parallel fuzzing jobs don't share it; removed at exit. The
// folder is this user's alone, as a run as root requires of a user file's
// folder (the shared temporary folder is writable by everyone).
inline const std::filesystem::path& scratch_file()
{
	static const std::filesystem::path path = [] {
		namespace fs = std::filesystem;
		// On a tmpfs where there is one, so that the month close stores
		// through a mapping, under its bus-error guard, as on a local disk.
		std::error_code error;
		fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
		fs::path folder = base / ("yrt-fuzz-" + std::to_string(std::random_device{}()));
		fs::create_directory(folder);
		fs::permissions(folder, fs::perms::owner_all);
		return folder / "users.dat";
	}();
	// Registered once the path is made, so that the removal runs before the
	// path is destroyed at exit, not after.
	static const bool removed_at_exit = std::atexit([] {
		std::error_code ignored;
		std::filesystem::remove_all(scratch_file().parent_path(), ignored);
	}) == 0;
	(void)removed_at_exit;
	return path;
}

inline void write_whole(const std::filesystem::path& path, std::span<const unsigned char> bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	require(out.good(), "the scratch file is written");
}

inline std::vector<unsigned char> read_whole(const std::filesystem::path& path)
{
	std::vector<unsigned char> bytes(std::filesystem::file_size(path));
	std::ifstream in(path, std::ios::binary);
	in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	require(in.gcount() == static_cast<std::streamsize>(bytes.size()), "the scratch file reads back");
	return bytes;
}

// The record layout as the board knows it, apart from the kit's constants.
inline constexpr std::size_t record = 1016;
inline constexpr std::size_t total_at = 215;     // stored total: 215-255
inline constexpr std::size_t total_end = 256;
inline constexpr std::size_t counter_at = 448;   // month counter: 448-449

// Whether a month close left every byte of a record but its two fields as
// it was.
inline bool only_fields_changed(const unsigned char* before, const unsigned char* after)
{
	return std::equal(before, before + total_at, after) &&
	       std::equal(before + total_end, before + counter_at, after + total_end) &&
	       std::equal(before + counter_at + 2, before + record, after + counter_at + 2);
}

// A user file made from fuzz input: when the first byte has its top bit set,
// its low seven bits and one more give the number of copies of the rest;
// otherwise the rest is the file once. So a few kilobytes of input reach
// files of hundreds of records.
inline std::vector<unsigned char> tiled_file(std::span<const unsigned char> input)
{
	if (input.empty())
		return {};
	std::size_t copies = (input[0] & 0x80) ? 1 + (input[0] & 0x7F) : 1;
	std::vector<unsigned char> file;
	file.reserve(copies * (input.size() - 1));
	for (std::size_t i = 0; i < copies; ++i)
		file.insert(file.end(), input.begin() + 1, input.end());
	return file;
}

// Reads a settings file held in memory as read_settings reads it from disk
// for the program `use`.
inline Settings settings_from(SettingsUse use, std::span<const unsigned char> file)
{
	return settings_for(use, settings_file_of(file, settings_lines_read(use)));
}

// The number a text spells, worked out apart from the kit's own reader:
// white space (tab to CR, blank) skipped, one optional sign, the decimal
// digits up to the first other byte, modulo 2^32.
inline std::uint32_t number_in(std::span<const unsigned char> text)
{
	std::size_t i = 0;
	while (i < text.size() && (text[i] == ' ' || (text[i] >= 0x09 && text[i] <= 0x0D)))
		++i;
	bool minus = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		minus = text[i++] == '-';
	std::uint32_t n = 0;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
		n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
	return minus ? 0u - n : n;
}

} // namespace yrt::fuzz
