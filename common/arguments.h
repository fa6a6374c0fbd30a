// SPDX-License-Identifier: MIT
#pragma once
// The command line that every program of the kit shares. "--help" (or "-h")
// prints the program's usage line and help on standard output, "--version"
// prints "PROGRAM (yrt) VERSION" with the kit's copyright and licence, and
// anything the program doesn't know is a usage error: its usage line on
// standard error, then a line that names the word at fault and one that
// points to --help, exit status 2. "--" ends the options; the programs take
// no other words, so any word after it is a usage error too. A program
// decides this from its arguments before it opens any file, so that asking
// for help never closes a month. Without arguments a program runs as it
// always has.
//
// Header only: yrtfirst, which links nothing of common/, answers its
// command line with it too.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#ifndef YRT_VERSION
#error "YRT_VERSION must be the kit's version, from the build"
#endif

namespace yrt {

// The exit statuses every program shares: a run that did its job, one that
// failed with a message, and a command line the program can't take.
inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;
inline constexpr std::string_view kit_version = YRT_VERSION;

// What a program says about its command line. `usage` is its one usage line,
// "usage: yrtroll [--help | --version]\n"; `help` is what --help prints
// after it: what the program does, and the options of its own, one a line.
// The lines of -h, --help and --version follow them.
struct ProgramTexts {
	std::string_view name;
	std::string_view usage;
	std::string_view help;
};

inline constexpr std::string_view common_options_help =
    "  -h, --help   show this help\n"
    "  --version    show the kit's version\n";

// The lines --version prints after "PROGRAM (yrt) VERSION": the holder and
// the licence of the file LICENSE.
inline constexpr std::string_view copyright_line = "Copyright (c) 2026 The yrt authors\n";
inline constexpr std::string_view licence_line =
    "This is free software under the MIT License; there is NO WARRANTY.\n";

// What a usage error says about the word at fault, on the line
// "PROGRAM: " BEFORE WORD AFTER.
struct UsageFault {
	std::string_view before;
	std::string_view after;
};

inline constexpr UsageFault unknown_option{"unknown option '", "'"};
inline constexpr UsageFault unexpected_argument{"unexpected argument '", "'"};
inline constexpr UsageFault repeated_option{"option '", "' is given twice"};
inline constexpr std::string_view try_help_before = "Try '";
inline constexpr std::string_view try_help_after = " --help'.\n";

// When --help or --version can't be written on standard output (a full
// disk), on standard error: "PROGRAM: can't write the help on standard
// output".
inline constexpr std::string_view output_failure_before = ": can't write the ";
inline constexpr std::string_view output_failure_after = " on standard output\n";

// What a program makes of the word at the front of its arguments: how many
// words its option takes (0: the word is none of its options), or the fault
// of an option it knows but can't take as given.
struct OptionTake {
	std::size_t words = 0;
	std::optional<UsageFault> fault;
};

namespace arguments_detail {

inline void write_parts(std::FILE* stream, std::span<const std::string_view> parts)
{
	for (std::string_view part : parts)
		std::fwrite(part.data(), 1, part.size(), stream);
}

// Help or version on standard output. What can't be written (a full disk, a
// closed pipe) is lost, so the run fails and says so on standard error; the
// stream is looked at once all of it has been handed over.
inline int answer(const ProgramTexts& program, std::string_view what,
                  std::span<const std::string_view> text)
{
	write_parts(stdout, text);
	if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
		return exit_success;
	std::string_view message[] = {program.name, output_failure_before, what, output_failure_after};
	write_parts(stderr, message);
	std::fflush(stderr);
	return exit_failure;
}

// A program without options of its own.
inline OptionTake take_no_option(std::span<char* const>)
{
	return {};
}

} // namespace arguments_detail

// A usage error: the usage line, the fault with the word it names, and where
// to find help, on standard error; exit status 2.
inline int usage_error(const ProgramTexts& program, const UsageFault& fault, std::string_view word)
{
	std::string_view text[] = {program.usage, program.name, ": ",           fault.before, word,
	                           fault.after,   "\n",        try_help_before, program.name, try_help_after};
	arguments_detail::write_parts(stderr, text);
	std::fflush(stderr);
	return exit_usage;
}

// An option that is a switch, given at most once.
inline OptionTake take_switch(bool& given)
{
	if (given)
		return {1, repeated_option};
	given = true;
	return {1, std::nullopt};
}

// An option with a value, given at most once, in any of the forms
// "-C VALUE", "-CVALUE", "--name VALUE" and "--name=VALUE" (`short_name`
// "-C", `long_name` "--name"); `missing` is the fault of a short or long name
// with no word after it. Takes nothing when the word at the front is none of
// these.
inline OptionTake take_value(std::span<char* const> words, std::string_view short_name,
                             std::string_view long_name, const UsageFault& missing,
                             const char*& value)
{
	std::string_view word = words.front();
	std::size_t taken = 1;
	const char* given = nullptr;
	if (word == short_name || word == long_name) {
		if (words.size() < 2)
			return {1, missing};
		given = words[1];
		taken = 2;
	} else if (word.starts_with(short_name)) {
		given = words.front() + short_name.size();
	} else if (word.starts_with(long_name) && word.size() > long_name.size() &&
	           word[long_name.size()] == '=') {
		given = words.front() + long_name.size() + 1;
	} else {
		return {};
	}
	if (value != nullptr)
		return {taken, repeated_option};
	value = given;
	return {taken, std::nullopt};
}

// Walks the arguments. `take_option` sees the arguments from the current one
// to the last, and returns an OptionTake for the word at the front. The
// first word that is neither the program's nor -h, --help, --version or the
// first "--" makes the whole line a usage error, wherever it stands: a word
// that starts with "-" (not "-" alone) before "--" is an unknown option,
// any other an unexpected argument. Otherwise help comes before the
// version.
//
// Returns the exit status when the arguments end the run before it starts
// (help, version, usage error), after printing what they ask for; nothing
// when the program is to run.
template <typename TakeOption>
std::optional<int> answer_arguments(const ProgramTexts& program, int argc, char** argv,
                                    TakeOption take_option)
{
	bool help = false;
	bool version = false;
	bool options_ended = false;
	std::span<char* const> rest(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
	while (!rest.empty()) {
		std::string_view word = rest.front();
		OptionTake take{1, std::nullopt};
		if (options_ended || word.size() < 2 || word.front() != '-')
			take.fault = unexpected_argument;
		else if (word == "--")
			options_ended = true;
		else if (word == "-h" || word == "--help")
			help = true;
		else if (word == "--version")
			version = true;
		else if (take = take_option(rest); take.words == 0 && !take.fault)
			take.fault = unknown_option;
		if (take.fault)
			return usage_error(program, *take.fault, word);
		rest = rest.subspan(std::min(take.words, rest.size()));
	}
	if (help) {
		std::string_view text[] = {program.usage, program.help, common_options_help};
		return arguments_detail::answer(program, "help", text);
	}
	if (version) {
		std::string_view text[] = {program.name, " (yrt) ", kit_version, "\n", copyright_line,
		                           licence_line};
		return arguments_detail::answer(program, "version", text);
	}
	return std::nullopt;
}

// The same for a program that has no options of its own.
inline std::optional<int> answer_arguments(const ProgramTexts& program, int argc, char** argv)
{
	return answer_arguments(program, argc, argv, arguments_detail::take_no_option);
}

} // namespace yrt
