// SPDX-License-Identifier: MIT
#include "failure.h"

#include <cstdio>

namespace yrt {

int fail(std::initializer_list<std::string_view> message)
{
	for (std::string_view part : message)
		std::fwrite(part.data(), 1, part.size(), stdout);
	std::fflush(stdout);
	return exit_failure;
}

void tell_reason(std::string_view program, std::initializer_list<std::string_view> reason)
{
	std::fwrite(program.data(), 1, program.size(), stderr);
	std::fputs(": ", stderr);
	for (std::string_view part : reason)
		std::fwrite(part.data(), 1, part.size(), stderr);
	std::fputs("\n", stderr);
	std::fflush(stderr);
}

} // namespace yrt
