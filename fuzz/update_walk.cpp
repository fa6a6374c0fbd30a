// SPDX-License-Identifier: MIT
// Fuzz target: the update walk of yrtroll and yrtback on any user file
// bytes. The input's first byte tiles the rest into a longer file (so that
// walks cross the blocks in which records are read); the file is written to
// disk, walked with each program's step, and read back. The walk must keep
// the file's length, write nothing outside offsets 215-255 and 448-449 of a
// whole record, leave a trailing partial record alone, and leave each
// record's two fields as its program says, worked out here on its own.

#include "fuzz_support.h"
#include "month_close.h"
#include "user_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using yrt::fuzz::require;
using yrt::fuzz::scratch_file;
using Bytes = std::vector<unsigned char>;

using yrt::fuzz::counter_at;
using yrt::fuzz::record;
using yrt::fuzz::total_at;
using yrt::fuzz::total_end;

// The stored total as a number: the 50 bytes from offset 215, modulo 65536.
std::uint16_t total_value(const unsigned char* field)
{
	return static_cast<std::uint16_t>(yrt::fuzz::number_in(std::span(field, 50)));
}

std::uint16_t word_at(const unsigned char* p)
{
	return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

enum class Program { roll, back };

void check_record(Program program, const unsigned char* before, const unsigned char* after)
{
	require(yrt::fuzz::only_fields_changed(before, after), "no byte outside the two fields changes");
	std::uint32_t sum = std::uint32_t{total_value(before + total_at)} + word_at(before + counter_at);
	std::uint16_t expected = static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, 0xFFFF));
	if (program == Program::roll) {
		require(word_at(after + counter_at) == 0, "roll-over zeroes the month counter");
		require(after[total_at] == ' ', "roll-over puts a blank in the length position");
		std::string digits = std::to_string(expected);
		for (std::size_t i = 0; i < 40; ++i) {
			unsigned char want = i < digits.size() ? static_cast<unsigned char>(digits[i]) : 0xB0;
			require(after[total_at + 1 + i] == want, "roll-over writes the digits and 0xB0 fill");
		}
	} else {
		require(word_at(after + counter_at) == expected,
		        "roll-back puts total plus counter, capped, into the month counter");
		require(after[total_at] == 0x00, "roll-back empties the stored total");
		require(std::equal(before + total_at + 1, before + total_end, after + total_at + 1),
		        "roll-back keeps the text positions of the stored total");
	}
}

void walk_and_check(Program program, const Bytes& before)
{
	const std::filesystem::path& path = scratch_file();
	yrt::fuzz::write_whole(path, before);
	{
		yrt::FileHandle file = yrt::open_user_file_update(path.c_str());
		require(file.is_open(), "the scratch user file opens for update");
		yrt::WalkResult result =
		    yrt::update_walk(file, program == Program::roll ? yrt::roll_over : yrt::roll_back, nullptr);
		require(result == yrt::WalkResult::done, "the walk ends normally");
	}
	Bytes after = yrt::fuzz::read_whole(path);
	require(after.size() == before.size(), "the walk keeps the file's length");
	std::size_t whole = before.size() / record * record;
	for (std::size_t p = 0; p < whole; p += record)
		check_record(program, before.data() + p, after.data() + p);
	require(std::equal(before.begin() + static_cast<std::ptrdiff_t>(whole), before.end(),
	                   after.begin() + static_cast<std::ptrdiff_t>(whole)),
	        "a trailing partial record is untouched");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const Bytes before = yrt::fuzz::tiled_file(std::span(data, size));
	walk_and_check(Program::roll, before);
	walk_and_check(Program::back, before);
	return 0;
}
