// SPDX-License-Identifier: MIT
#pragma once
// Every failure message of the kit, in one place. The texts are fixed: the
// sysops' batch files and scripts may look for them, so they keep their
// blanks and their missing line ends exactly. yrtcheck quotes them too.

#include "arguments.h"
#include "failure.h"
#include "root_rule.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace yrt {

// All four programs that read the settings file.
inline constexpr std::string_view settings_open_failure = " Can't open file yrt_post.cfg\n";

// All four programs that open the user file, with its path.
inline constexpr MessageFormat user_file_open_failure{"Can't open ", " "};
// yrtroll and yrtback, when a write into the user file fails.
inline constexpr MessageFormat user_file_write_failure{"Can't write ", " "};
// yrtroll and yrtback, when a read of the user file fails.
inline constexpr MessageFormat user_file_read_failure{"Can't read ", " "};
// yrtroll and yrtback, when another run holds the user file.
inline constexpr MessageFormat user_file_lock_failure{"Can't lock ", " "};

// The reasons yrtroll and yrtback give on standard error about the journal
// of a month close, each after the path of the file they judged. Each says
// what to do without losing a post: where only a backup mends it, the
// journal goes first, so that no close applies it to the backup.
inline constexpr std::string_view journal_other_file =
    " was left by a month close of another user file (a restored backup, or another settings "
    "line 1); remove it once that close is known to be finished or given up";
inline constexpr std::string_view journal_not_this_file =
    " was left by an interrupted month close of this user file, but its stored totals are not "
    "as that close left them: the close was finished another way (through another name), or the "
    "file was put back from a backup; the journal can't be applied: remove it, then run the close "
    "again only if the month is not closed yet";
inline constexpr std::string_view journal_damaged =
    " is damaged: no whole version of it can be read, so the close that left it can't be "
    "finished; remove it first, then put back the user file's backup from before that close (the "
    "posts counted since the copy are lost) and run the close again";
inline constexpr std::string_view journal_not_a_journal =
    " is not a journal of the kit: it holds no journal's mark, so no month close wrote it; look "
    "at what it is, move it away, and run the close again";
inline constexpr std::string_view journal_not_a_file =
    " is not a journal of the kit (a link, a folder or a special file); remove it and run the "
    "close again";
inline constexpr std::string_view journal_refused = " is refused as root: ";
inline constexpr std::string_view journal_refused_after =
    "; a close run as that account leaves its journal so: run the close as the board's account, "
    "which finishes it or says what else to do";
inline constexpr std::string_view journal_legacy =
    " was left by an interrupted month close of release 1.1, which this release can't finish: "
    "finish it with release 1.1's yrtroll or yrtback (the one that was stopped); if that can't be "
    "done, remove the journal first, then put back the user file's backup from before that close "
    "(the posts counted since the copy are lost) and run the close again";
inline constexpr std::string_view journal_release_1_2 =
    " was left by an interrupted month close of release 1.2, which this release can't finish: "
    "finish it with release 1.2's yrtroll or yrtback (the one that was stopped), which finds it "
    "only while the user file's volume keeps the device number the name shows (in hex); if that "
    "can't be done, remove the journal first, then put back the user file's backup from before "
    "that close (the posts counted since the copy are lost) and run the close again";
inline constexpr std::string_view journal_several = " and ";
inline constexpr std::string_view journal_several_after =
    " are both journals of this user file, but one close leaves one: one is a copy or was put "
    "back; remove the one that is not the stopped close's (the older one) and run the close again";
inline constexpr std::string_view journal_unreadable = " can't be read";
inline constexpr std::string_view journal_unremovable =
    ": the month close's journal can't be removed, or its removal put on the disk; run the close "
    "again, which finishes it and removes it";
inline constexpr std::string_view journal_not_created = "can't create the month close's journal ";
inline constexpr std::string_view journal_not_written = "can't write the month close's journal ";
inline constexpr std::string_view journal_new_unremovable =
    "can't remove the new journal a stopped month close left while it made it, ";
inline constexpr std::string_view journal_new_unremovable_after =
    "; remove it and run the close again";
inline constexpr std::string_view journal_folder_hint =
    " (the month close writes its journal in the user file's folder)";
// yrtroll and yrtback, on standard error, after "FILE: record R" and
// " and N more of its span": records of an interrupted close's span whose
// month counters are lower than that close can have left them.
inline constexpr std::string_view records_left_more = " more of its span";
inline constexpr std::string_view records_left_alone =
    " held fewer posts than the interrupted month close had read (given to new users since?): "
    "left as the board keeps them, not closed";
// yrtroll and yrtback, on standard error, when the user file's lock isn't
// taken, each before its path: another close holds the close's own lock; a
// process outside the kit holds an exclusive lock (a close always holds the
// close's lock too); a shared lock, a bulletin run's or another reader's, has
// been held for longer than a close waits. A lock the system can't take at
// all is told with the system's reason instead.
inline constexpr std::string_view lock_held =
    "another yrtroll or yrtback is working on the user file ";
inline constexpr std::string_view lock_held_elsewhere =
    "a process holds a lock on the user file (no yrtroll or yrtback); try again when it lets go: ";
inline constexpr std::string_view lock_held_by_bulletin =
    "a process has held a lock on the user file for a minute (a yrtall or yrtmonth holds one "
    "while it reads); try again later: ";

// yrtall and yrtmonth, on standard error, when a journal shows a month
// close that was interrupted: the file is half closed until it is run again.
inline constexpr std::string_view journal_left_for_bulletins =
    " shows a month close that was interrupted; run yrtroll or yrtback again (the one that "
    "was stopped) to finish it";

// yrtall and yrtmonth, when a read of the user file fails, or a month close
// holds it for longer than they wait.
inline constexpr MessageFormat bulletin_user_file_read_failure{" Can't read ", ""};

// yrtall and yrtmonth, on standard error after the bulletin's path, when it
// names the user file itself.
inline constexpr std::string_view bulletin_is_the_user_file =
    ": it is the user file itself, which a bulletin must never overwrite; settings line 2 must "
    "name another file";

// yrtall and yrtmonth, on standard error after the user file's path, when a
// month close has held the user file for longer than they wait, or when a
// process outside the kit has.
inline constexpr std::string_view close_holds_the_user_file =
    ": a month close (yrtroll or yrtback) has held the user file for a minute";
inline constexpr std::string_view process_holds_the_user_file =
    ": a process (no yrtroll or yrtback) has held a lock on the user file for a minute";

// yrtall and yrtmonth, on standard error, when a file-size limit (ulimit -f)
// is below a bulletin's size.
inline constexpr std::string_view file_size_limit_reason = "the file-size limit (ulimit -f) is ";
inline constexpr std::string_view file_size_limit_after =
    " bytes, less than a bulletin's 1202; the bulletin that was there, if any, is kept";

// yrtall and yrtmonth, about the bulletin file, with its path.
inline constexpr MessageFormat bulletin_open_failure{" Can't open ", ""};
inline constexpr MessageFormat bulletin_write_failure{" Can't write ", ""};

// yrtcheck -C, on standard error, when it can't make the board's directory
// its current directory.
inline constexpr MessageFormat yrtcheck_directory_failure{"yrtcheck: can't change to directory ",
                                                         "\n"};
// yrtcheck's usage error for -C or --directory without the directory.
inline constexpr UsageFault directory_missing{"option '", "' needs a directory"};

// What each board program says about its command line: the usage line, the
// first line of a usage error on standard error, and its --help.

inline constexpr ProgramTexts yrtall_texts{
    "yrtall", "usage: yrtall [--help | --version]\n",
    "Rebuilds the all-time bulletin yrt_all.asc, which ranks the users by their\n"
    "stored totals, in the directory of settings line 2. Run it in the board's\n"
    "directory, the one that holds yrt_post.cfg.\n"};

inline constexpr ProgramTexts yrtmonth_texts{
    "yrtmonth", "usage: yrtmonth [--keep-month=YYYY-MM | --last-winner | --help | --version]\n",
    "Rebuilds the monthly bulletin, which ranks the users by their month\n"
    "counters, in the file that settings line 2 names. Run it in the board's\n"
    "directory, the one that holds yrt_post.cfg.\n"
    "  --keep-month=YYYY-MM  before the close of that month: keep its screen\n"
    "                        beside the monthly bulletin, named with the month,\n"
    "                        and add its line to yrt_history.tsv, once a month\n"
    "  --last-winner         after the close: write the #1 of the last month in\n"
    "                        yrt_history.tsv into settings line 4 (\"Last #1:\")\n"};

// yrtmonth's usage errors for --keep-month and --last-winner.
inline constexpr UsageFault month_malformed{
    "option '", "' needs the month being closed, written YYYY-MM (as 2026-12)"};
inline constexpr UsageFault month_tasks_together{
    "option '", "' can't be given with another of --keep-month and --last-winner; run them one at a time"};

// yrtmonth --keep-month and --last-winner, on standard error after
// "yrtmonth: ". Nothing of these goes to standard output, which the
// first-of-month script's mail shows as the board programs' messages.
inline constexpr std::string_view history_cant_read = "can't read ";
inline constexpr std::string_view history_cant_write = "can't write ";
inline constexpr std::string_view history_not_kept =
    "; the month is not kept in the history, and the next yrtmonth --keep-month of it tries again";
inline constexpr std::string_view history_no_month =
    " holds no month yet (yrtmonth --keep-month=YYYY-MM keeps one before the close); "
    "settings line 4 is left as it is";
inline constexpr std::string_view history_last_line_damaged =
    ": its last line is not a month as yrtmonth --keep-month writes it (YYYY-MM, the total, "
    "then each place's name and count, between tabs); settings line 4 is left as it is";
inline constexpr std::string_view last_winner_cant_write = "; settings line 4 is left as it is";

// yrtmonth --last-winner, on standard error, when settings line 4 is not
// written: "yrtmonth: settings line 4 is not written: WHY; write the #1 there
// by hand: NAME". The run still ends with status 0: the close is done, and
// the screen only shows the text that line 4 holds.
inline constexpr std::string_view line4_not_written = "settings line 4 is not written: ";
inline constexpr std::string_view line4_link =
    "yrt_post.cfg is a symbolic link, and a new file would replace the link, not the file it leads to";
inline constexpr std::string_view line4_more_links =
    "yrt_post.cfg has more than one name (a hard link), and a new file would part this name from "
    "the others";
inline constexpr std::string_view line4_too_few_lines = "yrt_post.cfg has fewer than 4 lines";
inline constexpr std::string_view line4_folder_closed =
    "the board's folder takes no new file (";
inline constexpr std::string_view line4_folder_closed_after =
    "), and the settings file is written new and renamed into place";
inline constexpr std::string_view line4_by_hand = "; write the #1 there by hand: ";

inline constexpr ProgramTexts yrtroll_texts{
    "yrtroll", "usage: yrtroll [--help | --version]\n",
    "Closes the month: adds every user's month counter into the stored total\n"
    "and sets the counter to 0. Run it in the board's directory, the one that\n"
    "holds yrt_post.cfg.\n"};

inline constexpr ProgramTexts yrtback_texts{
    "yrtback", "usage: yrtback [--help | --version]\n",
    "The way back from yrtroll: moves every user's stored total into the month\n"
    "counter and empties the stored total, so that the next yrtroll puts it all\n"
    "back. Run it in the board's directory, the one that holds yrt_post.cfg.\n"};

inline constexpr ProgramTexts yrtfirst_texts{
    "yrtfirst", "usage: yrtfirst [--catch-up [--mark-done] | --help | --version]\n",
    "On the first day of a month, runs the first-of-month script of the current\n"
    "directory and ends with its exit status; on other days it does nothing.\n"
    "The script is ./yrt_1st, or ./yrt_1st.sh when there is none, run by\n"
    "/bin/sh; on Windows, yrt_1st.bat or yrt_1st.cmd, run by COMSPEC (cmd.exe).\n"
    "  --catch-up   run the script on the first run of a month, on the 1st or a\n"
    "               later day, never twice in a month; the record of the runs\n"
    "               is yrt_1st.done\n"
    "  --mark-done  with --catch-up: record the month whose job did not finish\n"
    "               (or else this month) as done, and run nothing\n"};

// yrtfirst's usage error for --mark-done without --catch-up.
inline constexpr UsageFault mark_done_alone{"option '", "' needs --catch-up"};

// yrtfirst's own messages. They go to standard error, each one line, so that
// standard output carries only what the script prints.

// The first-of-month script is not there, with the directory looked in
// (POSIX; on Windows cmd.exe tells of a missing batch file itself).
inline constexpr MessageFormat script_missing{
    "yrtfirst: no first-of-month script: neither yrt_1st nor yrt_1st.sh is in ", "\n"};
inline constexpr std::string_view interpreter_not_started =
    "yrtfirst: the command interpreter could not be started to run yrt_1st\n";

// --catch-up and its record, yrt_1st.done. A month is written "YYYY-MM".
inline constexpr MessageFormat catch_up_busy{
    "yrtfirst: another yrtfirst --catch-up is running in ", "; this one ran nothing\n"};
inline constexpr MessageFormat month_record_lock_failure{
    "yrtfirst: can't lock yrt_1st.done in ", "; nothing was run\n"};
inline constexpr MessageFormat catch_up_unfinished{
    "yrtfirst: the first-of-month job of ",
    " did not finish; finish that month by hand, then run yrtfirst --catch-up "
    "--mark-done\n"};
inline constexpr std::string_view month_record_damaged =
    "yrtfirst: yrt_1st.done must hold one line, \"YYYY-MM started\" or \"YYYY-MM "
    "done\"; nothing was run\n";
inline constexpr MessageFormat month_record_future{
    "yrtfirst: yrt_1st.done names ", ", a month after today's: is the clock right? nothing was run\n"};
inline constexpr std::string_view month_record_read_failure =
    "yrtfirst: can't read yrt_1st.done; nothing was run\n";
inline constexpr std::string_view month_record_write_failure =
    "yrtfirst: can't write yrt_1st.done; nothing was run\n";
// --mark-done, on standard error: the month it recorded as done, and what
// the next --catch-up run does. A month before today's leaves today's job to
// run next, though the sysop's steps by hand may have done it already.
inline constexpr std::string_view mark_done_recorded =
    "yrtfirst: recorded the first-of-month job of ";
inline constexpr std::string_view mark_done_next_later =
    " as done; the next job runs at the first yrtfirst --catch-up in ";
inline constexpr std::string_view mark_done_next_now =
    " as done; the next yrtfirst --catch-up runs the job of ";
inline constexpr std::string_view mark_done_next_now_end =
    "; if you did that job by hand as well, run yrtfirst --catch-up --mark-done once more first\n";
inline constexpr MessageFormat month_record_done_failure{
    "yrtfirst: the job of ", " ended with status 0, but can't write yrt_1st.done to "
    "record it done; run yrtfirst --catch-up --mark-done\n"};

// On standard error after an open's failure message, the file and why: the
// system's reason ("yrtall: NOPE.DAT: No such file or directory"), or this.
inline constexpr std::string_view not_regular_reason =
    ": not a regular file (a folder, a FIFO or a device); the kit reads and writes files only";

// On standard error, when a run as root refuses a file that another account
// owns or may change: "PROGRAM: refused PATH as root: REASON; run the kit as
// the board's account", where the reason names the owner.
inline constexpr std::string_view root_refusal_before = "refused ";
inline constexpr std::string_view root_refusal_as_root = " as root: ";
inline constexpr std::string_view root_refusal_link = "it is a symbolic link owned by ";
inline constexpr std::string_view root_refusal_owner = "it is owned by ";
inline constexpr std::string_view root_refusal_writable =
    "it is owned by root, but its group or others may write it";
inline constexpr std::string_view root_refusal_folder_owner = "its folder is owned by ";
inline constexpr std::string_view root_refusal_folder_writable =
    "its folder is owned by root, but its group or others may write in it";
inline constexpr std::string_view root_refusal_above_owner = "a folder above it is owned by ";
inline constexpr std::string_view root_refusal_above_writable =
    "a folder above it is owned by root, but its group or others may write in it";
inline constexpr std::string_view root_refusal_above_link = "a symbolic link on its path is owned by ";
inline constexpr std::string_view root_refusal_end = "; run the kit as the board's account";

// The reason of a root refusal, and whether the owner's name follows it.
struct RootReasonText {
	std::string_view text;
	bool names_owner = true;
};

constexpr RootReasonText root_reason_text(RootRefusal refusal)
{
	switch (refusal) {
	case RootRefusal::link: return {root_refusal_link};
	case RootRefusal::owner: return {root_refusal_owner};
	case RootRefusal::writable: return {root_refusal_writable, false};
	case RootRefusal::folder_owner: return {root_refusal_folder_owner};
	case RootRefusal::folder_writable: return {root_refusal_folder_writable, false};
	case RootRefusal::above_owner: return {root_refusal_above_owner};
	case RootRefusal::above_writable: return {root_refusal_above_writable, false};
	case RootRefusal::above_link: return {root_refusal_above_link};
	}
	return {};
}
// The owner: "NAME (uid N)", or "uid N" when the id has no name.
inline constexpr std::string_view owner_uid_before = " (uid ";
inline constexpr std::string_view owner_uid_after = ")";
inline constexpr std::string_view owner_uid = "uid ";
inline constexpr std::size_t owner_text_room = 96;

// The owner's text in `text`: a name of at most 64 bytes and the digits of
// the id always fit.
inline std::string_view owner_text(std::string_view name, std::uint32_t uid,
                                   std::span<char, owner_text_room> text)
{
	name = name.substr(0, 64);
	char* at = std::copy(name.begin(), name.end(), text.data());
	std::string_view before = name.empty() ? owner_uid : owner_uid_before;
	at = std::copy(before.begin(), before.end(), at);
	at = std::to_chars(at, text.data() + text.size(), uid).ptr;
	if (!name.empty())
		at = std::copy(owner_uid_after.begin(), owner_uid_after.end(), at);
	return {text.data(), static_cast<std::size_t>(at - text.data())};
}

// yrtcheck on standard error, when its report can't be written on standard
// output.
inline constexpr std::string_view report_write_failure =
    "yrtcheck: can't write the report on standard output\n";

} // namespace yrt
