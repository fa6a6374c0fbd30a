// SPDX-License-Identifier: MIT
#include "close_journal.h"

#include "close_recovery.h"
#include "locks.h"
#include "messages.h"

#include <algorithm>
#include <cerrno>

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

// A hash of the slot taken eight bytes at a time, the last word filled out
// with zeros: a torn or changed slot fails it.
std::uint64_t slot_hash(std::span<const unsigned char> bytes)
{
	std::uint64_t hash = 0xcbf29ce484222325u ^ bytes.size();
	std::size_t at = 0;
	for (; at + 8 <= bytes.size(); at += 8)
		hash = (hash ^ get_number(bytes.subspan(at, 8))) * 0x100000001b3u;
	if (at < bytes.size())
		hash = (hash ^ get_number(bytes.subspan(at))) * 0x100000001b3u;
	return hash ^ (hash >> 29);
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

} // namespace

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
	put_number(out.subspan(at, journal_hash_size), slot_hash(out.first(at)));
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
	    get_number(bytes.subspan(end, journal_hash_size)) != slot_hash(bytes.first(end)))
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

JournalState read_journal(const char* path, JournalSpan& span)
{
	FileHandle file = open_own_read(path);
	if (!file.is_open()) {
		if (file.refusal() != OpenRefusal::none || file.error() == ELOOP)
			return JournalState::not_a_file;
		return file.error() == ENOENT ? JournalState::none : JournalState::unreadable;
	}
	auto bytes = std::make_unique<std::array<unsigned char, journal_slot_size>>();
	bool found = false;
	for (std::size_t slot = 0; slot < 2; ++slot) {
		ReadResult read = read_at(file, slot * journal_slot_size, *bytes);
		if (read.failed)
			return JournalState::unreadable;
		auto version = std::make_unique<JournalSpan>();
		if (decode_journal(std::span(*bytes).first(read.size), *version) &&
		    (!found || version->sequence > span.sequence)) {
			span = *version;
			found = true;
		}
	}
	return found ? JournalState::found : JournalState::damaged;
}

namespace {

// Whether a close holds the user file now: the look takes the shared lock
// on an open of its own and lets it go at once, as a bulletin program
// would, so it keeps a close out for no longer than that.
bool close_running(const char* user_file_path)
{
	FileHandle look = open_shared_read(user_file_path);
	return look.is_open() && !lock_file(look, LockKind::shared, 0);
}

} // namespace

JournalVerdict judge_journal(const FileHandle& user_file, const char* user_file_path, JournalLook look,
                             JournalFinding& finding)
{
	finding.path.clear();
	if (look == JournalLook::from_outside && close_running(user_file_path))
		return finding.verdict = JournalVerdict::running;
	std::string legacy = legacy_journal_path(user_file_path);
	if (path_kind(legacy.c_str()) != PathKind::missing) {
		finding.path = legacy;
		return finding.verdict = JournalVerdict::release_1_1;
	}
	FileIdentity identity;
	if (!file_identity(user_file, identity))
		return finding.verdict = JournalVerdict::none;
	finding.path = journal_path(journal_folder(user_file_path), identity);
	switch (read_journal(finding.path.c_str(), *finding.span)) {
	case JournalState::none:
		return finding.verdict = JournalVerdict::none;
	case JournalState::found:
		break;
	case JournalState::damaged:
		return finding.verdict = JournalVerdict::damaged;
	case JournalState::not_a_file:
		return finding.verdict = JournalVerdict::not_a_file;
	case JournalState::unreadable:
		return finding.verdict = JournalVerdict::unreadable;
	}
	if (!(finding.span->user_file == identity))
		return finding.verdict = JournalVerdict::other_file;
	// A read error here is met again by the close that finishes the span,
	// which says so.
	if (verify_journaled_span(user_file, *finding.span) == Recovery::not_this_file)
		return finding.verdict = JournalVerdict::not_this_file;
	return finding.verdict = JournalVerdict::interrupted;
}

std::string_view journal_refusal(JournalVerdict verdict)
{
	switch (verdict) {
	case JournalVerdict::none:
	case JournalVerdict::interrupted:
	case JournalVerdict::running:
		return {};
	case JournalVerdict::other_file: return journal_other_file;
	case JournalVerdict::not_this_file: return journal_not_this_file;
	case JournalVerdict::damaged: return journal_damaged;
	case JournalVerdict::not_a_file: return journal_not_a_file;
	case JournalVerdict::unreadable: return journal_unreadable;
	case JournalVerdict::release_1_1: return journal_legacy;
	}
	return {};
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

bool remove_journal(CloseJournal& journal)
{
	journal.file = FileHandle();
	return remove_path(journal.path.c_str()) && sync_directory(journal.folder.c_str());
}

} // namespace yrt
