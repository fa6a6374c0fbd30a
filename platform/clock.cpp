// SPDX-License-Identifier: MIT
#include "clock.h"

#include "fault_seam.h"
#include "files.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

#include <sys/stat.h>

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

void put_number(BootIdentity& identity, std::size_t at, std::uint64_t value)
{
	for (std::size_t i = 0; i < 8; ++i)
		identity[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t number_at(const BootIdentity& identity, std::size_t at)
{
	std::uint64_t value = 0;
	for (std::size_t i = 8; i-- > 0;)
		value = value << 8 | identity[at + i];
	return value;
}

// The boot time, in milliseconds since 1601, and the milliseconds since the
// boot, read together.
BootIdentity boot_identity_of_system()
{
	BootIdentity identity{};
	FILETIME now{};
	GetSystemTimeAsFileTime(&now);
	std::uint64_t since_boot = GetTickCount64();
	std::uint64_t ms = (std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) / 10000;
	put_number(identity, 0, ms - since_boot);
	put_number(identity, 8, since_boot);
	return identity;
}

// The two clocks are read a moment apart and tick at their own steps: the
// boot time they give moves by far less than a second within one boot,
// whereas a new boot starts after the earlier run at the earliest, later
// than that by the earlier boot's time up to the run.
constexpr std::uint64_t boot_time_jitter_ms = 1000;

bool same_boot_of_system(const BootIdentity& then, const BootIdentity& now)
{
	std::uint64_t a = number_at(then, 0);
	std::uint64_t b = number_at(now, 0);
	std::uint64_t apart = a > b ? a - b : b - a;
	return apart <= boot_time_jitter_ms && number_at(now, 8) >= number_at(then, 8);
}

} // namespace

#else

void pause_for(unsigned milliseconds)
{
	::usleep(milliseconds * 1000);
}

namespace {

BootIdentity identity_of_digits(std::string_view text);

#if defined(__linux__)
// The boot time in seconds from the "btime" line of /proc/stat, tagged in
// its first byte so that it is never taken for a boot id: for a system
// whose boot id can't be read (a container that hides it, say).
BootIdentity identity_of_boot_time()
{
	FileHandle file = open_shared_read("/proc/stat");
	std::array<unsigned char, 16384> text{};
	ReadResult read = file.is_open() ? read_at(file, 0, text) : ReadResult{};
	if (read.failed)
		return {};
	std::string_view stat(reinterpret_cast<const char*>(text.data()), read.size);
	std::size_t at = stat.find("\nbtime ");
	if (at == std::string_view::npos)
		return {};
	std::uint64_t seconds = 0;
	for (at += 7; at < stat.size() && stat[at] >= '0' && stat[at] <= '9'; ++at)
		seconds = seconds * 10 + static_cast<std::uint64_t>(stat[at] - '0');
	BootIdentity identity{};
	if (seconds == 0)
		return identity;
	identity[0] = 'b';
	for (std::size_t i = 0; i < 8; ++i)
		identity[8 + i] = static_cast<unsigned char>(seconds >> (8 * i));
	return identity;
}
#endif

BootIdentity boot_identity_of_system()
{
#if defined(__linux__)
	FileHandle file = open_shared_read("/proc/sys/kernel/random/boot_id");
	std::array<unsigned char, 64> text{};
	ReadResult read = file.is_open() ? read_at(file, 0, text) : ReadResult{};
	BootIdentity identity{};
	if (!read.failed)
		identity = identity_of_digits({reinterpret_cast<const char*>(text.data()), read.size});
	if (identity == BootIdentity{})
		identity = identity_of_boot_time();
	return identity;
#else
	return {};
#endif
}

bool same_boot_of_system(const BootIdentity& then, const BootIdentity& now)
{
	return then == now;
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

bool same_boot(const BootIdentity& then, const BootIdentity& now)
{
	static constexpr BootIdentity none{};
	if (then == none || now == none)
		return false;
	// A test build's identity is its digits: the same only when equal.
	if (boot_identity_forced())
		return then == now;
	return same_boot_of_system(then, now);
}

LocalDate local_today()
{
	std::time_t now = std::time(nullptr);
	const std::tm* local = std::localtime(&now);
	if (!local)
		return {};
	return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

#if defined(_WIN32)

LocalDate modified_day(const char* path)
{
	struct _stat64 st;
	std::tm local{};
	if (_stat64(path, &st) != 0 || _localtime64_s(&local, &st.st_mtime) != 0)
		return {};
	return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

#else

LocalDate modified_day(const char* path)
{
	struct stat st;
	std::tm local{};
	if (::stat(path, &st) != 0 || !::localtime_r(&st.st_mtime, &local))
		return {};
	return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

#endif

} // namespace yrt
