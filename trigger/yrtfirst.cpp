// SPDX-License-Identifier: MIT
// yrtfirst: on the first day of a month, calls the sysop's batch file
// "yrt_1st" through the command interpreter and waits for it; on every other
// day it does nothing. It reads no file and no argument, prints nothing, and
// ends with exit status 0 whatever the batch file does.

#include "first_of_month.h"
#include "interpreter.h"

int main()
{
	yrt::DayText today = yrt::day_text(yrt::local_day_of_month());
	if (yrt::is_first_of_month(today))
		yrt::run_command_interpreter(yrt::command_line().c_str());
	return 0;
}
