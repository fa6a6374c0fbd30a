// SPDX-License-Identifier: MIT
#pragma once
// The reasons of the root rule: a run as root (POSIX) uses only what no
// other account can have put there or can change, as cron and logrotate do.
// Header only, so that yrtfirst, which links nothing of the board's file
// layer, tells them with the same names and texts as the other programs.

namespace yrt {

enum class RootRefusal : unsigned char {
	link,              // the last component of the path is a symbolic link
	owner,             // the file is owned by another user
	writable,          // root's file, but its group or others may write it
	folder_owner,      // the file's folder is owned by another user
	folder_writable,   // root's folder, but its group or others may write in it
};

} // namespace yrt
