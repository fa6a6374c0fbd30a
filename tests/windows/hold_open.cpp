// SPDX-License-Identifier: MIT
// yrt_hold_open: the board software's part in the tests of the Windows build
// under Wine. It opens a file for reading and writing with a sharing mode, as
// the board holds its user file, runs a program of the kit while it holds the
// file, and ends with that program's exit status. The program's output goes
// straight through.
//
//   yrt_hold_open FILE deny-none|deny-write|deny-all PROGRAM
//
// Exit status 90: the file can't be opened; 91: the program can't be started;
// 92: the arguments are wrong.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>

namespace {

int sharing_mode(const char* name)
{
	if (std::strcmp(name, "deny-none") == 0)
		return _SH_DENYNO;
	if (std::strcmp(name, "deny-write") == 0)
		return _SH_DENYWR;
	if (std::strcmp(name, "deny-all") == 0)
		return _SH_DENYRW;
	return -1;
}

} // namespace

int main(int argc, char** argv)
{
	int share = argc == 4 ? sharing_mode(argv[2]) : -1;
	if (share < 0) {
		std::fputs("usage: yrt_hold_open FILE deny-none|deny-write|deny-all PROGRAM\n", stderr);
		return 92;
	}
	int fd = -1;
	if (_sopen_s(&fd, argv[1], _O_RDWR | _O_BINARY | _O_NOINHERIT, share, _S_IREAD | _S_IWRITE) != 0) {
		std::perror(argv[1]);
		return 90;
	}
	std::intptr_t status = _spawnl(_P_WAIT, argv[3], argv[3], nullptr);
	_close(fd);
	if (status < 0) {
		std::perror(argv[3]);
		return 91;
	}
	return static_cast<int>(status);
}
