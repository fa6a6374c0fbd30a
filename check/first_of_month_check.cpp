// SPDX-License-Identifier: MIT
#include "first_of_month_check.h"

#include "clock.h"
#include "files.h"
#include "first_of_month.h"
#include "job_files.h"
#include "outcomes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yrt {

namespace {

// The script yrtfirst runs on the 1st of a month, and whether it can.
void find_script(ReportFacts& facts)
{
	FirstOfMonthFacts& first = facts.first_of_month;
	first.known = true;
	first.looked_for.assign(script_names.begin(), script_names.end());
	first.script = first_of_month_script().value_or(std::string_view());
	if (first.script.empty())
		return;
	std::string script(first.script);
	first.readable = can_read(script.c_str());
	if (!first.readable)
		return;
	std::uint32_t owner = 0;
	if (std::optional<RootRefusal> refusal = root_refusal(script.c_str(), owner))
		add_root_refusal(facts, RefusalSection::first_of_month_script, script, *refusal, owner,
		                 {KitProgram::yrtfirst}, {});
}

// What the next yrtfirst --catch-up does, as the JSON report names it.
std::string_view catch_up_name(CatchUp step)
{
	switch (step) {
	case CatchUp::run_job: return "run-job";
	case CatchUp::nothing: return "nothing";
	case CatchUp::wait_for_the_first: return "wait-for-the-first";
	case CatchUp::unfinished: return "unfinished";
	case CatchUp::future: return "future";
	}
	return {};
}

// The record of yrtfirst --catch-up, read as yrtfirst reads it, and what its
// next run does today. Plain yrtfirst reads no record: this matters only to a
// board that schedules --catch-up.
void find_catch_up(ReportFacts& facts)
{
	FirstOfMonthFacts& first = facts.first_of_month;
	RecordBytes bytes;
	Refusal refusal;
	std::optional<MonthRecord> record;
	switch (read_month_record_file(bytes, refusal)) {
	case FileOutcome::absent:
		break;
	case FileOutcome::done:
		record = read_month_record(bytes.text());
		if (!record) {
			first.record = "damaged";
			return;
		}
		break;
	case FileOutcome::refused:
		first.record = "refused";
		add_root_refusal(facts, RefusalSection::catch_up_record, month_record_file, refusal.reason,
		                 refusal.uid, {KitProgram::yrtfirst}, {});
		return;
	case FileOutcome::busy:
	case FileOutcome::failed:
		first.record = "unreadable";
		return;
	}
	LocalDate today = local_today();
	if (record) {
		first.record = "valid";
		MonthRecordLine line = month_record_line(*record);
		first.record_line = line.text().substr(0, line.text().find_first_of("\r\n"));
		first.month = month_text(*record).text();
	}
	CatchUp step = catch_up_step(record, today);
	first.next_catch_up = catch_up_name(step);
	if (step == CatchUp::run_job)
		first.month = month_text({today.year, today.month, JobState::started}).text();
}

} // namespace

void check_first_of_month(ReportFacts& facts)
{
	find_script(facts);
	find_catch_up(facts);
}

} // namespace yrt
