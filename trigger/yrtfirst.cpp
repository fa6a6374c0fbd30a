// SPDX-License-Identifier: MIT
// yrtfirst: on the first day of a month, runs the sysop's first-of-month
// script "yrt_1st" and waits for it, ending with its exit status; on every
// other day it does nothing. Without options it reads and writes no file.
// With --catch-up it runs the script on the first run of a month, the 1st or
// a later day, and keeps the record of that in yrt_1st.done.

#include "first_of_month.h"
#include "job.h"
#include "messages.h"

#include <optional>
#include <span>
#include <string_view>

namespace {

struct Options {
	bool catch_up = false;
	bool mark_done = false;
};

// Takes --catch-up or --mark-done, each once.
yrt::OptionTake take_option(std::span<char* const> words, Options& options)
{
	std::string_view word = words.front();
	if (word == "--catch-up")
		return yrt::take_switch(options.catch_up);
	if (word == "--mark-done")
		return yrt::take_switch(options.mark_done);
	return {};
}

} // namespace

int main(int argc, char** argv)
{
	using namespace yrt;
	Options options;
	auto take = [&options](std::span<char* const> words) { return take_option(words, options); };
	if (std::optional<int> answered = answer_arguments(yrtfirst_texts, argc, argv, take))
		return *answered;
	if (options.mark_done && !options.catch_up)
		return usage_error(yrtfirst_texts, mark_done_alone, "--mark-done");

	LocalDate today = local_today();
	if (options.catch_up)
		return options.mark_done ? mark_done(today) : catch_up(today);
	if (!is_first_of_month(day_text(today.day)))
		return exit_success;
	return run_job(today);
}
