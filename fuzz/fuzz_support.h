#pragma once
// What the fuzz targets share: a broken invariant ends the run as a crash,
// so that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace yrt::fuzz {

inline void require(bool holds, const char* invariant)
{
	if (!holds) {
		std::fprintf(stderr, "invariant broken: %s\n", invariant);
		std::abort();
	}
}

} // namespace yrt::fuzz
