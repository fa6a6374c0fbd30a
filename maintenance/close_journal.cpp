// SPDX-License-Identifier: MIT
#include "close_journal.h"

#include "close_recovery.h"
#include "locks.h"
#include "messages.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace yrt {

namespace {

void put_number(std::span<unsigned char> out, std::uint64_t value)
{
	for (unsigned char& byte : out) {
		byte = static_cast<unsigned char>(value & 0xFF);
		value >>= 8;
	}
}

std::uint64_t get_number(std::span<const unsigned char> in)
{
	std::uint64_t value = 0;
	for (std::size_t i = in.size(); i-- > 0;)
		value = (value << 8) | in[i];
	return value;
}

constexpr std::size_t sequence_offset = 8;
constexpr std::size_t step_offset = 16;
constexpr std::size_t flags_offset = 17;
constexpr std::size_t volume_offset = 24;
constexpr std::size_t index_offset = 32;
constexpr std::size_t boot_offset = 40;
constexpr std::size_t span_offset = 56;
constexpr std::size_t count_offset = 64;
constexpr std::size_t totals_hash_offset = 72;
constexpr std::size_t after_hash_offset = 80;
constexpr std::size_t started_offset = 88;
// A journal's mark, of any release: the first six bytes of the magic.
constexpr std::size_t journal_mark_size = 6;

} // namespace

std::uint64_t journal_slot_hash(std::span<const unsigned char> bytes)
{
	std::uint64_t hash = 0xcbf29ce484222325u ^ bytes.size();
	std::size_t at = 0;
	for (; at + 8 <= bytes.size(); at += 8)
		hash = (hash ^ get_number(bytes.subspan(at, 8))) * 0x100000001b3u;
	if (at < bytes.size())
		hash = (hash ^ get_number(bytes.subspan(at))) * 0x100000001b3u;
	return hash ^ (hash >> 29);
}

std::size_t encode_journal(const JournalSpan& span, std::span<unsigned char, journal_slot_size> out)
{
	std::fill(out.begin(), out.begin() + journal_header_size, 0);
	std::copy(journal_magic.begin(), journal_magic.end(), out.begin());
	put_number(out.subspan(sequence_offset, 8), span.sequence);
	out[step_offset] = static_cast<unsigned char>(span.step);
	out[flags_offset] = span.flags;
	put_number(out.subspan(volume_offset, 8), span.user_file.volume);
	put_number(out.subspan(index_offset, 8), span.user_file.index);
	std::copy(span.boot.begin(), span.boot.end(), out.begin() + boot_offset);
	put_number(out.subspan(span_offset, 8), span.offset);
	put_number(out.subspan(count_offset, 4), span.records);
	put_number(out.subspan(totals_hash_offset, 8), span.totals_hash);
	put_number(out.subspan(after_hash_offset, 8), span.after_hash);
	put_number(out.subspan(started_offset, 8), span.started);
	std::size_t at = journal_header_size;
	for (std::size_t i = 0; i < span.records; ++i, at += journal_entry_size) {
		const CloseFields& entry = span.entries[i];
		std::span<unsigned char> place = out.subspan(at, journal_entry_size);
		std::copy(entry.total.begin(), entry.total.end(), place.begin());
		std::copy(entry.counter.begin(), entry.counter.end(), place.begin() + stored_total_value_size);
	}
	put_number(out.subspan(at, journal_hash_size), journal_slot_hash(out.first(at)));
	return at + journal_hash_size;
}

bool decode_journal(std::span<const unsigned char> bytes, JournalSpan& span)
{
	if (bytes.size() < journal_header_size + journal_hash_size ||
	    !std::equal(journal_magic.begin(), journal_magic.end(), bytes.begin()))
		return false;
	std::uint64_t records = get_number(bytes.subspan(count_offset, 4));
	std::uint64_t offset = get_number(bytes.subspan(span_offset, 8));
	unsigned char step = bytes[step_offset];
	// Only what a close writes: whole records, a span's count, a step, the
	// flags it knows.
	if (records == 0 || records > records_per_span || offset % record_size != 0 ||
	    (bytes[flags_offset] & ~journal_order_unsure) != 0 ||
	    (step != static_cast<unsigned char>(CloseStep::roll_over) &&
	     step != static_cast<unsigned char>(CloseStep::roll_back)))
		return false;
	std::size_t end = journal_header_size + static_cast<std::size_t>(records) * journal_entry_size;
	if (bytes.size() < end + journal_hash_size ||
	    get_number(bytes.subspan(end, journal_hash_size)) != journal_slot_hash(bytes.first(end)))
		return false;
	span.sequence = get_number(bytes.subspan(sequence_offset, 8));
	span.step = static_cast<CloseStep>(step);
	span.flags = bytes[flags_offset];
	span.user_file.volume = get_number(bytes.subspan(volume_offset, 8));
	span.user_file.index = get_number(bytes.subspan(index_offset, 8));
	std::copy_n(bytes.begin() + boot_offset, span.boot.size(), span.boot.begin());
	span.offset = offset;
	span.records = static_cast<std::size_t>(records);
	span.totals_hash = get_number(bytes.subspan(totals_hash_offset, 8));
	span.after_hash = get_number(bytes.subspan(after_hash_offset, 8));
	span.started = get_number(bytes.subspan(started_offset, 8));
	for (std::size_t i = 0; i < span.records; ++i) {
		auto entry = bytes.subspan(journal_header_size + i * journal_entry_size, journal_entry_size);
		std::copy_n(entry.begin(), stored_total_value_size, span.entries[i].total.begin());
		std::copy_n(entry.begin() + stored_total_value_size, month_counter_size,
		            span.entries[i].counter.begin());
	}
	return true;
}

JournalState read_journal(const char* path, JournalSpan& span, JournalOpenFailure* why)
{
	FileHandle file = open_own_read(path);
	if (!file.is_open()) {
		if (file.refusal() == OpenRefusal::root && file.root_reason() != RootRefusal::link) {
			if (why) {
				why->root_reason = file.root_reason();
				why->owner = file.owner();
			}
			return JournalState::refused;
		}
		if (file.refusal() != OpenRefusal::none || file.error() == ELOOP)
			return JournalState::not_a_file;
		if (file.error() == ENOENT)
			return JournalState::none;
		if (why)
			why->error = file.error();
		return JournalState::unreadable;
	}
	auto bytes = std::make_unique<std::array<unsigned char, journal_slot_size>>();
	bool found = false;
	bool marked = false;
	bool release_1_2 = false;
	for (std::size_t slot = 0; slot < 2; ++slot) {
		ReadResult read = read_at(file, slot * journal_slot_size, *bytes);
		if (read.failed) {
			if (why)
				why->error = errno;
			return JournalState::unreadable;
		}
		std::span<const unsigned char> got = std::span(*bytes).first(read.size);
		if (got.size() >= journal_mark_size &&
		    std::equal(journal_magic.begin(), journal_magic.begin() + journal_mark_size, got.begin()))
			marked = true;
		// Release 1.2's slots keep the index where this release's do, in
		// the sector that holds the mark: a mark read means the index was
		// written with it.
		if (!found && got.size() >= index_offset + 8 &&
		    std::equal(release_1_2_journal_magic.begin(), release_1_2_journal_magic.end(), got.begin())) {
			release_1_2 = true;
			span.user_file.volume = get_number(got.subspan(volume_offset, 8));
			span.user_file.index = get_number(got.subspan(index_offset, 8));
		}
		auto version = std::make_unique<JournalSpan>();
		if (decode_journal(got, *version) && (!found || version->sequence > span.sequence)) {
			span = *version;
			found = true;
		}
	}
	if (found)
		return JournalState::found;
	if (release_1_2)
		return JournalState::release_1_2;
	return marked ? JournalState::damaged : JournalState::not_a_journal;
}

namespace {

// Whether a close holds the user file now: the look takes the shared lock
// on an open of its own and lets it go at once, as a bulletin program
// would, so it keeps a close out for no longer than that.
bool close_running(const char* user_file_path)
{
	FileHandle look = open_shared_read(user_file_path);
	return look.is_open() && (lock_file(look, LockKind::shared, 0) == LockTry::busy || month_close_holds(look));
}

// Whether a journal's name carries the user file's index (a name of this
// release or of release 1.2, made new or in place).
bool named_after(const JournalNameParts& parts, const FileIdentity& identity)
{
	return parts.kind != JournalName::none && parts.index == identity.index;
}

// One "yrtclose-" file of the folder, judged alone: its verdict, and
// whether it is of this file at all.
struct Judged {
	JournalVerdict verdict = JournalVerdict::none;
	bool of_this_file = false;
};

Judged judge_one(const FileHandle& user_file, const FileIdentity& identity, std::string_view name,
                 const std::string& path, JournalSpan& span, JournalOpenFailure& why)
{
	bool named_so = named_after(journal_name_parts(name), identity);
	switch (read_journal(path.c_str(), span, &why)) {
	case JournalState::none:
		return {};
	case JournalState::found:
		break;
	case JournalState::release_1_2:
		return {JournalVerdict::release_1_2, span.user_file.index == identity.index};
	case JournalState::damaged:
		return {JournalVerdict::damaged, named_so};
	case JournalState::not_a_journal:
		return {JournalVerdict::not_a_journal, named_so};
	case JournalState::not_a_file:
		return {JournalVerdict::not_a_file, named_so};
	case JournalState::refused:
		return {JournalVerdict::refused, named_so};
	case JournalState::unreadable:
		return {JournalVerdict::unreadable, named_so};
	}
	// The volume's number is not compared: a remount may renumber it.
	if (span.user_file.index != identity.index)
		return {JournalVerdict::other_file, named_so};
	switch (verify_journaled_span(user_file, span)) {
	case Recovery::finished:
		break;
	case Recovery::not_this_file:
		return {JournalVerdict::not_this_file, true};
	case Recovery::read_failed:
	case Recovery::write_failed:
		// Met again by the close that finishes the span, which says so.
		break;
	}
	return {JournalVerdict::interrupted, true};
}

} // namespace

JournalVerdict judge_journal(const FileHandle& user_file, const char* user_file_path, JournalLook look,
                             JournalFinding& finding)
{
	finding.path.clear();
	finding.second.clear();
	finding.other_files.clear();
	if (look == JournalLook::from_outside && close_running(user_file_path))
		return finding.verdict = JournalVerdict::running;
	std::string legacy = legacy_journal_path(user_file_path);
	if (path_kind(legacy.c_str()) != PathKind::missing) {
		finding.path = legacy;
		return finding.verdict = JournalVerdict::release_1_1;
	}
	finding.verdict = JournalVerdict::none;
	FileIdentity identity;
	if (!file_identity(user_file, identity))
		return finding.verdict;
	std::string folder = journal_folder(user_file_path);
	auto span = std::make_unique<JournalSpan>();
	for (const std::string& name : journal_names(folder, identity)) {
		// A first version not yet renamed into place is no journal yet: the
		// next run removes it.
		if (journal_name_parts(name).made_new)
			continue;
		std::string path = journal_in_folder(folder, name);
		JournalOpenFailure why;
		Judged judged = judge_one(user_file, identity, name, path, *span, why);
		if (judged.verdict == JournalVerdict::none)
			continue;
		if (!judged.of_this_file) {
			finding.other_files.push_back(path);
			continue;
		}
		if (finding.verdict != JournalVerdict::none) {
			// Only one close can have left this file's journal.
			finding.second = path;
			finding.verdict = JournalVerdict::several;
			continue;
		}
		finding.verdict = judged.verdict;
		finding.path = path;
		finding.why = why;
		*finding.span = *span;
	}
	return finding.verdict;
}

std::string journal_reason(const JournalFinding& finding)
{
	switch (finding.verdict) {
	case JournalVerdict::none:
	case JournalVerdict::interrupted:
	case JournalVerdict::running:
		return {};
	case JournalVerdict::other_file: return std::string(journal_other_file);
	case JournalVerdict::not_this_file: return std::string(journal_not_this_file);
	case JournalVerdict::damaged: return std::string(journal_damaged);
	case JournalVerdict::not_a_journal: return std::string(journal_not_a_journal);
	case JournalVerdict::not_a_file: return std::string(journal_not_a_file);
	case JournalVerdict::refused: {
		std::array<char, root_reason_room> text{};
		return std::string(journal_refused) +
		       std::string(root_refusal_reason(finding.why.root_reason, finding.why.owner, text)) +
		       std::string(journal_refused_after);
	}
	case JournalVerdict::unreadable:
		return std::string(journal_unreadable) + ": " + error_text(finding.why.error);
	case JournalVerdict::release_1_1: return std::string(journal_legacy);
	case JournalVerdict::release_1_2: return std::string(journal_release_1_2);
	case JournalVerdict::several:
		return std::string(journal_several) + finding.second + std::string(journal_several_after);
	}
	return {};
}

bool remove_journals_of(std::string_view folder, const FileIdentity& identity, std::string& failed)
{
	std::string where(folder);
	auto span = std::make_unique<JournalSpan>();
	for (const std::string& name : journal_names(folder, identity)) {
		JournalNameParts parts = journal_name_parts(name);
		std::string path = journal_in_folder(folder, name);
		bool ours = named_after(parts, identity);
		if (!ours && !parts.made_new) {
			JournalState state = read_journal(path.c_str(), *span);
			ours = (state == JournalState::found || state == JournalState::release_1_2) &&
			       span->user_file.index == identity.index;
		}
		if (ours && !remove_path(path.c_str())) {
			failed = path;
			return false;
		}
	}
	if (!sync_directory(where.c_str())) {
		failed = where;
		return false;
	}
	return true;
}

namespace {

// The first version of a run's journal: a new file beside the name, with
// both slots' room taken, put on the disk and renamed into place. A file
// left at the new name by a run that died making it is no journal yet.
bool create_journal(CloseJournal& journal, std::size_t size)
{
	std::string fresh = journal_new_path(journal.path);
	if (!remove_path(fresh.c_str())) {
		journal.error = errno;
		journal.new_left = true;
		return false;
	}
	FileHandle file = create_new(fresh.c_str());
	if (!file.is_open()) {
		journal.error = file.error();
		return false;
	}
	std::span<unsigned char> bytes(*journal.bytes);
	bool made = write_at(file, 0, bytes.first(size));
	// The rest of both slots is written as zeros, so that a full disk shows
	// now, before a store, and not at a later span.
	std::fill(bytes.begin(), bytes.end(), 0);
	made = made && write_at(file, size, bytes.first(journal_slot_size - size)) &&
	       write_at(file, journal_slot_size, bytes) && sync_file(file);
	// The rename puts the folder on the disk too.
	if (!made || !replace_file(fresh.c_str(), journal.path.c_str())) {
		journal.error = errno;
		file = FileHandle();
		remove_path(fresh.c_str());
		return false;
	}
	journal.file = std::move(file);
	return true;
}

} // namespace

bool write_journal(CloseJournal& journal)
{
	JournalSpan& span = *journal.span;
	span.sequence = ++journal.sequence;
	span.step = journal.step;
	span.user_file = journal.user_file;
	span.boot = journal.boot;
	span.started = journal.started;
	std::size_t size = encode_journal(span, *journal.bytes);
	if (!journal.file.is_open())
		return create_journal(journal, size);
	std::uint64_t slot = (span.sequence - 1) % 2 * journal_slot_size;
	if (write_at(journal.file, slot, std::span(*journal.bytes).first(size)) && sync_file(journal.file))
		return true;
	journal.error = errno;
	return false;
}

bool remove_journal(CloseJournal& journal, std::string& failed)
{
	journal.file = FileHandle();
	return remove_journals_of(journal.folder, journal.user_file, failed);
}

} // namespace yrt
