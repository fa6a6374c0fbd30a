// SPDX-License-Identifier: MIT
#pragma once
// Which programs of the kit stop, and with what message: the sections record
// it here as they find the cause.

#include "failure.h"
#include "kit.h"
#include "report_facts.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace yrt {

// A program stops at its first failure; whatever it would meet later is never
// reached, so only the first message counts.
void stop(ReportFacts& facts, KitProgram program, const std::string& message);

void stop_each(ReportFacts& facts, std::initializer_list<KitProgram> programs,
               const std::string& message);

// A file that a run as root refuses, found in `section`: the refusal, why
// and whose the file is, and each program that opens it stops with
// `message` (yrtfirst, which prints none, with none).
void add_root_refusal(ReportFacts& facts, RefusalSection section, std::string_view path,
                      RootRefusal refusal, std::uint32_t owner,
                      std::initializer_list<KitProgram> programs, const std::string& message);

// yrtfirst's next run ends with a failure, for `reason` (see
// FirstOfMonthFacts::stops_because); it prints no message of its own.
void stop_yrtfirst(ReportFacts& facts, std::string_view reason);

// 0 when yrtall, yrtmonth, yrtroll and yrtback would run as configured, 1
// when one of them would stop with a failure message. Warnings alone change
// nothing, and neither does yrtfirst: a board that never runs it keeps
// `yrtcheck && yrtmonth && yrtall` working.
int check_exit_status(const ReportFacts& facts);

} // namespace yrt
