// SPDX-License-Identifier: MIT
#include "bulletin_file.h"

#include <algorithm>
#include <array>

namespace yrt {

namespace {

bool is_separator(unsigned char c)
{
	return c == '\\' || c == '/';
}

} // namespace

BulletinPath all_time_bulletin_path(std::span<const unsigned char> bulletin_path)
{
	auto last = std::find_if(bulletin_path.rbegin(), bulletin_path.rend(), is_separator);
	// Searching from the back finds the later of the two separators, and the distance to rend()
	// counts it in: C:\BBS\TOP.ASC gives 7, the length of C:\BBS\. With no separator, last equals
	// rend() and the length is 0.
	std::size_t directory_length = static_cast<std::size_t>(bulletin_path.rend() - last);
	// Both copies fit only while the given path is no longer than bulletin_path_max.
	std::array<unsigned char, all_time_path_max> joined{};
	auto end = std::copy_n(bulletin_path.begin(), directory_length, joined.begin());
	end = std::copy(all_time_file_name.begin(), all_time_file_name.end(), end);
	BulletinPath path;
	path.assign(std::span(joined).first(static_cast<std::size_t>(end - joined.begin())));
	return path;
}

BulletinPath monthly_bulletin_path(std::span<const unsigned char> bulletin_path)
{
	BulletinPath path;
	path.assign(bulletin_path);
	return path;
}

} // namespace yrt
