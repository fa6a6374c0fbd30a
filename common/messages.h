// SPDX-License-Identifier: MIT
#pragma once
// Every failure message of the kit, in one place. The texts are fixed: the
// sysops' batch files and scripts may look for them, so they keep their
// blanks and their missing line ends exactly. yrtcheck quotes them too.

#include "failure.h"

#include <string_view>

namespace yrt {

// All four programs that read the settings file.
inline constexpr std::string_view settings_open_failure = " Can't open file yrt_post.cfg\n";

// All four programs that open the user file, with its path.
inline constexpr MessageFormat user_file_open_failure{"Can't open ", " "};
// yrtroll and yrtback, when a write into the user file fails.
inline constexpr MessageFormat user_file_write_failure{"Can't write ", " "};
// yrtroll and yrtback, when a read of the user file fails.
inline constexpr MessageFormat user_file_read_failure{"Can't read ", " "};

// yrtall and yrtmonth, when a read of the user file fails.
inline constexpr MessageFormat bulletin_user_file_read_failure{" Can't read ", ""};

// yrtall and yrtmonth, about the bulletin file, with its path.
inline constexpr MessageFormat bulletin_open_failure{" Can't open ", ""};
inline constexpr MessageFormat bulletin_write_failure{" Can't write ", ""};

} // namespace yrt
