// SPDX-License-Identifier: MIT
#include "interpreter.h"

#if defined(_WIN32)
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#else
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace yrt {

#if defined(_WIN32)

// Windows: system() starts the interpreter named by COMSPEC with the line
// behind its /c switch and waits for it. Whatever it returns, an interpreter
// that couldn't be started included, changes nothing for yrtfirst.
//
// cmd.exe ends a command at a line feed, so it runs the line up to its line
// feed and nothing after it. The line goes to system() in just that form,
// without the line feed: cmd.exe runs the same command, and so does an
// interpreter that would take the line feed for part of the batch file's
// name (Wine's cmd.exe looks for "yrt_1st\n" otherwise).

void run_command_interpreter(const char* command_line)
{
	std::array<char, 64> command{};
	std::string_view line(command_line);
	line = line.substr(0, std::min(line.find('\n'), command.size() - 1));
	line.copy(command.data(), line.size());
	(void)std::system(command.data());
}

#else

// POSIX: the stand-in for "call yrt_1st". The line is always that one call,
// so the stand-in reads nothing of it: it knows the two names the sysop's
// script may have and hands /bin/sh the file, never a command line to parse.

namespace {

bool is_regular_file(const char* path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void run_command_interpreter(const char* command_line)
{
	(void)command_line;

	// The script is "./yrt_1st", else "./yrt_1st.sh". Both are read by
	// /bin/sh, so neither needs its execute bit. posix_spawn takes its
	// arguments as writable strings, hence the arrays.
	char shell_name[] = "sh";
	char script[] = "./yrt_1st";
	char script_sh[] = "./yrt_1st.sh";
	char* chosen = is_regular_file(script) ? script : is_regular_file(script_sh) ? script_sh : nullptr;
	if (!chosen)
		return;
	char* argv[] = {shell_name, chosen, nullptr};

	// Like system(): the terminal's interrupt and quit keys reach the script,
	// which gets their default actions back, while yrtfirst waits on and
	// still ends with exit status 0.
	struct sigaction ignore {}, old_int {}, old_quit {};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	::sigaction(SIGINT, &ignore, &old_int);
	::sigaction(SIGQUIT, &ignore, &old_quit);

	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGINT);
	sigaddset(&defaults, SIGQUIT);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	pid_t child;
	if (::posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv, environ) == 0) {
		int status;
		while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
		}
	}
	posix_spawnattr_destroy(&attributes);

	::sigaction(SIGINT, &old_int, nullptr);
	::sigaction(SIGQUIT, &old_quit, nullptr);
}

#endif

} // namespace yrt
