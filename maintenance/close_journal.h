// SPDX-License-Identifier: MIT
#pragma once
// The journal of a month close: a small file beside the user file that makes
// an interrupted yrtroll or yrtback safe to run again, after a kill, a full
// disk, an I/O error or a power cut.
//
// Before the first store into a span of records the walk writes the span's
// plan into the journal and puts it on the disk: which step runs, where the
// span starts, the two fields of each of its records as read (the step's
// writes follow from them), the running hash of the totals the close left
// before the span, the user file's identity and the boot it ran in. After
// the span's stores the user file is put on the disk, and only then is the
// next span journaled: a power cut leaves at most the journaled span in
// doubt. A run that finds a journal finishes its span from the plan (see
// close_recovery.h) and goes on after it; a run that ends normally removes
// every journal of the user file in the folder and puts the folder on the
// disk.
//
// The journal is named after the user file's index (journal_path of
// user_file.h), in the folder of the file that settings line 1 resolves to
// (links followed): every name of the user file in that folder finds it, a
// rename included, and a remount that renumbers the volume doesn't hide it.
// What a run makes of the files it finds there is judge_journal's verdict.
//
// Each version of it appears whole. The first is written under the name
// journal_new_path gives (user_file.h), a file created new (never through
// a link), put on the disk and renamed into place; the later ones go into
// the other of its two slots in turn, each put on the disk before the
// span's stores, so that a write that stops part of the way leaves the slot
// before it whole. A slot holds (numbers little-endian):
//
//   offset 0   8 bytes  journal_magic
//          8   8 bytes  the version's sequence number: a journal file starts
//                       at 1 in slot 0, and version n goes into slot (n-1) % 2
//         16   1 byte   the step, a CloseStep
//         17   1 byte   flags, journal_order_unsure among them
//         18   6 bytes  0
//         24   8 bytes  the user file's volume as the run saw it (device on
//                       POSIX, volume serial on Windows): a remount may
//                       renumber it, so it never finds or matches the
//                       journal, it only tells that the volume was remounted
//         32   8 bytes  the user file's index (inode on POSIX, file index on
//                       Windows)
//         40  16 bytes  the boot identity of the run
//         56   8 bytes  the offset in the user file of the span's first record
//         64   4 bytes  how many records follow, 1 to records_per_span
//         68   4 bytes  0
//         72   8 bytes  the running hash of the stored totals before the span
//         80   8 bytes  the hash of the stored totals of every record after
//                       the span as they were when the close began
//         88   8 bytes  the close's start, seconds since the epoch (UTC), of
//                       the run that began it (a resumed run carries it on)
//         96            per record, journal_entry_size bytes: the 50 bytes from
//                       offset 215 and the 2 bytes of the month counter, as read
//   then       8 bytes  the hash of every byte of the slot before it

#include "clock.h"
#include "files.h"
#include "root_rule.h"
#include "update_walk.h"
#include "user_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

inline constexpr std::array<unsigned char, 8> journal_magic = {'Y', 'R', 'T', 'J', 'N', 'L', '0', '3'};
inline constexpr std::size_t journal_header_size = 96;
inline constexpr std::size_t journal_entry_size = stored_total_value_size + month_counter_size;
inline constexpr std::size_t journal_hash_size = 8;
inline constexpr std::size_t journal_slot_bytes =
    journal_header_size + records_per_span * journal_entry_size + journal_hash_size;
// Each slot starts at a page, so that a slot's write never shares a sector
// with the other slot.
inline constexpr std::size_t journal_slot_size = (journal_slot_bytes + 4095) / 4096 * 4096;

enum class CloseStep : unsigned char { roll_over = 1, roll_back = 2 };

// The run that wrote the version had a write or a sync of the user file
// fail before it: a rerun must not trust the order of its stores.
inline constexpr unsigned char journal_order_unsure = 0x01;

// One version of the journal: the plan of one span.
struct JournalSpan {
	std::uint64_t sequence = 0;
	CloseStep step = CloseStep::roll_over;
	unsigned char flags = 0;              // journal_order_unsure
	FileIdentity user_file;
	BootIdentity boot{};
	std::uint64_t offset = 0;             // of the span's first record in the user file
	std::size_t records = 0;
	std::uint64_t totals_hash = totals_hash_start;
	std::uint64_t after_hash = 0;         // of the totals after the span when the close began
	std::uint64_t started = 0;            // the close's start, seconds since the epoch
	std::array<CloseFields, records_per_span> entries{};
};

// The hash that ends a slot, of every byte before it, taken eight bytes at
// a time, the last word filled out with zeros: a torn or changed slot fails
// it.
std::uint64_t journal_slot_hash(std::span<const unsigned char> bytes);

// The slot's bytes for `span`; returns how many of `out` they take.
std::size_t encode_journal(const JournalSpan& span, std::span<unsigned char, journal_slot_size> out);

// Reads one slot back. False when it isn't a whole version of the journal
// (never written, a write that stopped part of the way, another file) or
// holds a field no close writes.
bool decode_journal(std::span<const unsigned char> bytes, JournalSpan& span);

// The first bytes of a journal of release 1.2, whose slots hold the user
// file's index at the same offset as this release's; it has no start, no
// flags and no hash of the records after the span, and this release
// doesn't finish it.
inline constexpr std::array<unsigned char, 8> release_1_2_journal_magic = {'Y', 'R', 'T', 'J', 'N', 'L', '0', '2'};

enum class JournalState {
	none,            // no file at the journal's name
	found,           // its newest whole version is in `span`
	release_1_2,     // a journal of release 1.2; span.user_file.index is the file's
	damaged,         // a journal's mark, but no whole version: torn or changed
	not_a_journal,   // no slot starts with a journal's mark: a file the close never wrote
	not_a_file,      // a link, a folder or another special file at its name
	refused,         // a run as root refused it (another account's, say)
	unreadable,      // it can't be read
};

// Why the file at a journal's name couldn't be read.
struct JournalOpenFailure {
	int error = 0;                        // the system's reason, of unreadable
	RootRefusal root_reason = RootRefusal::owner;
	std::uint32_t owner = 0;              // of refused
};

// Looks at the file at `path`; `why` (where given) says why one couldn't be
// read.
JournalState read_journal(const char* path, JournalSpan& span, JournalOpenFailure* why = nullptr);

// What is made of the journals of a user file: one verdict, which the close
// acts on and yrtcheck reports. Every "yrtclose-" file of the user file's
// journal folder is judged by what it holds: one whose content names the
// user file's index is this file's, whatever volume number it carries (a
// reboot or a remount may renumber the volume); a file that can't be read
// as a journal is this file's when its name carries that index.
enum class JournalVerdict : unsigned char {
	none,            // no journal of this file is left
	interrupted,     // a stopped close of this file: the next run finishes it
	running,         // a close holds the user file now (seen only from outside)
	other_file,      // at this file's journal name, but left by a close of another file
	not_this_file,   // this file's, but its stored totals are not as that close left them
	damaged,         // a journal's mark, but no whole version of it can be read
	not_a_journal,   // at this file's journal name, a file the close never wrote
	not_a_file,      // a link, a folder or another special file at its name
	refused,         // a run as root refuses the file at its name (another account's)
	unreadable,      // it can't be read
	release_1_1,     // the journal of release 1.1, which this release can't finish
	release_1_2,     // a journal of release 1.2, which this release can't finish
	several,         // more than one journal of this file
};

// The file a verdict is about, and what was read of it.
struct JournalFinding {
	JournalVerdict verdict = JournalVerdict::none;
	std::string path;                     // the file judged
	std::string second;                   // of several: another journal of this file
	JournalOpenFailure why;               // of unreadable and refused
	// Its newest whole version, where one was read.
	std::unique_ptr<JournalSpan> span = std::make_unique<JournalSpan>();
	// The journals of the folder that are of other files: left by a close
	// of a file that was then replaced (a backup put back as a new file), of
	// a file since removed, or of another user file in the same folder.
	std::vector<std::string> other_files;
};

// Who looks: the close, which holds the user file's lock already, or
// yrtcheck, which first looks whether a close holds it now.
enum class JournalLook { by_the_close, from_outside };

// Judges what is left of the journals of the user file opened as
// `user_file` from `user_file_path`; reads only.
JournalVerdict judge_journal(const FileHandle& user_file, const char* user_file_path, JournalLook look,
                             JournalFinding& finding);

// What a close says on standard error after the judged file's path when it
// refuses: why, and what to do. Empty for the verdicts it goes on from.
std::string journal_reason(const JournalFinding& finding);

// Removes every journal of the user file of `identity` in `folder` (this
// release's and release 1.2's, and any new one not yet renamed into place),
// found by name and by content whatever volume number it carries, and puts
// the folder on the disk. False when a removal or the sync fails; `failed`
// is the file that wasn't removed (or the folder).
bool remove_journals_of(std::string_view folder, const FileIdentity& identity, std::string& failed);

// The journal that one run writes, and the room its versions are made in.
struct CloseJournal {
	std::string folder;
	std::string path;
	FileHandle file;                      // the journal, once its first version is in place
	CloseStep step = CloseStep::roll_over;
	FileIdentity user_file;
	BootIdentity boot{};
	std::uint64_t started = 0;            // the close's start, carried into every version
	std::uint64_t sequence = 0;           // of the version last written
	int error = 0;                        // why it couldn't be made, for the message
	bool new_left = false;                // a new journal left by a dead run couldn't be removed
	std::unique_ptr<JournalSpan> span = std::make_unique<JournalSpan>();
	std::unique_ptr<std::array<unsigned char, journal_slot_size>> bytes =
	    std::make_unique<std::array<unsigned char, journal_slot_size>>();
};

// Writes the next version of the journal from journal.span (its sequence,
// step, start and identities filled in here; its flags and after_hash as
// the walk left them) and puts it on the disk. The first
// version of a run is a new file renamed over whatever the name held, a
// journal that the run has finished included. False when any of that fails;
// `error` says why where the system told.
bool write_journal(CloseJournal& journal);

// After the walk: closes the journal and removes it, with every other
// journal of the user file in its folder (remove_journals_of), so that
// none is left for a later close to meet. False when that fails; `failed`
// is the file that wasn't removed, or the folder.
bool remove_journal(CloseJournal& journal, std::string& failed);

} // namespace yrt
