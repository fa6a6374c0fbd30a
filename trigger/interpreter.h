// SPDX-License-Identifier: MIT
#pragma once
// yrtfirst's only contact with the operating system: handing a command line
// to the command interpreter. The Windows and POSIX halves live side by side
// in interpreter.cpp.

namespace yrt {

// Runs `command_line` (the call of the first-of-month batch file) through the
// platform's command interpreter and returns when the interpreter has ended.
// Its outcome is not reported: a missing or failing batch file, or an
// interpreter that can't be started, is no concern of the caller.
//
// Windows: the line, up to its line feed, goes to the C runtime's system(),
// whose interpreter (COMSPEC, cmd.exe) understands `call` and finds
// yrt_1st.bat or yrt_1st.cmd.
//
// POSIX: there is no `call`, so a stand-in takes its place. It runs the
// sysop's /bin/sh script "yrt_1st" from the current directory, or "yrt_1st.sh"
// when there is no "yrt_1st", with the program's environment, and waits for it.
// The script's name is fixed; nothing of the command line or of anything
// outside the program is passed to a shell to parse. Without either script
// nothing runs.
void run_command_interpreter(const char* command_line);

} // namespace yrt
