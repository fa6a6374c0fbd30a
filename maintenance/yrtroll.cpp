// SPDX-License-Identifier: MIT
// yrtroll: closes the month. Every user's month counter is added into the
// stored total and set to 0.

#include "month_close.h"

int main()
{
	return yrt::close_month(yrt::roll_over);
}
