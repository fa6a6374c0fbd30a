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

int fail_open(std::string_view program, const FileHandle& refused, std::string_view path,
              std::initializer_list<std::string_view> message)
{
	int status = fail(message);
	std::string_view reason;
	bool owner = true;
	switch (refused.refusal()) {
	case OpenRefusal::root_link: reason = root_refusal_link; break;
	case OpenRefusal::root_owner: reason = root_refusal_owner; break;
	case OpenRefusal::root_writable: reason = root_refusal_writable; owner = false; break;
	case OpenRefusal::root_folder_owner: reason = root_refusal_folder_owner; break;
	case OpenRefusal::root_folder_writable:
		reason = root_refusal_folder_writable;
		owner = false;
		break;
	case OpenRefusal::none:
	case OpenRefusal::not_regular: return status;
	}
	std::array<char, 96> text;
	std::string_view owned_by = owner ? owner_text(refused.owner(), text) : std::string_view();
	tell_reason(program, {root_refusal_before, path, root_refusal_as_root, reason, owned_by,
	                      root_refusal_end});
	return status;
}

} // namespace yrt
