// SPDX-License-Identifier: MIT
#include "clock.h"


#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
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

} // namespace yrt
