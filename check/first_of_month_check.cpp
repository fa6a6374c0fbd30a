// SPDX-License-Identifier: MIT
#include "first_of_month_check.h"

#include "clock.h"
#include "files.h"
#include "first_of_month.h"
#include "job_files.h"
#include "outcomes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace yrt {

// The folder that holds the example scripts of the running kit, found from
// yrtcheck's own place: an install puts them in PREFIX/share/doc/yrt/examples
// beside PREFIX/bin, and a build tree, whose CMakeCache.txt names its source
// tree, has them in the source tree's examples/. Where neither holds them,
// the install's place.
std::string examples_folder()
{
	std::string program = resolved_path(program_path().c_str());
	std::size_t slash = program.find_last_of('/');
	std::string bin = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
	std::string prefix = resolved_path((bin + "/..").c_str());
	std::string installed = prefix + "/share/doc/yrt/examples";
	auto holds_example = [](const std::string& folder) {
		return path_kind((folder + "/yrt_1st").c_str()) == PathKind::regular_file;
	};
	if (holds_example(installed))
		return installed;
	std::string cache = prefix + "/CMakeCache.txt";
	FileHandle file = open_shared_read(cache.c_str());
	auto bytes = std::make_unique<std::array<unsigned char, 1 << 18>>();
	ReadResult got = read_at(file, 0, *bytes);
	std::string_view text(reinterpret_cast<const char*>(bytes->data()), got.size);
	constexpr std::string_view source_key = "\nyrt_SOURCE_DIR:STATIC=";
	if (std::size_t at = text.find(source_key); file.is_open() && at != std::string_view::npos) {
		std::string_view source = text.substr(at + source_key.size());
		std::string examples = std::string(source.substr(0, source.find_first_of("\r\n"))) + "/examples";
		if (holds_example(examples))
			return examples;
	}
	return installed;
}

namespace {

// Whether the script's lines end in CR LF, as an editor of DOS or Windows
// writes them: /bin/sh then takes each CR for part of a command. Only the
// first bytes are looked at; a script is short.
bool has_crlf_line_ends(const char* script)
{
	if (dos_paths)
		return false;
	FileHandle file = open_shared_read(script);
	std::array<unsigned char, 4096> bytes{};
	ReadResult got = read_at(file, 0, bytes);
	std::string_view text(reinterpret_cast<const char*>(bytes.data()), got.size);
	return file.is_open() && text.find("\r\n") != std::string_view::npos;
}

// What the script's "#!" line names, where that is another program than
// /bin/sh: yrtfirst hands the script to /bin/sh whatever the line says, and
// /bin/sh takes the line for a comment. Empty for no such line.
std::string other_interpreter(const char* script)
{
	if (dos_paths)
		return {};
	FileHandle file = open_shared_read(script);
	std::array<unsigned char, 256> bytes{};
	ReadResult got = read_at(file, 0, bytes);
	std::string_view text(reinterpret_cast<const char*>(bytes.data()), got.size);
	if (!file.is_open() || !text.starts_with("#!"))
		return {};
	text = text.substr(2, text.find_first_of("\r\n") - 2);
	std::size_t from = text.find_first_not_of(" \t");
	std::size_t to = text.find_last_not_of(" \t");
	if (from == std::string_view::npos)
		return {};
	std::string interpreter(text.substr(from, to - from + 1));
	// The program the line names, with its options or not: /bin/sh is the
	// one yrtfirst runs, directly or through env.
	std::string_view program = std::string_view(interpreter).substr(0, interpreter.find_first_of(" \t"));
	std::string_view rest = std::string_view(interpreter).substr(program.size());
	if (program == "/usr/bin/env" && rest.find_first_not_of(" \t") != std::string_view::npos) {
		rest.remove_prefix(rest.find_first_not_of(" \t"));
		program = rest.substr(0, rest.find_first_of(" \t"));
	}
	if (program == "/bin/sh" || program == "/usr/bin/sh" || program == "sh")
		return {};
	return interpreter;
}

// The script yrtfirst runs on the 1st of a month, and whether it can.
void find_script(ReportFacts& facts)
{
	FirstOfMonthFacts& first = facts.first_of_month;
	first.known = true;
	first.looked_for.assign(script_names.begin(), script_names.end());
	first.script = first_of_month_script().value_or(std::string_view());
	if (first.script.empty()) {
		if (!dos_paths)
			first.examples_folder = examples_folder();
		return;
	}
	std::string script(first.script);
	first.readable = can_read(script.c_str());
	if (!first.readable)
		return;
	std::uint32_t owner = 0;
	if (std::optional<RootRefusal> refusal = root_refusal(script.c_str(), owner))
		add_root_refusal(facts, RefusalSection::first_of_month_script, script, *refusal, owner,
		                 {KitProgram::yrtfirst}, {});
	else {
		first.script_crlf = has_crlf_line_ends(script.c_str());
		first.other_interpreter = other_interpreter(script.c_str());
	}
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
// board that schedules --catch-up, which a record there shows.
void find_catch_up(ReportFacts& facts)
{
	FirstOfMonthFacts& first = facts.first_of_month;
	RecordBytes bytes;
	Refusal refusal;
	std::optional<MonthRecord> record;
	FileOutcome read = read_month_record_file(bytes, refusal);
	first.catch_up_used = read != FileOutcome::absent;
	first.record_folder_writable = writable(can_write(month_record_new_file));
	if (!first.record_folder_writable) {
		std::array<char, 64> name{};
		first.account.assign(name.data(), account_name(effective_user(), name));
	}
	// As root the run first locks the current directory, which it refuses
	// when another account may change it, as it refuses such a record.
	std::uint32_t owner = 0;
	std::optional<RootRefusal> folder;
	if (read != FileOutcome::refused)
		folder = root_refusal(month_record_file, owner);
	if (folder) {
		first.record = "refused";
		add_root_refusal(facts, RefusalSection::catch_up_record, month_record_file, *folder, owner,
		                 {KitProgram::yrtfirst}, {});
		return;
	}
	switch (read) {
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

bool script_refused(const RootFacts& root)
{
	return std::any_of(root.refusals.begin(), root.refusals.end(), [](const RootRefusalFacts& r) {
		return r.section == RefusalSection::first_of_month_script;
	});
}

// What yrtfirst's next run does, in the order it meets each step. The
// report can't see the crontab or the timers: it takes the run to be
// yrtfirst --catch-up, as every schedule the kit ships has it, so the
// record is read first, then the script is found, then the record is
// written; a run that waits for the 1st meets the same steps then. The
// script's own exit status is the script's: a run of it is a run as
// configured.
void predict_yrtfirst(ReportFacts& facts)
{
	const FirstOfMonthFacts& first = facts.first_of_month;
	if (first.record != "valid" && first.record != "absent") {
		stop_yrtfirst(facts, first.record == "refused"   ? "record-refused"
		                     : first.record == "damaged" ? "record-damaged"
		                                                 : "record-unreadable");
		return;
	}
	if (first.next_catch_up == "future" || first.next_catch_up == "unfinished")
		stop_yrtfirst(facts, first.next_catch_up);
	if (first.next_catch_up != "run-job" && first.next_catch_up != "wait-for-the-first")
		return;
	if (first.script.empty())
		stop_yrtfirst(facts, "no-script");
	else if (script_refused(facts.root))
		stop_yrtfirst(facts, "script-refused");
	else if (!first.record_folder_writable)
		stop_yrtfirst(facts, "record-unwritable");
	else if (!first.readable)
		stop_yrtfirst(facts, "script-unreadable");
}

} // namespace

void check_first_of_month(ReportFacts& facts)
{
	find_script(facts);
	find_catch_up(facts);
	predict_yrtfirst(facts);
}

} // namespace yrt
