// SPDX-License-Identifier: MIT
#include "clock.h"

#include <ctime>

#if defined(_WIN32)
#include "windows_api.h"
#else
#include <unistd.h>
#endif

namespace yrt {

#if defined(_WIN32)

void pause_for(unsigned milliseconds)
{
	Sleep(milliseconds);
}

#else

void pause_for(unsigned milliseconds)
{
	::usleep(milliseconds * 1000);
}

#endif

LocalDate local_today()
{
	std::time_t now = std::time(nullptr);
	const std::tm* local = std::localtime(&now);
	if (!local)
		return {};
	return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

} // namespace yrt
