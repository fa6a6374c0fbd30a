// SPDX-License-Identifier: MIT
#pragma once
// The failure policy of the four board programs (yrtall, yrtmonth, yrtroll
// and yrtback): a failure prints its fixed message on standard output,
// exactly as given (several messages have no line end), and the program ends
// with exit status 1. A successful run prints nothing and ends with status 0.
// The other two print on standard error: yrtfirst's messages, about its
// script and its record, go through its own funnel in trigger/job.cpp, and
// yrtcheck's few failures of its own (a report it can't write, a directory
// it can't enter) are told by its main.

#include "arguments.h"
#include "files.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace yrt {

// The text of a failure message: its parts one after the other.
std::string message_text(std::initializer_list<std::string_view> message);

// Writes the text of a failure message, flushes standard output and returns
// the exit status the program must end with.
int fail(std::initializer_list<std::string_view> message);

// A failure message around one text, a path: "Can't open %s " is
// {"Can't open ", " "}.
struct MessageFormat {
	std::string_view before;
	std::string_view after;
};

inline std::string message_text(const MessageFormat& format, std::string_view text)
{
	return message_text({format.before, text, format.after});
}

inline int fail(const MessageFormat& format, std::string_view text)
{
	return fail({format.before, text, format.after});
}

// The reason of a failure, where one helps, on standard error: one line that
// starts with the program's name, "yrtroll: ", and ends with a line end.
void tell_reason(std::string_view program, std::initializer_list<std::string_view> reason);

// A failure that has no fixed message of the board's programs (the options
// that the sysop's script runs, yrtmonth --keep-month and --last-winner): its
// one line on standard error, as tell_reason writes it, and exit status 1,
// so that standard output stays empty for the script.
int fail_with_reason(std::string_view program, std::initializer_list<std::string_view> reason);

// Why a run as root refused a file, in `text`: "it is owned by bbs (uid
// 1000)", from the texts of messages.h.
inline constexpr std::size_t root_reason_room = 192;
std::string_view root_refusal_reason(RootRefusal refusal, std::uint32_t owner,
                                     std::span<char, root_reason_room> text);

// A file that couldn't be opened: its open message, as `fail` writes it,
// then one line on standard error, starting with `program`, that names the
// file (`path`) and says why: the system's reason, that it is no regular
// file, or, when a run as root refused it, its owner and the root rule.
int fail_open(std::string_view program, const FileHandle& refused, std::string_view path,
              std::initializer_list<std::string_view> message);

// A read, write or sync that failed: its message, as `fail` writes it, then
// one line on standard error naming the file (`path`) with the system's
// reason `error` (an errno value; none when 0).
int fail_because(std::string_view program, const MessageFormat& format, std::string_view path, int error);

inline int fail_open(std::string_view program, const FileHandle& refused,
                     const MessageFormat& format, std::string_view path)
{
	return fail_open(program, refused, path, {format.before, path, format.after});
}

} // namespace yrt
