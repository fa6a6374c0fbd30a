// SPDX-License-Identifier: MIT
#include "outcomes.h"

#include <algorithm>
#include <array>

namespace yrt {

// Sections of the report record here, in facts.outcomes, which programs stop, one slot for each
// KitProgram value. The first call for a program wins, so causes have to be recorded in the order
// the program would meet them. check_exit_status only reads these slots, so its answer counts once
// the sections have run.
void stop(ReportFacts& facts, KitProgram program, const std::string& message)
{
	ProgramOutcome& o = facts.outcomes[static_cast<std::size_t>(program)];
	if (o.stops)
		return;
	o.stops = true;
	o.message = message;
}

void stop_each(ReportFacts& facts, std::initializer_list<KitProgram> programs,
               const std::string& message)
{
	for (KitProgram program : programs)
		stop(facts, program, message);
}

void add_root_refusal(ReportFacts& facts, RefusalSection section, std::string_view path,
                      RootRefusal refusal, std::uint32_t owner,
                      std::initializer_list<KitProgram> programs, const std::string& message)
{
	std::array<char, root_reason_room> text;
	RootRefusalFacts refused{section, std::string(path), {},
	                         std::string(root_refusal_reason(refusal, owner, text)), owner, refusal};
	for (KitProgram program : programs)
		refused.programs.push_back(name_of(program));
	// yrtfirst says why on standard error alone: it prints no message of
	// its own.
	if (!message.empty())
		stop_each(facts, programs, message);
	// Added even where the programs had already stopped for an earlier cause, so the refusal is
	// still listed.
	facts.root.refusals.push_back(std::move(refused));
}

void stop_yrtfirst(ReportFacts& facts, std::string_view reason)
{
	// Tested here as well as in stop(), which guards only the outcome: after "no-script", a later
	// "record-damaged" would otherwise replace the reason.
	if (facts.outcomes[static_cast<std::size_t>(KitProgram::yrtfirst)].stops)
		return;
	// Only a view is kept, so the text of `reason` must outlive `facts`.
	facts.first_of_month.stops_because = reason;
	stop(facts, KitProgram::yrtfirst, {});
}

int check_exit_status(const ReportFacts& facts)
{
	bool stops = std::any_of(user_file_programs.begin(), user_file_programs.end(), [&facts](KitProgram p) {
		return facts.outcomes[static_cast<std::size_t>(p)].stops;
	});
	return stops ? exit_failure : exit_success;
}

} // namespace yrt
