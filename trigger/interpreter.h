// SPDX-License-Identifier: MIT
#pragma once
// yrtfirst's only contact with the operating system: running the sysop's
// first-of-month script, and keeping the record of --catch-up in the current
// directory. The Windows and POSIX halves live side by side in
// interpreter.cpp; yrtfirst links nothing of common/, so this is its own
// fence.
//
// Run as root (POSIX), yrtfirst runs and writes only what root alone can
// change: each file it runs or writes, and the directory that holds it, must
// be owned by root and writable by neither group nor others. A file is
// checked on the descriptor it was opened with, its last path component not
// followed when it is a symbolic link, and the script is run from that very
// descriptor. Any other account, and Windows, are not checked.

#include "first_of_month.h"
#include "root_rule.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace yrt {

using PathText = ShortText<4095>;

// A file that a run as root won't use, for the message.
struct Refusal {
	ShortText<32> file;    // its name, as the messages give it
	RootRefusal reason = RootRefusal::owner;
	std::uint32_t uid = 0;    // the owner of the file, or of its folder
	ShortText<64> owner;      // that account's name; empty when it has none
};

// The current directory, for the messages; "." when it can't be told.
PathText working_directory();

// ---- the first-of-month script -------------------------------------------

enum class FileOutcome { done, absent, busy, failed, refused };

// The script found: its name, and as root the descriptor it was checked on.
struct Script {
	const char* name = nullptr;
	int fd = -1;
};

// POSIX: the script is "./yrt_1st", else "./yrt_1st.sh", each only when it
// is a regular file (absent: neither is). Windows: cmd.exe finds yrt_1st.bat
// or yrt_1st.cmd by its own rules and tells of a missing one itself, so this
// finds nothing and is always done.
FileOutcome find_first_of_month_script(Script& script, Refusal& refusal);

enum class ScriptOutcome { ran, not_started };

struct ScriptRun {
	ScriptOutcome outcome = ScriptOutcome::not_started;
	int status = 0;   // ran: the script's exit status
};

// Runs the script found with the program's environment and waits for it;
// while it runs, the terminal's interrupt and quit keys reach the script
// alone.
//
// POSIX: /bin/sh reads the script, so it needs no execute bit, and nothing of
// it is handed to a shell to parse; as root, /bin/sh reads the checked
// descriptor as /dev/fd/N. A script ended by a signal has the status a shell
// gives it, 128 + the signal's number.
//
// Windows: system() hands cmd.exe (COMSPEC) the call of yrt_1st; the status
// is what system() returns, and not_started means no interpreter could be
// started.
ScriptRun run_first_of_month_script(Script& script);

// ---- the record of --catch-up --------------------------------------------

// Held by one --catch-up run at a time, for the whole run; let go when it
// ends, however it ends. POSIX: a lock on the current directory, whose
// descriptor also makes a renamed record durable. Windows: the file
// "yrt_1st.lock", opened for no one else and removed when it is let go.
class RecordLock {
public:
	RecordLock() = default;
	RecordLock(const RecordLock&) = delete;
	RecordLock& operator=(const RecordLock&) = delete;
	~RecordLock();

private:
	friend FileOutcome lock_month_record(RecordLock& lock, Refusal& refusal);
	friend FileOutcome write_month_record(const RecordLock& lock, std::string_view line,
	                                      Refusal& refusal);
	std::intptr_t handle_ = -1;
};

// busy: another run holds the lock.
FileOutcome lock_month_record(RecordLock& lock, Refusal& refusal);

// The bytes of the record file, at most month_record_max + 1 of them, so that
// a longer file shows as one. absent: there is no record file.
using RecordBytes = ShortText<month_record_max + 1>;
FileOutcome read_month_record_file(RecordBytes& bytes, Refusal& refusal);

// Replaces the record file whole with `line`: written to the file beside it,
// flushed to the disk, renamed over it, and the rename made durable. The old
// record stays when this fails.
FileOutcome write_month_record(const RecordLock& lock, std::string_view line, Refusal& refusal);

} // namespace yrt
