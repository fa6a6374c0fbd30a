// SPDX-License-Identifier: MIT
#include "failure.h"

#include "messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <cstdio>

namespace yrt {

namespace {

// An empty part may have no bytes at all behind it (a null pointer), which
// fwrite must not be given, not even for 0 bytes.
void put(std::string_view part, std::FILE* stream)
{
	if (!part.empty())
		std::fwrite(part.data(), 1, part.size(), stream);
}

} // namespace

std::string message_text(std::initializer_list<std::string_view> message)
{
	std::string text;
	for (std::string_view part : message)
		if (!part.empty())
			text += part;
	return text;
}

int fail(std::initializer_list<std::string_view> message)
{
	put(message_text(message), stdout);
	std::fflush(stdout);
	return exit_failure;
}

void tell_reason(std::string_view program, std::initializer_list<std::string_view> reason)
{
	put(program, stderr);
	std::fputs(": ", stderr);
	for (std::string_view part : reason)
		put(part, stderr);
	std::fputs("\n", stderr);
	std::fflush(stderr);
}

namespace {

// "NAME (uid N)", or "uid N" for an id without a name, in `text`: a name
// of at most 64 bytes and the digits of the id always fit.
std::string_view owner_text(std::uint32_t uid, std::span<char, 96> text)
{
	std::size_t name = account_name(uid, text.first<64>());
	std::string_view before = name == 0 ? owner_uid : owner_uid_before;
	char* at = std::copy(before.begin(), before.end(), text.data() + name);
	at = std::to_chars(at, text.data() + text.size(), uid).ptr;
	if (name != 0)
		at = std::copy(owner_uid_after.begin(), owner_uid_after.end(), at);
	return {text.data(), static_cast<std::size_t>(at - text.data())};
}

} // namespace

std::string_view root_refusal_reason(OpenRefusal refusal, std::uint32_t owner,
                                     std::span<char, root_reason_room> text)
{
	std::string_view reason;
	bool names_owner = true;
	switch (refusal) {
	case OpenRefusal::root_link: reason = root_refusal_link; break;
	case OpenRefusal::root_owner: reason = root_refusal_owner; break;
	case OpenRefusal::root_writable: reason = root_refusal_writable; names_owner = false; break;
	case OpenRefusal::root_folder_owner: reason = root_refusal_folder_owner; break;
	case OpenRefusal::root_folder_writable:
		reason = root_refusal_folder_writable;
		names_owner = false;
		break;
	case OpenRefusal::none:
	case OpenRefusal::not_regular: return {};
	}
	std::copy(reason.begin(), reason.end(), text.begin());
	std::size_t length = reason.size();
	if (names_owner) {
		std::array<char, 96> owner_part;
		std::string_view owned_by = owner_text(owner, owner_part);
		std::size_t n = std::min(owned_by.size(), text.size() - length);
		std::copy_n(owned_by.begin(), n, text.begin() + static_cast<std::ptrdiff_t>(length));
		length += n;
	}
	return {text.data(), length};
}

int fail_open(std::string_view program, const FileHandle& refused, std::string_view path,
              std::initializer_list<std::string_view> message)
{
	int status = fail(message);
	std::array<char, root_reason_room> text;
	std::string_view reason = root_refusal_reason(refused.refusal(), refused.owner(), text);
	if (reason.empty())
		return status;
	tell_reason(program, {root_refusal_before, path, root_refusal_as_root, reason, root_refusal_end});
	return status;
}

} // namespace yrt
