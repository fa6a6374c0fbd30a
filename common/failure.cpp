// SPDX-License-Identifier: MIT
#include "failure.h"

#include "messages.h"

#include <algorithm>
#include <array>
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

// Empty parts are skipped, so a message made only of empty parts gives an empty string, which put
// then ignores.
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
	// The parts are joined first, so the whole message goes to standard output in one fwrite;
	// tell_reason writes its parts one by one instead.
	put(message_text(message), stdout);
	// Flushed here because fail_open and fail_because may add a line on standard error next, which
	// should come after this message.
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

int fail_with_reason(std::string_view program, std::initializer_list<std::string_view> reason)
{
	tell_reason(program, reason);
	return exit_failure;
}

std::string_view root_refusal_reason(RootRefusal refusal, std::uint32_t owner,
                                     std::span<char, root_reason_room> text)
{
	RootReasonText reason = root_reason_text(refusal);
	// This copy is not clipped, so each fixed reason must fit in root_reason_room; only the
	// owner's part below is cut to the room left.
	std::copy(reason.text.begin(), reason.text.end(), text.begin());
	std::size_t length = reason.text.size();
	if (reason.names_owner) {
		std::array<char, 64> name;
		std::size_t name_length = account_name(owner, name);
		// A 64-byte name, " (uid ", ten digits and ")" take 81 bytes, within owner_text_room.
		std::array<char, owner_text_room> owner_part;
		std::string_view owned_by = owner_text({name.data(), name_length}, owner, owner_part);
		std::size_t n = std::min(owned_by.size(), text.size() - length);
		std::copy_n(owned_by.begin(), n, text.begin() + static_cast<std::ptrdiff_t>(length));
		// For "it is owned by " and "bbs (uid 1000)", length goes from 15 to 29.
		length += n;
	}
	// The view points into the caller's buffer, so it is valid only as long as that buffer is.
	return {text.data(), length};
}

int fail_because(std::string_view program, const MessageFormat& format, std::string_view path, int error)
{
	int status = fail(format, path);
	if (error != 0)
		tell_reason(program, {path, ": ", error_text(error)});
	return status;
}

int fail_open(std::string_view program, const FileHandle& refused, std::string_view path,
              std::initializer_list<std::string_view> message)
{
	int status = fail(message);
	if (refused.refusal() == OpenRefusal::not_regular) {
		tell_reason(program, {path, not_regular_reason});
		return status;
	}
	// Any refusal but root's is explained by the system's error, or by the message alone when the
	// error is 0.
	if (refused.refusal() != OpenRefusal::root) {
		if (refused.error() != 0)
			tell_reason(program, {path, ": ", error_text(refused.error())});
		return status;
	}
	std::array<char, root_reason_room> text;
	std::string_view reason = root_refusal_reason(refused.root_reason(), refused.owner(), text);
	tell_reason(program, {root_refusal_before, path, root_refusal_as_root, reason, root_refusal_end});
	return status;
}

} // namespace yrt
