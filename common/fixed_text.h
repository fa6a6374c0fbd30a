// SPDX-License-Identifier: MIT
#pragma once
// A text of at most N bytes held in place, as the settings keep their values.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace yrt {

template <std::size_t N>
struct FixedText {
	// One byte more than the room, so that a path can be handed to the
	// system as a NUL-terminated name.
	std::array<unsigned char, N + 1> bytes{};
	std::size_t length = 0;

	static constexpr std::size_t capacity = N;

	// Keeps the first N bytes of `from`.
	void assign(std::span<const unsigned char> from)
	{
		length = std::min(from.size(), N);
		std::copy_n(from.begin(), length, bytes.begin());
		bytes[length] = 0;
	}

	std::span<const unsigned char> view() const { return {bytes.data(), length}; }

	std::string_view text() const
	{
		return {reinterpret_cast<const char*>(bytes.data()), length};
	}

	const char* c_str() const { return reinterpret_cast<const char*>(bytes.data()); }

	bool empty() const { return length == 0; }
};

} // namespace yrt
