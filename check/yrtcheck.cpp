// SPDX-License-Identifier: MIT
// yrtcheck: tells the sysop what the programs of the kit will do with the
// settings file and the files it names, before they do it. Run in the board's
// directory, it prints a report and changes no file.

#include "arguments.h"
#include "board_check.h"
#include "failure.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace {

constexpr yrt::ProgramTexts yrtcheck_texts{
    "yrtcheck", "usage: yrtcheck [--preview | --help | --version]\n",
    "Reports what yrtall, yrtmonth, yrtroll, yrtback and yrtfirst will do with\n"
    "yrt_post.cfg and the files it names. Run it in the board's directory; it\n"
    "changes no file. Exit status: 0 when all five programs would run as\n"
    "configured, 1 when one of them would stop with a failure message, 2 on a\n"
    "usage error.\n"
    "  --preview    also show both bulletin screens as they would be written now\n"};

// yrtcheck's own options. Each may be given once.
struct Options {
	bool preview = false;
};

// Takes the option at the front of `words`, if it is one of yrtcheck's own:
// returns how many words it took (0: none).
std::size_t take_option(std::span<char* const> words, Options& options)
{
	std::string_view word = words.front();
	if (word == "--preview" && !options.preview) {
		options.preview = true;
		return 1;
	}
	return 0;
}

int print(std::string_view text)
{
	std::fwrite(text.data(), 1, text.size(), stdout);
	std::fflush(stdout);
	return yrt::exit_success;
}

} // namespace

int main(int argc, char** argv)
{
	Options options;
	auto take = [&options](std::span<char* const> words) { return take_option(words, options); };
	if (std::optional<int> answered = yrt::answer_arguments(yrtcheck_texts, argc, argv, take))
		return *answered;
	yrt::CheckReport report = yrt::check_board({options.preview});
	print(report.text);
	return yrt::check_exit_status(report);
}
