// SPDX-License-Identifier: MIT
#pragma once
// The reasons of the root rule: a run as root (POSIX) uses only what no
// other account can have put there or can change, as cron and logrotate do,
// and as sshd's StrictModes checks a key file's path: the file, its folder
// and every folder above it up to the root must be root's and writable by
// no one else. A folder with the sticky bit (as /tmp) may be writable by
// others where the entry in it on the path is root's, since no other
// account can then rename or remove that entry. The path is checked as it
// is written, one component after the other from its start (the root, or
// the current folder): each folder it passes through must pass, and a
// symbolic link on it is followed only where it is root's and its folder
// passes, so that no other account can send root elsewhere with a link.
// The opens of files.h apply the rule, root_refusal() there tells it without
// opening anything, and every program gives these reasons in the same words.

namespace yrt {

enum class RootRefusal : unsigned char {
	link,              // the last component of the path is a symbolic link
	owner,             // the file is owned by another user
	writable,          // root's file, but its group or others may write it
	folder_owner,      // the file's folder is owned by another user
	folder_writable,   // root's folder, but its group or others may write in it
	above_owner,       // a folder further up its path is owned by another user
	above_writable,    // a folder further up is root's, but others may write in it
	above_link,        // a symbolic link on the path is owned by another user
};

} // namespace yrt
