// SPDX-License-Identifier: MIT
#include "interpreter.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace yrt {

#if defined(_WIN32)

ScriptRun run_interpreter(const char* script, const FileHandle&)
{
	int status = std::system(script);
	if (status == -1)
		return {ScriptOutcome::not_started, 0};
	return {ScriptOutcome::ran, status};
}

#else

namespace {

// 128 + the signal for a script ended by one, as a shell reports it.
int exit_status_of(int wait_status)
{
	if (WIFEXITED(wait_status))
		return WEXITSTATUS(wait_status);
	if (WIFSIGNALED(wait_status))
		return 128 + WTERMSIG(wait_status);
	return 1;
}

// Runs /bin/sh on `script_path` and waits for it. Like system(), the
// terminal's interrupt and quit keys reach the script, which gets their
// default actions back, while this program waits on.
ScriptRun run_shell(std::string script_path)
{
	// posix_spawn takes its arguments as writable strings.
	char shell_name[] = "sh";
	char* argv[] = {shell_name, script_path.data(), nullptr};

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

	ScriptRun run{ScriptOutcome::not_started, 0};
	pid_t child;
	if (::posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv, environ) == 0) {
		int status = 0;
		pid_t waited;
		while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
		}
		if (waited == child)
			run = {ScriptOutcome::ran, exit_status_of(status)};
	}
	posix_spawnattr_destroy(&attributes);

	::sigaction(SIGINT, &old_int, nullptr);
	::sigaction(SIGQUIT, &old_quit, nullptr);
	return run;
}

} // namespace

ScriptRun run_interpreter(const char* script, const FileHandle& checked)
{
	if (!checked.is_open())
		return run_shell(script);
	// The descriptor is kept open across the start of /bin/sh, which reads it.
	::fcntl(checked.descriptor(), F_SETFD, 0);
	return run_shell("/dev/fd/" + std::to_string(checked.descriptor()));
}

#endif

} // namespace yrt
