// SPDX-License-Identifier: MIT
#pragma once
// The command line that every program of the kit shares. "--help" (or "-h")
// prints the program's usage line and help on standard output, "--version"
// prints "PROGRAM (yrt) VERSION", and anything the program doesn't know is a
// usage error: its usage line alone on standard error, exit status 2. A
// program decides this from its arguments before it opens any file, so that
// asking for help never closes a month. Without arguments a program runs as
// it always has.
//
// Header only: yrtfirst, which links nothing of common/, answers its
// command line with it too.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#ifndef YRT_VERSION
#error "YRT_VERSION must be the kit's version, from the build"
#endif

namespace yrt {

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

namespace arguments_detail {

inline int write_all(std::FILE* stream, std::span<const std::string_view> parts, int status)
{
	for (std::string_view part : parts)
		std::fwrite(part.data(), 1, part.size(), stream);
	std::fflush(stream);
	return status;
}

// A program without options of its own.
inline std::size_t take_no_option(std::span<char* const>)
{
	return 0;
}

} // namespace arguments_detail

// A usage error: the usage line alone on standard error; exit status 2.
inline int usage_error(const ProgramTexts& program)
{
	std::string_view usage[] = {program.usage};
	return arguments_detail::write_all(stderr, usage, exit_usage);
}

// Walks the arguments. `take_option` sees the arguments from the current one
// to the last, and returns how many of them it takes as one option of the
// program's own (0: none, the word is not one of its options). A word that
// is neither the program's nor -h, --help or --version makes the whole line
// a usage error, wherever it stands; otherwise help comes before the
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
	std::span<char* const> rest(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
	while (!rest.empty()) {
		std::string_view word = rest.front();
		std::size_t taken = 1;
		if (word == "-h" || word == "--help")
			help = true;
		else if (word == "--version")
			version = true;
		else
			taken = take_option(rest);
		if (taken == 0 || taken > rest.size())
			return usage_error(program);
		rest = rest.subspan(taken);
	}
	if (help) {
		std::string_view text[] = {program.usage, program.help, common_options_help};
		return arguments_detail::write_all(stdout, text, 0);
	}
	if (version) {
		std::string_view text[] = {program.name, " (yrt) ", kit_version, "\n"};
		return arguments_detail::write_all(stdout, text, 0);
	}
	return std::nullopt;
}

// The same for a program that has no options of its own.
inline std::optional<int> answer_arguments(const ProgramTexts& program, int argc, char** argv)
{
	return answer_arguments(program, argc, argv, arguments_detail::take_no_option);
}

} // namespace yrt
