// SPDX-License-Identifier: MIT
// yrtback: undoes a month close. Every stored total is added back into the
// month counter and emptied.

#include "month_close.h"

int main()
{
	return yrt::close_month(yrt::roll_back);
}
