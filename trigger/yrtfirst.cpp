// SPDX-License-Identifier: MIT
// yrtfirst: on the first day of a month, calls the sysop's batch file
// "yrt_1st" through the command interpreter and waits for it; on every other
// day it does nothing. It reads no file, prints nothing, and ends with exit
// status 0 whatever the batch file does.

#include "first_of_month.h"
#include "interpreter.h"
#include "messages.h"

#include <optional>

int main(int argc, char** argv)
{
	using namespace yrt;
	if (std::optional<int> answered = answer_arguments(yrtfirst_texts, argc, argv))
		return *answered;
	DayText today = day_text(local_day_of_month());
	if (is_first_of_month(today))
		run_command_interpreter(command_line().c_str());
	return 0;
}
