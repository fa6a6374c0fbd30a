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

	// Adds `more` at the end, as much of it as fits.
	void append(std::span<const unsigned char> more)
	{
		std::size_t n = std::min(more.size(), N - length);
		std::copy_n(more.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(length));
		length += n;
		bytes[length] = 0;
	}

	void append(std::string_view more)
	{
		append(std::span(reinterpret_cast<const unsigned char*>(more.data()), more.size()));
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
