// SPDX-License-Identifier: MIT
// yrtroll: closes the month. Every user's month counter is added into the
// stored total and set to 0.

#include "messages.h"
#include "month_close.h"

#include <optional>

int main(int argc, char** argv)
{
	using namespace yrt;
	if (std::optional<int> answered = answer_arguments(yrtroll_texts, argc, argv))
		return *answered;
	return close_month(roll_over);
}
