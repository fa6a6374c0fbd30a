// SPDX-License-Identifier: MIT
#include "user_file_check.h"

#include "bulletin_files_check.h"
#include "bulletin_run.h"
#include "close_journal.h"
#include "files.h"
#include "locks.h"
#include "user_file.h"
#include "messages.h"
#include "outcomes.h"
#include "user_record.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace yrt {

namespace {

// One walk over the whole records, as the bulletin programs see them.
void count_user_file(SharedUserFile& user_file, UserFileFacts& facts)
{
	facts.size = file_length(user_file.file);
	UserRecord record;
	rewind_user_file(user_file);
	while (read_user_record(user_file, record)) {
		++facts.records;
		unsigned char total_state = record.bytes[stored_total_offset];
		// A roll-back keeps the digits after its 0x00; a field that holds
		// no digits was never closed, whatever its first byte.
		unsigned char first_digit = record.bytes[stored_total_text_offset];
		if (total_state == stored_total_rolled)
			++facts.rolled_over;
		else if (total_state == stored_total_emptied && first_digit >= '0' && first_digit <= '9')
			++facts.emptied;
		else
			++facts.untouched;
		std::uint16_t counter = month_counter(record);
		if (counter > 0)
			++facts.counters_above_zero;
		if (is_excluded(record)) {
			++facts.excluded;
			continue;
		}
		facts.month_messages += counter;
		const std::array<std::uint16_t, 2> value = {tested_value(stored_total_text(record)), counter};
		for (std::size_t i = 0; i < value.size(); ++i) {
			facts.at_threshold[i] += value[i] >= bulletin_programs[i].threshold;
			facts.at_raised[i] += value[i] >= bulletin_programs[i].raised;
		}
	}
	facts.read_failed = user_file.read_failed;
	std::uint64_t whole = facts.records * record_size;
	if (facts.size >= 0 && static_cast<std::uint64_t>(facts.size) > whole)
		facts.partial_record_bytes = static_cast<std::uint64_t>(facts.size) - whole;
}

// A close running now, or a journal left by a month close that was
// stopped: the next run of either close program finishes it, unless it
// can't be this file's, and until then the bulletin programs refuse the
// half-closed file. One that can't be used stops both maintenance programs
// with the user file's open message. The journal is judged as the programs
// judge it.
void find_journal(ReportFacts& facts, const SharedUserFile& user_file, const Settings& settings)
{
	MonthCloseFacts& close = facts.month_close;
	const char* path = settings.user_file_path.c_str();
	auto finding = std::make_unique<JournalFinding>();
	close.journal = judge_journal(user_file.file, path, JournalLook::from_outside, *finding);
	close.journal_path = finding->path;
	if (close.journal == JournalVerdict::running) {
		stop_each(facts, close_programs, message_text(user_file_lock_failure, settings.user_file_path.text()));
		return;
	}
	close.other_journals = finding->other_files;
	close.reason = journal_reason(*finding);
	switch (close.journal) {
	case JournalVerdict::none:
	case JournalVerdict::running:
		return;
	case JournalVerdict::interrupted:
	case JournalVerdict::other_file:
	case JournalVerdict::not_this_file:
		close.step = finding->span->step == CloseStep::roll_back ? "roll-back" : "roll-over";
		close.first_record = finding->span->offset / record_size + 1;
		close.started = finding->span->started;
		break;
	case JournalVerdict::damaged:
	case JournalVerdict::not_a_journal:
	case JournalVerdict::not_a_file:
	case JournalVerdict::refused:
	case JournalVerdict::unreadable:
	case JournalVerdict::release_1_1:
	case JournalVerdict::release_1_2:
	case JournalVerdict::several:
		break;
	}
	stop_each(facts, {KitProgram::yrtall, KitProgram::yrtmonth},
	          message_text(bulletin_user_file_read_failure, settings.user_file_path.text()));
	if (close.journal != JournalVerdict::interrupted)
		stop_each(facts, close_programs, message_text(user_file_open_failure, settings.user_file_path.text()));
}

// A file that line 1 meant but doesn't name: its name with the blanks at
// its end left off, or in capitals, or in small letters (a board copied
// over from DOS, whose names have no case). Only those spellings are
// looked for, in the folder line 1 names.
std::string near_name(std::string_view path)
{
	std::size_t folder_end = path.find_last_of('/') + 1;   // 0 without a folder
	std::string_view folder = path.substr(0, folder_end);
	std::string_view name = path.substr(folder_end);
	std::string trimmed(name.substr(0, name.find_last_not_of(" \t") + 1));
	std::string upper = trimmed;
	std::string lower = trimmed;
	for (std::size_t i = 0; i < trimmed.size(); ++i) {
		char c = trimmed[i];
		upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
		lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
	}
	for (const std::string& spelling : {trimmed, upper, lower}) {
		std::string candidate = std::string(folder) + spelling;
		if (!spelling.empty() && candidate != path &&
		    path_kind(candidate.c_str()) == PathKind::regular_file)
			return candidate;
	}
	return {};
}

// The close creates its journal new in the user file's resolved folder
// before it stores a byte: a folder that takes no new file from this user
// (a board folder of root's, with the user file the board account's) stops
// it at its first write.
void find_journal_folder(ReportFacts& facts, const SharedUserFile& user_file, const Settings& settings)
{
	MonthCloseFacts& close = facts.month_close;
	const char* path = settings.user_file_path.c_str();
	close.journal_folder = journal_folder(path);
	FileIdentity identity;
	if (!facts.user_file.writable || close.journal != JournalVerdict::none ||
	    !file_identity(user_file.file, identity))
		return;
	std::string created = journal_new_path(journal_path(close.journal_folder, identity));
	close.folder_writable = writable(can_write(created.c_str()));
	if (!close.folder_writable)
		stop_each(facts, close_programs, message_text(user_file_write_failure, settings.user_file_path.text()));
}

} // namespace

void check_user_file(ReportFacts& facts, Board& board)
{
	if (!board.settings_read)
		return;
	const Settings& settings = board.of(SettingsUse::maintenance);
	const char* path = settings.user_file_path.c_str();
	std::string open_failure = message_text(user_file_open_failure, settings.user_file_path.text());
	UserFileFacts& user_facts = facts.user_file;
	user_facts.known = true;
	user_facts.path = settings.user_file_path.text();
	auto user_file = std::make_unique<SharedUserFile>();
	if (!open_user_file_shared(path, *user_file)) {
		user_facts.why_not = user_file->file.refusal() == OpenRefusal::root ? Unreadable::refused_as_root
		                                                                    : why_unreadable(path);
		if (user_facts.why_not == Unreadable::missing)
			user_facts.near_name = near_name(settings.user_file_path.text());
		stop_each(facts, user_file_programs, open_failure);
		return;
	}
	user_facts.readable = true;
	user_facts.writable = writable(can_write(path));
	if (!user_facts.writable)
		stop_each(facts, close_programs, open_failure);
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
		if (bulletin_is_user_file(board.bulletins[i], settings)) {
			facts.bulletins[i].is_user_file = true;
			stop_bulletin(facts, bulletin_programs[i].program, board.bulletins[i]);
		}
	count_user_file(*user_file, user_facts);
	// The bulletin programs meet the read error in their scan; yrtroll and
	// yrtback in their walk, after the month close's state (see there).
	if (user_facts.read_failed)
		stop_each(facts, {KitProgram::yrtall, KitProgram::yrtmonth},
		          message_text(bulletin_user_file_read_failure, settings.user_file_path.text()));
	board.user_file = std::move(user_file);
}

void check_month_close(ReportFacts& facts, const Board& board)
{
	if (!board.user_file)
		return;
	const Settings& settings = board.of(SettingsUse::maintenance);
	facts.month_close.known = true;
	find_journal(facts, *board.user_file, settings);
	// A close takes the lock and looks at the journal before its walk reads
	// the records, so a read error is the message of a close that gets there.
	if (facts.user_file.read_failed)
		stop_each(facts, close_programs, message_text(user_file_read_failure, settings.user_file_path.text()));
	find_journal_folder(facts, *board.user_file, settings);
}

} // namespace yrt
