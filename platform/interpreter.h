// SPDX-License-Identifier: MIT
#pragma once
// Starting the command interpreter on a script and waiting for it; the
// POSIX and Windows halves live side by side in interpreter.cpp.

#include "files.h"

#include <string_view>

namespace yrt {

// Whether the command interpreter finds a script by a name of its own rules,
// as cmd.exe finds NAME.bat or NAME.cmd and tells of a missing one itself
// (Windows), rather than being handed the script's file (/bin/sh).
#if defined(_WIN32)
inline constexpr bool interpreter_finds_script = true;
#else
inline constexpr bool interpreter_finds_script = false;
#endif

enum class ScriptOutcome { ran, not_started };

struct ScriptRun {
	ScriptOutcome outcome = ScriptOutcome::not_started;
	int status = 0;   // ran: the script's exit status
};

// A variable the script gets in its environment on top of the program's,
// in place of one of the same name there.
struct ScriptVariable {
	std::string_view name;
	std::string_view value;
};

// Runs the command interpreter on `script` with the program's environment
// and `variable`, and waits for it; while it runs, the terminal's interrupt
// and quit keys reach the script alone.
//
// POSIX: /bin/sh reads the file `script`, so it needs no execute bit, and
// nothing of the name is handed to a shell to parse. When `checked` is open,
// /bin/sh reads that open file instead, as /dev/fd/N: what runs is the file
// that was checked, whatever is renamed over its name meanwhile. A script
// ended by a signal has the status a shell gives it, 128 + the signal's
// number.
//
// Windows: system() hands cmd.exe (COMSPEC) the command line `script`;
// `checked` is not used, and `variable` is set in the program's own
// environment, which cmd.exe inherits. The status is what system() returns,
// and not_started means no interpreter could be started or the variable
// could not be set.
ScriptRun run_interpreter(const char* script, const FileHandle& checked, const ScriptVariable& variable);

} // namespace yrt
