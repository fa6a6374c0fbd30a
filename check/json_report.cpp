// SPDX-License-Identifier: MIT
#include "json_report.h"

#include "cp437.h"
#include "first_of_month.h"
#include "history.h"
#include "outcomes.h"
#include "settings.h"
#include "text_report.h"

#include <nlohmann/json.hpp>

#include <span>

namespace yrt {

namespace {

// The fields come out in the order yrtcheck(1) lists them.
using Json = nlohmann::ordered_json;

// Bumped only when a field changes its meaning, which the rules of the
// format forbid; added fields leave it as it is.
constexpr int schema_version = 1;

// The bytes go through the CP437 conversion before they enter the document, so a name or path with
// bytes above 127 becomes text that JSON can hold. Quotes and control characters need no care
// here, since the library escapes them when the document is dumped. The result is a Json and not a
// string, so that callers can choose between it and a null Json() in one conditional expression.
Json board_text(std::string_view bytes)
{
	std::string out;
	append_cp437_unescaped(
	    out, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
	return out;
}

Json board_texts(const std::vector<std::string>& texts)
{
	// Made an array from the start: a default Json is null, and an empty list would then come out
	// as null and not as [].
	Json list = Json::array();
	for (const std::string& text : texts)
		list.push_back(board_text(text));
	return list;
}

// Picks one kind out of the mixed list and keeps its order; json_report calls it once for warnings
// and once for notes. The id and text go in as they are, without board_text, so they have to be
// UTF-8 already.
Json findings(const std::vector<Finding>& told, FindingKind kind)
{
	Json list = Json::array();
	// The library turns a braced list of pairs that each begin with a string into an object, so
	// each push adds one {"id", "text"} object.
	for (const Finding& finding : told)
		if (finding.kind == kind)
			list.push_back({{"id", finding.id}, {"text", finding.text}});
	return list;
}

Json date_value(const ReferenceDate& date)
{
	return {{"month", date.month}, {"day", date.day}, {"year", date.year}};
}

// Here "raw" is the line as it stands, while "values" holds what each program takes from it, keyed
// by program name. A line that no program reads keeps an empty object there.
Json settings_line(int number, const SettingsLineFacts& line, const DateFacts& date)
{
	Json values = Json::object();
	// For the date line, once its date is known, a program's value is an object such as
	// {"month":1,"day":5,"year":1997}; in every other case it is a string. A reader of the report
	// has to expect both types.
	for (std::string_view program : line.programs)
		// The date line's values are the reference date, not a text.
		values[std::string(program)] = number == reference_date_line && date.known
		                                   ? date_value(date.reading.read)
		                                   : board_text(line.value);
	return {{"number", number},         {"purpose", line.purpose}, {"present", line.present},
	        {"raw", board_text(line.raw)}, {"length", line.length},   {"maximum", line.maximum},
	        {"programs", Json(line.programs)}, {"values", values}};
}

Json settings(const ReportFacts& facts)
{
	const SettingsFacts& s = facts.settings;
	Json lines = Json::array();
	if (s.readable)
		for (int number = 1; number <= settings_line_count; ++number)
			lines.push_back(settings_line(number, s.lines[static_cast<std::size_t>(number - 1)],
			                              facts.date));
	return {{"file", settings_file_name},
	        {"readable", s.readable},
	        {"why_not", s.readable ? Json() : Json(settings_why_not(facts))},
	        {"lines_present", s.lines_present},
	        {"byte_order_mark", s.byte_order_mark},
	        {"more_lines", s.more_lines},
	        {"lines", lines}};
}

Json date_line(const DateFacts& date)
{
	// An unknown date makes the whole section null, so its fields are either all there or all
	// missing. The bulletin, user file, standings and month-close sections follow the same rule.
	if (!date.known)
		return nullptr;
	// Starts from the month, day and year object and adds to it; the ordered Json keeps those
	// three first.
	Json out = date_value(date.reading.read);
	out["on_calendar"] = date.reading.on_calendar;
	out["counts_to"] = date.counts_to;
	out["today"] = date.today;
	out["day_counter"] = board_text(date.day_counter);
	return out;
}

Json bulletin(const BulletinFacts& b)
{
	if (!b.known)
		return nullptr;
	return {{"path", board_text(b.path)},
	        {"formed", b.formed.empty() ? Json() : board_text(b.formed)},
	        {"writable", b.writable},
	        {"why", bulletin_why(b)}};
}

Json record_layout(const RecordLayoutFacts& l)
{
	return {{"looked_at", l.looked_at},
	        {"other_layout", l.other_layout},
	        {"name_not_text", l.name_not_text},
	        {"name_empty", l.name_empty},
	        {"total_elsewhere", l.total_elsewhere},
	        {"total_in_place", l.total_in_place},
	        {"status_not_flags", l.status_not_flags}};
}

Json user_file(const UserFileFacts& u, const RecordLayoutFacts& layout)
{
	if (!u.known)
		return nullptr;
	Json out = {{"path", board_text(u.path)},
	            {"readable", u.readable},
	            {"writable", u.writable},
	            {"why_not", u.readable ? Json() : Json(user_file_why_not(u))}};
	// The object has two shapes. An unreadable file gets "near_name" and ends here, without the
	// counts, so that zeros can't be taken for results; a readable one gets the counts and no
	// "near_name".
	if (!u.readable) {
		out["near_name"] = u.near_name.empty() ? Json() : board_text(u.near_name);
		return out;
	}
	out["size"] = u.size;
	out["records"] = u.records;
	out["partial_record_bytes"] = u.partial_record_bytes;
	out["excluded"] = u.excluded;
	out["rolled_over"] = u.rolled_over;
	out["emptied"] = u.emptied;
	out["untouched"] = u.untouched;
	out["month_counters_above_zero"] = u.counters_above_zero;
	out["month_messages"] = u.month_messages;
	out["read_error"] = u.read_failed;
	out["layout"] = record_layout(layout);
	return out;
}

Json standings(const StandingsFacts& s)
{
	if (!s.known)
		return nullptr;
	Json places = Json::array();
	for (const PlaceFacts& p : s.places)
		places.push_back({{"place", p.place}, {"name", board_text(p.name)}, {"count", p.count}});
	return {{"qualifying", s.qualifying}, {"kept", s.kept},     {"threshold", s.threshold},
	        {"total", s.total},           {"screen_total", s.screen_total},
	        {"rescanned", s.rescanned},   {"places", places}};
}

Json root(const RootFacts& r)
{
	Json refusals = Json::array();
	for (const RootRefusalFacts& f : r.refusals)
		refusals.push_back({{"path", board_text(f.path)},
		                    {"programs", Json(f.programs)},
		                    {"reason", f.reason},
		                    {"owner", f.owner}});
	return {{"running_as_root", r.running_as_root}, {"refusals", refusals}};
}

// The journal's verdict as the report names it; a running close keeps a
// journal too, and shows as "none" beside "running".
std::string_view journal_name(JournalVerdict verdict)
{
	switch (verdict) {
	case JournalVerdict::none:
	case JournalVerdict::running: return "none";
	case JournalVerdict::interrupted: return "interrupted";
	case JournalVerdict::other_file: return "other-file";
	case JournalVerdict::not_this_file: return "not-this-file";
	case JournalVerdict::damaged: return "damaged";
	case JournalVerdict::not_a_file: return "not-a-file";
	case JournalVerdict::unreadable: return "unreadable";
	case JournalVerdict::release_1_1: return "release-1.1";
	case JournalVerdict::not_a_journal: return "not-a-journal";
	case JournalVerdict::refused: return "refused";
	case JournalVerdict::release_1_2: return "release-1.2";
	case JournalVerdict::several: return "several";
	}
	// Reached only by a value that matches no case above; the switch has no default, so a compiler
	// can warn when a new verdict lacks its name.
	return "none";
}

Json month_close(const MonthCloseFacts& m)
{
	if (!m.known)
		return nullptr;
	// "first_record" hangs on whether there is a step, not on its own value: record 0 is a real
	// answer and is reported as 0 when a step is known. "started" is different, as 0 there means
	// no time and gives null.
	return {{"journal_path", board_text(m.journal_path)},
	        {"journal", journal_name(m.journal)},
	        {"step", m.step.empty() ? Json() : Json(m.step)},
	        {"first_record", m.step.empty() ? Json() : Json(m.first_record)},
	        {"started", m.started == 0 ? Json() : Json(m.started)},
	        {"running", m.journal == JournalVerdict::running},
	        {"journal_folder", board_text(m.journal_folder)},
	        {"folder_writable", m.folder_writable},
	        {"other_journals", board_texts(m.other_journals)}};
}

Json first_of_month(const FirstOfMonthFacts& f)
{
	return {{"looked_for", Json(f.looked_for)},
	        {"script", f.script.empty() ? Json() : Json(f.script)},
	        {"readable", f.readable},
	        {"crlf_line_ends", f.script_crlf},
	        {"other_interpreter", f.other_interpreter.empty() ? Json() : board_text(f.other_interpreter)},
	        {"stops_because", f.stops_because.empty() ? Json() : Json(f.stops_because)},
	        {"catch_up",
	         {{"record_file", month_record_file},
	          {"record", f.record},
	          {"line", f.record_line.empty() ? Json() : Json(f.record_line)},
	          {"next_run", f.next_catch_up},
	          {"month", f.month.empty() ? Json() : Json(f.month)},
	          {"used", f.catch_up_used},
	          {"assumed", true},
	          {"folder_writable", f.record_folder_writable}}}};
}

// The top name and count depend on the state, not on being empty: a kept month with a top count of
// 0 reports 0 and its name, even an empty one, while "line4" is null because check_history forms
// it only for a count above 0.
Json history(const HistoryFacts& h)
{
	auto text_or_null = [](const std::string& text) { return text.empty() ? Json() : board_text(text); };
	return {{"file", history_file_name},
	        {"state", h.state},
	        {"last_month", text_or_null(h.last_month)},
	        {"top_name", h.state == "kept" ? board_text(h.top_name) : Json()},
	        {"top_count", h.state == "kept" ? Json(h.top_count) : Json()},
	        {"line4", text_or_null(h.line4)},
	        {"next_month", text_or_null(h.next_month)},
	        {"next_archive", text_or_null(h.next_archive)},
	        {"line4_blocked", h.line4_blocked.empty() ? Json() : Json(h.line4_blocked)}};
}

Json refresh(const RefreshFacts& r)
{
	auto or_null = [](std::string_view text) { return text.empty() ? Json() : Json(text); };
	return {{"script", r.script},
	        {"present", r.present},
	        {"today", r.action},
	        {"reason", or_null(r.reason)},
	        {"month", r.month},
	        {"record_line", r.record ? board_text(r.record_line) : Json()},
	        {"failing_program", or_null(r.failing)}};
}

Json programs(const ReportFacts& facts)
{
	Json list = Json::array();
	// A program's message is given only when it stops. A stop of yrtfirst is listed like the
	// others but marked as not counting in the exit status.
	for (const ProgramOutcome& o : facts.outcomes)
		list.push_back({{"program", o.program},
		                {"stops", o.stops},
		                {"message", o.stops ? board_text(o.message) : Json()},
		                {"in_exit_status", o.program != name_of(KitProgram::yrtfirst)}});
	return list;
}

Json screen(const ScreenFacts& s)
{
	return s.written ? board_text(s.bytes) : Json();
}

} // namespace

std::string json_report(const ReportFacts& facts)
{
	// The findings are taken from the text report, so both forms give the same warnings and notes.
	const std::vector<Finding> told = text_report(facts).findings;
	Json out = {{"schema", schema_version},
	            {"program", "yrtcheck"},
	            {"version", YRT_VERSION},
	            {"directory", board_text(facts.directory)},
	            {"exit_status", check_exit_status(facts)},
	            {"warnings", findings(told, FindingKind::warning)},
	            {"notes", findings(told, FindingKind::note)},
	            {"settings", settings(facts)},
	            {"date_line", date_line(facts.date)},
	            {"bulletins",
	             {{"yrtall", bulletin(facts.bulletins[0])},
	              {"yrtmonth", bulletin(facts.bulletins[1])},
	              {"same_file", facts.bulletins_same_file}}},
	            {"file_size_limit",
	             facts.file_size_limit.limit == 0 ? Json() : Json(facts.file_size_limit.limit)},
	            {"root", root(facts.root)},
	            {"user_file", user_file(facts.user_file, facts.record_layout)},
	            {"month_close", month_close(facts.month_close)},
	            {"standings",
	             {{"yrtall", standings(facts.standings[0])}, {"yrtmonth", standings(facts.standings[1])}}},
	            {"first_of_month", first_of_month(facts.first_of_month)},
	            {"history", history(facts.history)},
	            {"refresh", refresh(facts.refresh)},
	            {"programs", programs(facts)}};
	// Without a preview the "screens" key is missing altogether; with one, a screen that wasn't
	// written is null. As with the bulletins and standings, index 0 is yrtall and index 1
	// yrtmonth.
	if (facts.preview)
		out["screens"] = {{"yrtall", screen(facts.screens[0])}, {"yrtmonth", screen(facts.screens[1])}};
	// An indent of -1 puts the whole report on one line, and line breaks inside strings are
	// escaped, so the only newline is the one added at the end. Non-ASCII text stays as UTF-8, and
	// an invalid sequence is replaced by U+FFFD; the library's default would throw and leave no
	// report.
	return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace yrt
