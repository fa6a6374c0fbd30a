// SPDX-License-Identifier: MIT
#pragma once
// The reasons of the root rule: a run as root (POSIX) uses only what no
// other account can have put there or can change, as cron and logrotate do.
// The opens of files.h apply the rule, root_refusal() there tells it without
// opening anything, and every program gives these reasons in the same words.

namespace yrt {

enum class RootRefusal : unsigned char {
	link,              // the last component of the path is a symbolic link
	owner,             // the file is owned by another user
	writable,          // root's file, but its group or others may write it
	folder_owner,      // the file's folder is owned by another user
	folder_writable,   // root's folder, but its group or others may write in it
};

} // namespace yrt
