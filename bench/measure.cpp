// SPDX-License-Identifier: MIT
// yrt_measure: runs one command and prints its wall-clock time in seconds and
// its peak resident memory in KiB, for the benchmark.
//
//   yrt_measure COMMAND [ARGUMENTS...]
//
// The command's own output goes to /dev/null; a command that fails or can't
// be started makes yrt_measure fail too. A benchmark helper for POSIX
// systems only, so it talks to the system directly.

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fputs("usage: yrt_measure COMMAND [ARGUMENTS...]\n", stderr);
		return 2;
	}
	timespec start{}, end{};
	clock_gettime(CLOCK_MONOTONIC, &start);
	pid_t child = fork();
	if (child < 0) {
		std::perror("yrt_measure: fork");
		return 2;
	}
	if (child == 0) {
		int null = open("/dev/null", O_WRONLY);
		if (null >= 0) {
			dup2(null, STDOUT_FILENO);
			dup2(null, STDERR_FILENO);
		}
		execvp(argv[1], argv + 1);
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	while (wait4(child, &status, 0, &usage) < 0) {
	}
	clock_gettime(CLOCK_MONOTONIC, &end);
	double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
	                 static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
	if (!WIFEXITED(status)) {
		std::fprintf(stderr, "yrt_measure: %s ended by signal %d\n", argv[1], WTERMSIG(status));
		return 1;
	}
	if (WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "yrt_measure: %s ended with status %d\n", argv[1], WEXITSTATUS(status));
		return 1;
	}
	// ru_maxrss is in KiB on Linux and in bytes on macOS.
#if defined(__APPLE__)
	long kib = usage.ru_maxrss / 1024;
#else
	long kib = usage.ru_maxrss;
#endif
	std::printf("%.6f %ld\n", seconds, kib);
	return 0;
}
