// SPDX-License-Identifier: MIT
#include "interpreter.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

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

ScriptRun run_interpreter(const char* script, const FileHandle&, const ScriptVariable& variable)
{
	// cmd.exe gets the program's own environment, so the variable is set
	// there; yrtfirst ends when the script has.
	std::string name(variable.name);
	std::string value(variable.value);
	if (::_putenv_s(name.c_str(), value.c_str()) != 0)
		return {ScriptOutcome::not_started, 0};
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

// The program's environment without any entry of `variable`'s name, then
// `entry`, "NAME=VALUE", and the null pointer that ends the list.
std::vector<char*> environment_with(const ScriptVariable& variable, std::string& entry)
{
	entry = std::string(variable.name) + "=" + std::string(variable.value);
	std::string_view prefix(entry.data(), variable.name.size() + 1);
	std::vector<char*> environment;
	for (char** at = environ; *at; ++at) {
		if (!std::string_view(*at).starts_with(prefix))
			environment.push_back(*at);
	}
	environment.push_back(entry.data());
	environment.push_back(nullptr);
	return environment;
}

// Runs /bin/sh on `script_path` with `variable` in its environment and waits
// for it. Like system(), the terminal's interrupt and quit keys reach the
// script, which gets their default actions back, while this program waits on.
ScriptRun run_shell(std::string script_path, const ScriptVariable& variable)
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
	std::string entry;
	std::vector<char*> environment = environment_with(variable, entry);
	if (::posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv, environment.data()) == 0) {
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

ScriptRun run_interpreter(const char* script, const FileHandle& checked, const ScriptVariable& variable)
{
	if (!checked.is_open())
		return run_shell(script, variable);
	// The descriptor is kept open across the start of /bin/sh, which reads it.
	::fcntl(checked.descriptor(), F_SETFD, 0);
	return run_shell("/dev/fd/" + std::to_string(checked.descriptor()), variable);
}

#endif

} // namespace yrt
