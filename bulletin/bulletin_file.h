// SPDX-License-Identifier: MIT
#pragma once
// Where the bulletin files go: the path each bulletin program forms from
// settings line 2.

#include "fixed_text.h"
#include "settings.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace yrt {

inline constexpr std::string_view all_time_file_name = "yrt_all.asc";
inline constexpr std::size_t all_time_path_max = bulletin_path_max + all_time_file_name.size();

using BulletinPath = FixedText<all_time_path_max>;

// The all-time bulletin's path: the directory part of settings line 2, up to
// and including its last backslash or slash, whichever comes later, followed
// by "yrt_all.asc". Without a separator the directory part is empty (so
// C:ALLTIME.ASC gives the file in the current directory).
BulletinPath all_time_bulletin_path(std::span<const unsigned char> bulletin_path);

// The monthly bulletin's path: settings line 2 as it stands.
BulletinPath monthly_bulletin_path(std::span<const unsigned char> bulletin_path);

} // namespace yrt
