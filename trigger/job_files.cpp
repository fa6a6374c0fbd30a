// SPDX-License-Identifier: MIT
#include "job_files.h"

#include <span>
#include <string>
#include <utility>

namespace yrt {

namespace {

// The first-of-month line of a DOS board is "call yrt_1st\n". cmd.exe ends a
// command at a line feed, so the line goes to the interpreter without it:
// cmd.exe runs the same command, and so does an interpreter that would take
// the line feed for part of the batch file's name (Wine's cmd.exe looks for
// "yrt_1st\n" otherwise).
constexpr std::string_view batch_file_call = "call yrt_1st";

// The refusal of the file `name`, whose open `refused` the root rule refused.
FileOutcome refuse(Refusal& refusal, std::string_view name, const FileHandle& refused)
{
	refusal.file = {};
	refusal.file.append(name);
	refusal.reason = refused.root_reason();
	refusal.uid = refused.owner();
	std::array<char, decltype(refusal.owner)::capacity> owner;
	refusal.owner = {};
	refusal.owner.append(std::string_view(owner.data(), account_name(refused.owner(), owner)));
	return FileOutcome::refused;
}

bool refused_as_root(const FileHandle& file)
{
	return file.refusal() == OpenRefusal::root;
}

} // namespace

PathText working_directory()
{
	std::string directory = current_directory();
	PathText dir;
	dir.append(directory.empty() ? std::string_view(".") : std::string_view(directory));
	return dir;
}

std::optional<std::string_view> first_of_month_script()
{
	for (std::string_view name : script_names)
		if (path_kind(name.data()) == PathKind::regular_file)
			return name;
	return std::nullopt;
}

FileOutcome find_first_of_month_script(Script& script, Refusal& refusal)
{
	if (interpreter_finds_script) {
		script.command.append(batch_file_call);
		return FileOutcome::done;
	}
	if (!running_as_root()) {
		std::optional<std::string_view> name = first_of_month_script();
		if (!name)
			return FileOutcome::absent;
		script.command.append("./");
		script.command.append(*name);
		return FileOutcome::done;
	}
	// The first open checks the directory too: one that the root rule
	// refuses is told for the first name.
	for (std::string_view name : script_names) {
		FileHandle file = open_shared_read(name.data());
		if (refused_as_root(file))
			return refuse(refusal, name, file);
		if (file.is_open()) {
			script.checked = std::move(file);
			return FileOutcome::done;
		}
	}
	return FileOutcome::absent;
}

ScriptRun run_first_of_month_script(const Script& script, const MonthRecord& closed)
{
	FixedText<7> month = month_text(closed);
	return run_interpreter(script.command.c_str(), script.checked, {month_closed_variable, month.text()});
}

FileOutcome lock_month_record(FileHandle& lock, Refusal& refusal)
{
	switch (lock_folder_of(month_record_lock_file, lock)) {
	case LockTry::taken:
		return FileOutcome::done;
	case LockTry::busy:
		return FileOutcome::busy;
	case LockTry::refused:
		return refuse(refusal, month_record_file, lock);
	case LockTry::failed:
		break;
	}
	return FileOutcome::failed;
}

FileOutcome read_month_record_file(RecordBytes& bytes, Refusal& refusal)
{
	bytes = {};
	FileHandle file = open_shared_read(month_record_file);
	if (!file.is_open()) {
		if (refused_as_root(file))
			return refuse(refusal, month_record_file, file);
		return path_kind(month_record_file) == PathKind::missing ? FileOutcome::absent : FileOutcome::failed;
	}
	ReadResult read = read_at(file, 0, std::span(bytes.bytes).first(RecordBytes::capacity));
	if (read.failed)
		return FileOutcome::failed;
	bytes.length = read.size;
	return FileOutcome::done;
}

FileOutcome write_month_record(std::string_view line, Refusal& refusal)
{
	// Opened without being cut: as root, a file of another account is
	// refused whole, and its bytes stay as they are.
	FileHandle file = open_for_replace(month_record_new_file);
	if (!file.is_open())
		return refused_as_root(file) ? refuse(refusal, month_record_new_file, file) : FileOutcome::failed;
	FileIdentity identity;
	bool known = file_identity(file, identity);
	auto bytes = std::span(reinterpret_cast<const unsigned char*>(line.data()), line.size());
	bool written = replace_contents(file, bytes);
	written = close_file(file) && written;
	if (written && replace_file(month_record_new_file, month_record_file))
		return FileOutcome::done;
	if (known)
		remove_file(month_record_new_file, identity);
	return FileOutcome::failed;
}

} // namespace yrt
