// SPDX-License-Identifier: MIT
// yrtback: undoes a month close. Every stored total is added back into the
// month counter and emptied.

#include "messages.h"
#include "month_close.h"

#include <optional>

int main(int argc, char** argv)
{
	using namespace yrt;
	if (std::optional<int> answered = answer_arguments(yrtback_texts, argc, argv))
		return *answered;
	return close_month(roll_back);
}
