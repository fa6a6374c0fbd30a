// SPDX-License-Identifier: MIT
#include "bulletin_files_check.h"

#include "close_journal.h"

#include "files.h"
#include "user_file.h"
#include "messages.h"
#include "outcomes.h"
#include "screen.h"

#include <optional>
#include <string>

namespace yrt {

namespace {

// Whether bulletin program `i` could open its bulletin, and why not.
void find_bulletin_place(ReportFacts& facts, std::size_t i, const BulletinPath& path)
{
	WriteAccess access = can_write(path.c_str());
	std::string directory(access == WriteAccess::no_directory ? directory_of(path.text()) : "");
	// A FIFO, a device or a socket may be writable, but the programs open
	// regular files only.
	bool special = !path.empty() && path_kind(path.c_str()) == PathKind::other;
	// The system ends a name at its first NUL byte, and so the file that
	// is written is named by the text before it.
	std::string_view formed = path.text();
	std::string_view written = formed.substr(0, formed.find('\0'));
	facts.bulletins[i] = {true,
	                      std::string(written),
	                      written.size() == formed.size() ? std::string() : std::string(formed),
	                      writable(access) && !special,
	                      access,
	                      directory,
	                      false,
	                      special};
	if (!facts.bulletins[i].writable)
		stop_bulletin(facts, bulletin_programs[i].program, path);
}

// Two bulletin paths name one file when they are the same text or, for
// files that exist, when the system finds one file under both.
bool same_bulletin(const BulletinPath& a, const BulletinPath& b)
{
	std::string_view written_a(a.c_str());
	std::string_view written_b(b.c_str());
	return !written_a.empty() && !written_b.empty() &&
	       (written_a == written_b || same_file(a.c_str(), b.c_str()));
}

} // namespace

void stop_bulletin(ReportFacts& facts, KitProgram program, const BulletinPath& path)
{
	stop(facts, program, message_text(bulletin_open_failure, path.text()));
}

void check_bulletin_files(ReportFacts& facts, Board& board)
{
	if (!board.settings_read)
		return;
	board.bulletins = {all_time_bulletin_path(board.of(SettingsUse::all_time).bulletin_path.view()),
	                   monthly_bulletin_path(board.of(SettingsUse::monthly).bulletin_path.view())};
	// A limit below a screen's size stops both programs before they open
	// their bulletin, and is told as a write failure. The limit is this
	// run's: a schedule started from this shell inherits it.
	if (std::uint64_t limit = file_size_limit(); limit < screen_size) {
		facts.file_size_limit.limit = limit;
		facts.file_size_limit.bulletins = true;
		for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
			stop(facts, bulletin_programs[i].program,
			     message_text(bulletin_write_failure, board.bulletins[i].text()));
	}
	for (std::size_t i = 0; i < bulletin_programs.size(); ++i)
		find_bulletin_place(facts, i, board.bulletins[i]);
	facts.bulletins_same_file = same_bulletin(board.bulletins[0], board.bulletins[1]);
}

void check_close_size_limit(ReportFacts& facts)
{
	// The close makes its journal whole, both slots, before its first
	// store, and stores into the records up to the user file's end: a
	// write past the limit fails, even inside a file that is there.
	constexpr std::uint64_t journal_size = 2 * journal_slot_size;
	std::uint64_t limit = file_size_limit();
	const UserFileFacts& user_file = facts.user_file;
	std::uint64_t user_file_size = user_file.size > 0 ? static_cast<std::uint64_t>(user_file.size) : 0;
	if ((limit >= journal_size && limit >= user_file_size) || !facts.month_close.known ||
	    facts.month_close.journal == JournalVerdict::running || user_file.records == 0)
		return;
	facts.file_size_limit.limit = limit;
	facts.file_size_limit.close = true;
	facts.file_size_limit.journal_size = journal_size;
	stop_each(facts, close_programs, message_text(user_file_write_failure, user_file.path));
}

void check_root_rule(ReportFacts& facts, const Board& board)
{
	if (!board.settings_read || !facts.root.running_as_root)
		return;
	facts.root.checked = true;
	std::string_view user_file = board.of(SettingsUse::maintenance).user_file_path.text();
	// The journal is named after the user file's identity; while there is
	// none, only its folder matters to the root rule.
	const char* user_file_path = board.of(SettingsUse::maintenance).user_file_path.c_str();
	FileIdentity identity;
	// Something at the journal's name is a journal left behind, which the
	// close looks at before it writes one: the month close's section tells
	// what the programs make of it.
	bool left = false;
	{
		FileHandle look = open_shared_read(user_file_path);
		file_identity(look, identity);
		std::string found;
		left = look.is_open() && journal_left(look, user_file_path, found);
	}
	std::string journal = journal_path(journal_folder(user_file_path), identity);
	// Each file, the programs that open it, and the message each then stops
	// with: a journal that can't be written fails the close's first write.
	struct Opened {
		std::string_view path;
		std::initializer_list<KitProgram> programs;
		std::string message;
	};
	const Opened opened[] = {
	    {board.bulletins[0].text(), {KitProgram::yrtall},
	     message_text(bulletin_open_failure, board.bulletins[0].text())},
	    {board.bulletins[1].text(), {KitProgram::yrtmonth},
	     message_text(bulletin_open_failure, board.bulletins[1].text())},
	    {user_file, user_file_programs, message_text(user_file_open_failure, user_file)},
	    {journal, close_programs, message_text(user_file_write_failure, user_file)},
	};

	for (const Opened& o : opened) {
		if (left && o.path == journal)
			continue;
		std::uint32_t owner = 0;
		if (std::optional<RootRefusal> refusal = root_refusal(std::string(o.path).c_str(), owner))
			add_root_refusal(facts, RefusalSection::run_as_root, o.path, *refusal, owner, o.programs,
			                 o.message);
	}
}

} // namespace yrt
