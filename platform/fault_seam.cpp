// SPDX-License-Identifier: MIT
#include "fault_seam.h"

#include "clock.h"
#include "files.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace yrt {

#if defined(YRT_FAULT_SEAM)

namespace {

enum class FaultAction { fail, end, wait };

// Which call the seam stops, as the environment variable gave it.
struct FaultPlan {
	bool armed = false;
	FaultCall call = FaultCall::write;
	std::uint64_t at = 0;          // the N-th call of that kind, from 1
	FaultAction action = FaultAction::fail;
	std::string path;              // only calls on this file count; empty: all
};

FaultPlan parse_fault_plan(const char* text)
{
	FaultPlan plan;
	if (!text)
		return plan;
	std::string_view rest(text);
	auto next = [&rest] {
		std::size_t comma = rest.find(',');
		std::string_view part = rest.substr(0, comma);
		rest = comma == rest.npos ? std::string_view() : rest.substr(comma + 1);
		return part;
	};
	std::string_view call = next();
	std::string_view count = next();
	std::string_view action = next();
	plan.path = std::string(rest);
	if (call == "write")
		plan.call = FaultCall::write;
	else if (call == "read")
		plan.call = FaultCall::read;
	else if (call == "sync")
		plan.call = FaultCall::sync;
	else
		return plan;
	for (char c : count) {
		if (c < '0' || c > '9')
			return plan;
		plan.at = plan.at * 10 + static_cast<std::uint64_t>(c - '0');
	}
	if (action == "end")
		plan.action = FaultAction::end;
	else if (action == "wait")
		plan.action = FaultAction::wait;
	else if (action != "fail")
		return plan;
	plan.armed = plan.at > 0;
	return plan;
}

// The plan is read once, before main, and never changes; the count of the
// calls seen so far is the one thing that must change as the program runs.
// It is kept here rather than passed along because the calls it counts come
// from every layer of the kit, and a test build must not change their
// signatures. A build without the seam has neither.
struct FaultSeam {
	const FaultPlan plan;
	std::uint64_t calls = 0;
};

FaultSeam fault_seam{parse_fault_plan(std::getenv(fault_variable))};

// Read once, before main, as the plan is.
const bool write_path_asked = std::getenv(write_path_variable) != nullptr;

} // namespace

bool write_path_forced()
{
	return write_path_asked;
}

bool fault_here(FaultCall call, const FileHandle& file)
{
	const FaultPlan& plan = fault_seam.plan;
	if (!plan.armed || plan.call != call)
		return false;
	if (!plan.path.empty()) {
		FileIdentity wanted;
		FileIdentity actual;
		if (!path_identity(plan.path.c_str(), wanted) || !file_identity(file, actual) ||
		    !(wanted == actual))
			return false;
	}
	if (++fault_seam.calls != plan.at)
		return false;
	switch (plan.action) {
	case FaultAction::fail:
		return true;
	case FaultAction::end:
		std::_Exit(fault_end_status);
	case FaultAction::wait:
		pause_for(fault_wait_seconds * 1000);
		return false;
	}
	return false;
}

#else

bool fault_here(FaultCall, const FileHandle&)
{
	return false;
}

bool write_path_forced()
{
	return false;
}

#endif

} // namespace yrt
