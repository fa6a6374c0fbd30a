// SPDX-License-Identifier: MIT
// yrtcheck: tells the sysop what the programs of the kit will do with the
// settings file and the files it names, before they do it. Run in the board's
// directory or pointed at it with -C, it prints a report, as text or as
// JSON, and changes no file.

#include "arguments.h"
#include "board_check.h"
#include "failure.h"
#include "files.h"
#include "json_report.h"
#include "messages.h"
#include "outcomes.h"
#include "text_report.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr yrt::ProgramTexts yrtcheck_texts{
    "yrtcheck", "usage: yrtcheck [-C DIR] [--json] [--preview] [--help | --version]\n",
    "Reports what yrtall, yrtmonth, yrtroll, yrtback and yrtfirst will do with\n"
    "yrt_post.cfg and the files it names. Run it in the board's directory, or\n"
    "name that directory with -C; it changes no file. Exit status: 0 when\n"
    "yrtall, yrtmonth, yrtroll and yrtback would run as configured, 1 when one\n"
    "of them would stop with a failure message (what yrtfirst does is reported\n"
    "and leaves the status as it is), 2 on a usage error or a directory it\n"
    "can't change to.\n"
    "  -C DIR, --directory=DIR\n"
    "               check the board in DIR, as if run there\n"
    "  --json       print the report as one JSON object\n"
    "  --preview    also show both bulletin screens as they would be written now\n"};

// yrtcheck's own options. Each may be given once.
struct Options {
	bool preview = false;
	bool json = false;
	const char* directory = nullptr;
};

// Takes the option at the front of `words`, if it is one of yrtcheck's own.
// The directory may follow -C or --directory as the next word, or stand in
// the same word: -CDIR, --directory=DIR.
yrt::OptionTake take_option(std::span<char* const> words, Options& options)
{
	std::string_view word = words.front();
	if (word == "--preview")
		return yrt::take_switch(options.preview);
	if (word == "--json")
		return yrt::take_switch(options.json);
	return yrt::take_value(words, "-C", "--directory", yrt::directory_missing, options.directory);
}

// A report that can't be written (a full disk, a closed pipe) is lost: the
// run fails, and says so where it still can.
int print_report(std::string_view text, const yrt::ReportFacts& facts)
{
	if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
	    std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
		std::fwrite(yrt::report_write_failure.data(), 1, yrt::report_write_failure.size(), stderr);
		return yrt::exit_failure;
	}
	return yrt::check_exit_status(facts);
}

// -C names a directory that can't become the current one: nothing is
// checked, and the message goes to standard error.
int directory_failure(const char* directory)
{
	std::string message = yrt::message_text(yrt::yrtcheck_directory_failure, directory);
	std::fwrite(message.data(), 1, message.size(), stderr);
	return yrt::exit_usage;
}

} // namespace

int main(int argc, char** argv)
{
	Options options;
	auto take = [&options](std::span<char* const> words) { return take_option(words, options); };
	if (std::optional<int> answered = yrt::answer_arguments(yrtcheck_texts, argc, argv, take))
		return *answered;
	// The board's directory becomes the current one, so that the settings
	// file and every relative path in it are found as the programs, started
	// there, find them.
	if (options.directory != nullptr && !yrt::change_directory(options.directory))
		return directory_failure(options.directory);
	yrt::ReportFacts facts = yrt::check_board({options.preview, options.directory != nullptr});
	// The report is UTF-8, the previews' box characters included.
	yrt::show_utf8_on_console();
	return print_report(options.json ? yrt::json_report(facts) : yrt::text_report(facts).text, facts);
}
