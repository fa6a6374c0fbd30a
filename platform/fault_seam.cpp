// SPDX-License-Identifier: MIT
#include "fault_seam.h"

#include "clock.h"
#include "files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace yrt {

#if defined(YRT_FAULT_SEAM)

namespace {

enum class PlanAction { fail, end, wait, bus };

// Which call a plan stops, as the environment variable gave it.
struct FaultPlan {
	bool armed = false;
	FaultCall call = FaultCall::write;
	std::uint64_t at = 0;          // the N-th call of that kind, from 1
	PlanAction action = PlanAction::fail;
	std::string path;              // only calls on this file count; empty: all
};

FaultPlan parse_fault_plan(std::string_view rest)
{
	FaultPlan plan;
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
	else if (call == "lock")
		plan.call = FaultCall::lock;
	else
		return plan;
	for (char c : count) {
		if (c < '0' || c > '9')
			return plan;
		plan.at = plan.at * 10 + static_cast<std::uint64_t>(c - '0');
	}
	if (action == "end")
		plan.action = PlanAction::end;
	else if (action == "wait")
		plan.action = PlanAction::wait;
	else if (action == "bus")
		plan.action = PlanAction::bus;
	else if (action != "fail")
		return plan;
	plan.armed = plan.at > 0;
	return plan;
}

constexpr std::size_t fault_plans_max = 4;

// The plans are read once, before main, and never change; the counts of the
// calls seen so far are the one thing that must change as the program runs.
// They are kept here rather than passed along because the calls they count
// come from every layer of the kit, and a test build must not change their
// signatures. A build without the seam has neither.
struct FaultSeam {
	std::array<FaultPlan, fault_plans_max> plans;
	std::array<std::uint64_t, fault_plans_max> calls{};
	std::string sync_copies;       // a folder for a copy of each file at each sync
};

FaultSeam make_fault_seam()
{
	FaultSeam seam;
	if (const char* text = std::getenv(fault_variable)) {
		std::string_view rest(text);
		for (FaultPlan& plan : seam.plans) {
			std::size_t end = rest.find(';');
			plan = parse_fault_plan(rest.substr(0, end));
			if (end == rest.npos)
				break;
			rest = rest.substr(end + 1);
		}
	}
	if (const char* folder = std::getenv(sync_copy_variable))
		seam.sync_copies = folder;
	return seam;
}

FaultSeam fault_seam = make_fault_seam();

// Read once, before main, as the plans are.
const bool write_path_asked = std::getenv(write_path_variable) != nullptr;
const char* const boot_identity_asked = std::getenv(boot_variable);
const std::uint64_t volume_shift_asked = [] {
	const char* text = std::getenv(volume_variable);
	return text ? std::strtoull(text, nullptr, 10) : 0;
}();

// The plan that stops this call, if any.
const FaultPlan* plan_here(FaultCall call, const FileHandle& file)
{
	for (std::size_t i = 0; i < fault_seam.plans.size(); ++i) {
		const FaultPlan& plan = fault_seam.plans[i];
		if (!plan.armed || plan.call != call)
			continue;
		if (!plan.path.empty()) {
			FileIdentity wanted;
			FileIdentity actual;
			if (!path_identity(plan.path.c_str(), wanted) || !file_identity(file, actual) ||
			    !(wanted == actual))
				continue;
		}
		if (++fault_seam.calls[i] == plan.at)
			return &plan;
	}
	return nullptr;
}

} // namespace

bool write_path_forced()
{
	return write_path_asked;
}

const char* boot_identity_forced()
{
	return boot_identity_asked;
}

std::uint64_t volume_shift_forced()
{
	return volume_shift_asked;
}

FaultAction fault_action_here(FaultCall call, const FileHandle& file)
{
	const FaultPlan* plan = plan_here(call, file);
	if (!plan)
		return FaultAction::none;
	switch (plan->action) {
	case PlanAction::fail:
		errno = EIO;   // as the system gives an I/O error
		return FaultAction::fail;
	case PlanAction::bus:
		errno = EIO;
		return FaultAction::bus;
	case PlanAction::end:
		std::_Exit(fault_end_status);
	case PlanAction::wait:
		pause_for(fault_wait_seconds * 1000);
		break;
	}
	return FaultAction::none;
}

void copy_at_sync(const FileHandle& file)
{
#if defined(_WIN32)
	static_cast<void>(file);
#else
	if (fault_seam.sync_copies.empty())
		return;
	FileIdentity identity;
	if (!file_identity(file, identity))
		return;
	std::string name = fault_seam.sync_copies + "/" + std::to_string(identity.volume) + "-" +
	                   std::to_string(identity.index);
	std::string bytes;
	std::array<char, 65536> buffer;
	for (std::uint64_t at = 0;;) {
		ssize_t n = ::pread(file.descriptor(), buffer.data(), buffer.size(), static_cast<off_t>(at));
		if (n <= 0)
			break;
		bytes.append(buffer.data(), static_cast<std::size_t>(n));
		at += static_cast<std::uint64_t>(n);
	}
	int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	for (std::size_t done = 0; done < bytes.size();) {
		ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
		if (n <= 0)
			break;
		done += static_cast<std::size_t>(n);
	}
	::close(fd);
#endif
}

#else

FaultAction fault_action_here(FaultCall, const FileHandle&)
{
	return FaultAction::none;
}

bool write_path_forced()
{
	return false;
}

const char* boot_identity_forced()
{
	return nullptr;
}

std::uint64_t volume_shift_forced()
{
	return 0;
}

void copy_at_sync(const FileHandle&) {}

#endif

bool fault_here(FaultCall call, const FileHandle& file)
{
	return fault_action_here(call, file) != FaultAction::none;
}

} // namespace yrt
