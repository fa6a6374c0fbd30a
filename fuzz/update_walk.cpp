// Fuzz target: the update walk of yrtroll and yrtback on any user file
// bytes. The input's first byte tiles the rest into a longer file (so that
// walks cross the blocks in which records are read); the file is written to
// disk, walked with each program's step, and read back. The walk must keep
// the file's length, write nothing outside offsets 215-255 and 448-449 of a
// whole record, leave a trailing partial record alone, and leave each
// record's two fields as its program says, worked out here on its own.

#include "fuzz_check.h"
#include "month_close.h"
#include "user_file.h"
#include "user_record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using yrt::fuzz::require;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

constexpr std::size_t total_at = yrt::stored_total_offset;       // 215
constexpr std::size_t total_end = total_at + 41;                  // 256
constexpr std::size_t counter_at = yrt::month_counter_offset;    // 448
constexpr std::size_t record = yrt::record_size;                 // 1016

// One scratch file for the life of the fuzzing process, under a name of its
// own so that parallel fuzzing jobs don't share it.
const fs::path& scratch_file()
{
	static const fs::path path = [] {
		fs::path p = fs::temp_directory_path() /
		             ("yrt-fuzz-walk-" + std::to_string(std::random_device{}()) + ".dat");
		std::atexit([] { std::error_code ignored; fs::remove(scratch_file(), ignored); });
		return p;
	}();
	return path;
}

Bytes tiled_file(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return {};
	std::size_t copies = (data[0] & 0x80) ? 1 + (data[0] & 0x7F) : 1;
	Bytes file;
	for (std::size_t i = 0; i < copies; ++i)
		file.insert(file.end(), data + 1, data + size);
	return file;
}

void write_whole(const fs::path& path, const Bytes& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	require(out.good(), "the scratch user file is written");
}

Bytes read_whole(const fs::path& path)
{
	Bytes bytes(fs::file_size(path));
	std::ifstream in(path, std::ios::binary);
	in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	require(in.gcount() == static_cast<std::streamsize>(bytes.size()), "the scratch user file reads back");
	return bytes;
}

// The stored total as a number, by the number rule: white space skipped, an
// optional sign, the digits, modulo 65536; the 50 bytes from offset 215.
std::uint16_t total_value(const unsigned char* field)
{
	std::size_t i = 0;
	while (i < 50 && (field[i] == ' ' || (field[i] >= 0x09 && field[i] <= 0x0D)))
		++i;
	bool minus = false;
	if (i < 50 && (field[i] == '+' || field[i] == '-'))
		minus = field[i++] == '-';
	std::uint32_t n = 0;
	for (; i < 50 && field[i] >= '0' && field[i] <= '9'; ++i)
		n = n * 10 + static_cast<std::uint32_t>(field[i] - '0');
	return static_cast<std::uint16_t>(minus ? 0u - n : n);
}

std::uint16_t word_at(const unsigned char* p)
{
	return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

enum class Program { roll, back };

void check_record(Program program, const unsigned char* before, const unsigned char* after)
{
	require(std::equal(before, before + total_at, after) &&
	            std::equal(before + total_end, before + counter_at, after + total_end) &&
	            std::equal(before + counter_at + 2, before + record, after + counter_at + 2),
	        "no byte outside the two fields changes");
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
	const fs::path& path = scratch_file();
	write_whole(path, before);
	{
		yrt::FileHandle file = yrt::open_user_file_update(path.c_str());
		require(file.is_open(), "the scratch user file opens for update");
		yrt::WalkResult result =
		    yrt::update_walk(file, program == Program::roll ? yrt::roll_over : yrt::roll_back);
		require(result == yrt::WalkResult::done, "the walk ends normally");
	}
	Bytes after = read_whole(path);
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
	const Bytes before = tiled_file(data, size);
	walk_and_check(Program::roll, before);
	walk_and_check(Program::back, before);
	return 0;
}
