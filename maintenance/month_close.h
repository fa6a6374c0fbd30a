// SPDX-License-Identifier: MIT
#pragma once
// The per-record steps of closing a month and of undoing that.

#include "update_walk.h"
#include "user_record.h"

#include <cstdint>

namespace yrt {

// A sum of a stored total and a month counter, kept at 65535 rather than
// wrapped to a small number: a wrap would lose a user's whole history.
std::uint16_t capped_sum(std::uint16_t total, std::uint16_t counter);

// Roll-over: the new stored total T + c as a blank, its plain unsigned digits
// and 0xB0 fill up to offset 255; the month counter becomes 0.
FieldWrites roll_over(const UserRecord& record);

// Roll-back: the stored total is emptied (0x00 at offset 215, its text kept)
// and the month counter becomes T + c.
FieldWrites roll_back(const UserRecord& record);

// The run of yrtroll or yrtback: settings line 1, the update walk with `step`,
// and the exit status.
int close_month(RecordStep step);

} // namespace yrt
