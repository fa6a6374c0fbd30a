// SPDX-License-Identifier: MIT
#pragma once
// The Windows API as the Windows halves of platform/ include it: without the
// min and max macros, which would break std::min and std::max, and without
// the parts of it that none of them uses.

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
