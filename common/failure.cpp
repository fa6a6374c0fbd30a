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

} // namespace yrt
