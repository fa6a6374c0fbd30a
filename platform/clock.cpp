// SPDX-License-Identifier: MIT
#include "clock.h"

#include "fault_seam.h"
#include "files.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string_view>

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

namespace {

BootIdentity boot_identity_of_system()
{
	BootIdentity identity{};
	FILETIME now{};
	GetSystemTimeAsFileTime(&now);
	std::uint64_t ms = (std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) / 10000;
	std::uint64_t minute = (ms - GetTickCount64()) / 60000;
	for (std::size_t i = 0; i < 8; ++i)
		identity[i] = static_cast<unsigned char>(minute >> (8 * i));
	return identity;
}

} // namespace

#else

void pause_for(unsigned milliseconds)
{
	::usleep(milliseconds * 1000);
}

namespace {

BootIdentity identity_of_digits(std::string_view text);

BootIdentity boot_identity_of_system()
{
#if defined(__linux__)
	FileHandle file = open_shared_read("/proc/sys/kernel/random/boot_id");
	std::array<unsigned char, 64> text{};
	ReadResult read = file.is_open() ? read_at(file, 0, text) : ReadResult{};
	return identity_of_digits({reinterpret_cast<const char*>(text.data()), read.size});
#else
	return {};
#endif
}

} // namespace

#endif

namespace {

// The hexadecimal digits of a text such as the kernel's boot id, as bytes.
BootIdentity identity_of_digits(std::string_view text)
{
	BootIdentity identity{};
	std::size_t digits = 0;
	for (char c : text) {
		int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		if (value < 0)
			continue;
		if (digits / 2 >= identity.size())
			break;
		identity[digits / 2] = static_cast<unsigned char>(identity[digits / 2] << 4 | value);
		++digits;
	}
	return identity;
}

} // namespace

BootIdentity boot_identity()
{
	if (const char* forced = boot_identity_forced())
		return identity_of_digits(forced);
	return boot_identity_of_system();
}

LocalDate local_today()
{
	std::time_t now = std::time(nullptr);
	const std::tm* local = std::localtime(&now);
	if (!local)
		return {};
	return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

} // namespace yrt
