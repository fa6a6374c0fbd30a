// SPDX-License-Identifier: MIT
#pragma once
// yrtfirst's files in the current directory, through the calls of platform/:
// the first-of-month script it runs, and the record of --catch-up with the
// lock that one run at a time holds on it.
//
// Run as root (POSIX), yrtfirst runs and writes only what root alone can
// change, by the root rule of platform/'s opens: each file it runs or
// writes, and the directory that holds it, must be owned by root and
// writable by neither group nor others, and the last path component is not
// followed when it is a symbolic link. The script is run from the very file
// that was checked. Any other account, and Windows, are not checked.

#include "files.h"
#include "first_of_month.h"
#include "fixed_text.h"
#include "interpreter.h"
#include "locks.h"
#include "root_rule.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace yrt {

using PathText = FixedText<4095>;

// A file that a run as root won't use, for the message.
struct Refusal {
	FixedText<32> file;    // its name, as the messages give it
	RootRefusal reason = RootRefusal::owner;
	std::uint32_t uid = 0;    // the owner of the file, or of its folder
	FixedText<64> owner;      // that account's name; empty when it has none
};

// The current directory, for the messages; "." when it can't be told.
PathText working_directory();

// ---- the first-of-month script -------------------------------------------

// The names that yrtfirst's call of "yrt_1st" finds, in the order they are
// tried: a /bin/sh script on POSIX, a batch file of cmd.exe on Windows.
inline constexpr std::array<std::string_view, 2> script_names =
    interpreter_finds_script ? std::array<std::string_view, 2>{"yrt_1st.bat", "yrt_1st.cmd"}
                             : std::array<std::string_view, 2>{"yrt_1st", "yrt_1st.sh"};

// The script yrtfirst runs: the first of script_names that is a regular file
// (links followed). None when neither is.
std::optional<std::string_view> first_of_month_script();

enum class FileOutcome { done, absent, busy, failed, refused };

// The script found: what the interpreter is handed, or as root the file
// that was checked, which is what runs.
struct Script {
	FixedText<16> command;
	FileHandle checked;
};

// POSIX: first_of_month_script(), as root the first of script_names that
// opens as a regular file that the root rule passes (absent: neither is).
// Windows: cmd.exe finds yrt_1st.bat or yrt_1st.cmd by its own rules and
// tells of a missing one itself, so this looks at no file and is always done.
FileOutcome find_first_of_month_script(Script& script, Refusal& refusal);

// Runs the script found (run_interpreter) and waits for it, with `closed`,
// the month it closes, in month_closed_variable.
ScriptRun run_first_of_month_script(const Script& script, const MonthRecord& closed);

// ---- the record of --catch-up --------------------------------------------

// Takes the lock of the record into `lock`, held for the whole run and let
// go when it ends, however it ends: a lock on the current directory, and on
// Windows the file month_record_lock_file, opened for no one else and removed
// when it is let go. busy: another run holds it.
FileOutcome lock_month_record(FileHandle& lock, Refusal& refusal);

// The bytes of the record file, at most month_record_max + 1 of them, so that
// a longer file shows as one. absent: there is no record file.
using RecordBytes = FixedText<month_record_max + 1>;
FileOutcome read_month_record_file(RecordBytes& bytes, Refusal& refusal);

// Replaces the record file whole with `line`: written to the file beside it,
// flushed to the disk, renamed over it, and the rename made durable. The old
// record stays when this fails. Only under the lock.
FileOutcome write_month_record(std::string_view line, Refusal& refusal);

} // namespace yrt
