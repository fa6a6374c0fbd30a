// SPDX-License-Identifier: MIT
#pragma once
// Whether the user file's records look like the board's user records of
// 1016 bytes. A file of another layout (records of 1024 bytes, another
// board's file) is read and closed as well as a real one, but the month
// close would then store its two fields into the wrong bytes of each
// record, so the report says what gives the layout away.

#include "report_facts.h"
#include "user_record.h"

#include <span>

namespace yrt {

// What one record of 1016 bytes shows of the layout.
struct RecordLooks {
	bool name_not_text = false;       // control bytes, or no NUL before the name's room ends
	bool name_empty = false;
	bool total_elsewhere = false;     // a rolled-over stored total, but not at its offset
	bool total_in_place = false;      // a rolled-over or emptied total at its offset
	bool status_not_flags = false;    // the status byte holds a letter
};

RecordLooks record_looks(std::span<const unsigned char, record_size> record);

// Reads the user file named by line 1 (its first records) and fills
// facts.record_layout; nothing when the user file couldn't be read.
void check_record_layout(ReportFacts& facts);

} // namespace yrt
