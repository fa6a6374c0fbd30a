// SPDX-License-Identifier: MIT
// yrtcheck: tells the sysop what the programs of the kit will do with the
// settings file and the files it names, before they do it. Run in the board's
// directory, it prints a report and changes no file.

#include "board_check.h"
#include "failure.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr int exit_usage = 2;

enum class Request { report, preview, help, version, usage_error };

constexpr std::string_view usage_line = "usage: yrtcheck [--preview | --help | --version]\n";

constexpr std::string_view help_text =
    "Reports what yrtall, yrtmonth, yrtroll, yrtback and yrtfirst will do with\n"
    "yrt_post.cfg and the files it names. Run it in the board's directory; it\n"
    "changes no file.\n"
    "  --preview   also show both bulletin screens as they would be written now\n"
    "  --help      show this help\n"
    "  --version   show the kit's version\n"
    "Exit status: 0 when all five programs would run as configured, 1 when one\n"
    "of them would stop with a failure message, 2 on a usage error.\n";

constexpr std::string_view version_text = "yrtcheck (yrt) " YRT_VERSION "\n";

// No argument asks for the report; one argument may ask for the preview,
// the help or the version. Anything else is a usage error.
Request parse_arguments(int argc, char** argv)
{
	if (argc <= 1)
		return Request::report;
	if (argc > 2)
		return Request::usage_error;
	std::string_view argument = argv[1];
	if (argument == "--preview")
		return Request::preview;
	if (argument == "-h" || argument == "--help")
		return Request::help;
	if (argument == "--version")
		return Request::version;
	return Request::usage_error;
}

int print(std::string_view text)
{
	std::fwrite(text.data(), 1, text.size(), stdout);
	std::fflush(stdout);
	return yrt::exit_success;
}

// The one message on standard error: what the arguments got wrong, and the
// usage line.
int usage_error(int argc, char** argv)
{
	if (argc > 2)
		std::fputs("yrtcheck: too many arguments\n", stderr);
	else
		std::fprintf(stderr, "yrtcheck: unknown argument: %s\n", argv[1]);
	std::fwrite(usage_line.data(), 1, usage_line.size(), stderr);
	return exit_usage;
}

} // namespace

int main(int argc, char** argv)
{
	Request request = parse_arguments(argc, argv);
	if (request == Request::usage_error)
		return usage_error(argc, argv);
	if (request == Request::help) {
		print(usage_line);
		return print(help_text);
	}
	if (request == Request::version)
		return print(version_text);
	yrt::CheckReport report = yrt::check_board({request == Request::preview});
	print(report.text);
	return yrt::check_exit_status(report);
}
