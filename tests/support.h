// SPDX-License-Identifier: MIT
#pragma once
// What the tests share: a scratch directory per test, whole files as bytes,
// records built field by field, and whole-program runs.

#include "user_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace yrt::test {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(std::string_view text);
std::string text_of(std::span<const unsigned char> bytes);

// Equal byte for byte; on failure names the first differing offset and the
// bytes around it.
::testing::AssertionResult same_bytes(std::span<const unsigned char> expected,
                                      std::span<const unsigned char> actual);

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes);
void write_file(const std::filesystem::path& path, std::string_view text);

// Settings files in a board folder that yrtmonth --last-winner must leave
// as they are: yrt_post.cfg made a link to board.cfg, given a second name
// board.cfg, or cut to three lines.
void settings_through_a_link(const std::filesystem::path& dir);
void settings_with_a_hard_link(const std::filesystem::path& dir);
void settings_of_three_lines(const std::filesystem::path& dir);

// A record of the user file, built from the fields the kit uses. The other
// bytes get a pattern that no field of the kit holds, so that a stray write
// shows up in a byte comparison.
struct RecordFields {
	std::string name = "USER";
	Bytes stored_total;            // bytes from offset 215 (at most 41), the rest zero
	std::uint16_t month_counter = 0;
	unsigned char status = 0;
};
UserRecord make_record(const RecordFields& fields);
Bytes user_file_of(std::span<const RecordFields> user_records);

// The tests' own encoding of the two fields the kit writes, apart from the
// kit's writers, so that a fault of those shows in a comparison: `total` (at
// most 41 bytes) from offset 215 of `record`, the month counter low byte first.
void put_fields(std::span<unsigned char> record, const Bytes& total, std::uint16_t counter);
// The same in record `index` of the bytes of a user file.
void put_fields(Bytes& file, std::size_t index, const Bytes& total, std::uint16_t counter);
std::uint16_t month_counter_of(std::span<const unsigned char> record);

// A stored total in its rolled-over form: a blank, the digits, 0xB0 fill.
Bytes rolled_total(std::string_view digits);
// A stored total as a roll-back leaves it: `total` with 0x00 in its length
// position, its text positions kept.
Bytes emptied_total(Bytes total);

// The outcome of one run of a program of the kit.
struct Run {
	int status = -1;
	std::string output;   // standard output, byte for byte
	std::string errors;   // standard error, byte for byte
};

// Which build of the programs a run starts: their folder, their suffix and a
// runner that starts them ("wine" for the Windows build).
struct ProgramSet {
	std::string bin_dir;
	std::string suffix;
	std::string runner;

	// The file of program `name` (yrtroll, yrtall, ...).
	std::string path_of(std::string_view name) const
	{
		return bin_dir + "/" + std::string(name) + suffix;
	}
};

// The programs under test: the native build beside this test program, unless
// the environment names a runner (YRT_TEST_RUNNER, e.g. "wine"), a folder
// (YRT_BIN_DIR) and a suffix (YRT_EXE_SUFFIX, e.g. ".exe").
ProgramSet programs_under_test();
// The native build beside this test program, whatever the environment says.
ProgramSet native_programs();
// Whether the programs under test are the Windows build (suffix ".exe"), run
// through Wine. A test of something Wine can't show skips then, saying so.
bool windows_programs();

// The words of a shell command that run the command after them with its
// clock started at `local_time` ("2026-12-01 12:00:00", in this test
// program's time zone): tools/on-date, which preloads libfaketime into it.
std::string on_date(std::string_view local_time);
// Whether on_date can set a clock here (libfaketime is installed).
bool clock_can_be_set();

// Runs program `name` (yrtroll, yrtall, ...) of the programs under test with
// `dir` as its current directory. With `local_time` set ("2026-12-01
// 12:00:00"), the program's clock starts at that local time, as on_date
// sets it; under Wine too, once tests/windows/run-under-wine has started
// Wine's own processes with the real clock. `arguments` are passed as they
// stand, each as one word. A Windows program's standard output is in text
// mode, so every line end it writes arrives as CR LF; its output and errors
// are given back with each CR LF turned into "\n" again, so that the same
// checks hold for both builds.
// `environment`, when given ("NAME=VALUE"), is added to the program's
// environment.
Run run_program(std::string_view name, const std::filesystem::path& dir,
                std::string_view local_time = {},
                std::initializer_list<std::string_view> arguments = {},
                std::string_view environment = {});

// The same run of a program of the given build, its output and errors byte
// for byte as the program wrote them.
Run run_program(const ProgramSet& programs, std::string_view name,
                const std::filesystem::path& dir, std::string_view local_time = {},
                std::initializer_list<std::string_view> arguments = {},
                std::string_view environment = {});

// Runs program `name` as run_program does, as a user without privileges.
// Root may open any file whatever its permission bits, so when the tests run
// as root the program runs as "nobody" instead, from a child that gives up
// root first; `dir` and the files a test means that user to use must be
// open to it. Nothing comes back when that user can't be taken on, can't
// reach `dir` or can't start the program (a build in a folder only root may
// enter, or the Windows build, whose Wine prefix is root's); where that user
// may not write in the temporary folder (TMPDIR), the current test is also
// marked skipped, with that reason.
std::optional<Run> run_unprivileged(std::string_view name, const std::filesystem::path& dir,
                                    std::string_view local_time = {},
                                    std::initializer_list<std::string_view> arguments = {});

// Whether the programs and this test program were built with the
// fault-injection seam (the option YRT_FAULT_SEAM, which the Makefile's test
// builds turn on). Without it they ignore its variables: fault_variable,
// write_path_variable, boot_variable and sync_copy_variable.
constexpr bool fault_seam_built()
{
#if defined(YRT_FAULT_SEAM_BUILT)
	return true;
#else
	return false;
#endif
}

// Skips the current test, from its body or its fixture's SetUp, in a build
// without the fault-injection seam.
#define YRT_NEEDS_FAULT_SEAM()                                                                    \
	do {                                                                                          \
		if (!::yrt::test::fault_seam_built())                                                     \
			GTEST_SKIP() << "needs the fault-injection seam, which this build leaves out "       \
			                "(configure it with -DYRT_FAULT_SEAM=ON, as the Makefile's test builds are)"; \
	} while (false)

// A run of program `name` with the fault-injection seam set to `plan`
// ("write,3,end", see platform/fault_seam.h).
Run run_with_fault(std::string_view name, const std::filesystem::path& dir, std::string_view plan);

// For as long as it lives, sets the environment variable `name` of this test
// program, and so of every program it runs, to `value`, or clears it where
// there is none; then puts back what it was before.
class EnvironmentVariable {
public:
	EnvironmentVariable(const char* name, const std::optional<std::string>& value);
	~EnvironmentVariable();
	EnvironmentVariable(const EnvironmentVariable&) = delete;
	EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
	const char* name_;
	std::optional<std::string> before_;
};

// Sets the time zone of this test program, and so of every program it runs,
// to a POSIX TZ string for as long as it lives: "XKT-14" is 14 hours ahead of
// UTC, "HST10" 10 hours behind. The Windows C library under Wine reads such a
// string the same way, where it would read a zone name as UTC.
class LocalZone {
public:
	explicit LocalZone(const char* tz);
	~LocalZone();
	LocalZone(const LocalZone&) = delete;
	LocalZone& operator=(const LocalZone&) = delete;

private:
	std::optional<EnvironmentVariable> tz_;
};

// Two moments at which the local date is not the UTC date: a zone, the local
// time there (as on_date takes it) and whether that local day is the first
// of a month.
struct ZonedTime {
	const char* zone;
	const char* local_time;
	bool first_of_month;
};
inline constexpr ZonedTime zoned_times[] = {
    {"XKT-14", "2027-01-01 06:00:00", true},   // in UTC 31 December 2026, 16:00
    {"HST10", "2026-12-31 20:00:00", false},   // in UTC 1 January 2027, 06:00
};

// A fresh empty directory, removed with everything in it at the end of the test.
class ScratchDir : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	std::filesystem::path path(std::string_view name) const { return dir_ / name; }
	const std::filesystem::path& dir() const { return dir_; }

private:
	std::filesystem::path dir_;
};

// A ScratchDir for tests that stop or fail the programs through the
// fault-injection seam: they skip in a build without it.
class FaultSeamDir : public ScratchDir {
protected:
	void SetUp() override
	{
		ScratchDir::SetUp();
		if (!HasFatalFailure())
			YRT_NEEDS_FAULT_SEAM();
	}
};

// The two walks of the user file in the month close: the one yrtroll and
// yrtback choose (through a mapping on a local filesystem, with writes
// elsewhere), and the one with writes that write_path_variable forces (see
// platform/fault_seam.h). The tests of the month close run once for each.
enum class Walk { mapped, write_path };
std::string walk_name(Walk walk);
// Both walks, as the values of a test parameter.
inline auto both_walks()
{
	return ::testing::Values(Walk::mapped, Walk::write_path);
}

// For as long as it lives, sets write_path_variable in this test program's
// environment for the write path, or clears it for the mapped walk, so that
// every program it runs walks so.
class WalkChoice {
public:
	explicit WalkChoice(Walk walk);

private:
	EnvironmentVariable variable_;
};

// The seam of a program reads write_path_variable once, as the program
// starts, and so does it in this test program, whose tests of the walk itself
// can only take the walk it started with. Whether `walk` is that walk; where
// it is not, this runs the current test alone in a new run of this test
// program, which starts with the environment a WalkChoice for `walk` has set,
// takes that run's failures or skip as this test's, and gives false.
bool walks_here(Walk walk);

// The fixture `Base` (a ScratchDir) with its tests run once for each walk,
// the walk being the test's parameter: `Param` is a Walk, or a std::tuple of
// a case of a table of cases and a Walk (see WalkedCases). A WalkChoice holds
// while the test runs. The Windows build has only the write path: under Wine
// the mapped walk's run is the write path's already, and the other is skipped.
template <class Param, class Base = ScratchDir>
class Walked : public Base, public ::testing::WithParamInterface<Param> {
protected:
	void SetUp() override
	{
		Base::SetUp();
		if (this->HasFatalFailure() || this->IsSkipped())
			return;
		if (walk() == Walk::write_path && windows_programs())
			GTEST_SKIP() << "the Windows build has only the write path, which its mapped walk's run takes";
		if (walk() == Walk::write_path && !fault_seam_built())
			GTEST_SKIP() << "the write path is forced through the fault-injection seam, which this build "
			                "leaves out (configure it with -DYRT_FAULT_SEAM=ON)";
		choice_.emplace(walk());
	}
	void TearDown() override
	{
		choice_.reset();
		Base::TearDown();
	}

	Walk walk() const
	{
		if constexpr (std::is_same_v<Param, Walk>)
			return this->GetParam();
		else
			return std::get<1>(this->GetParam());
	}
	// The case of the table, for a std::tuple parameter.
	const auto& test_case() const { return std::get<0>(this->GetParam()); }
	// For a test of the walk made in this test program: see walks_here.
	bool walks_here() const { return test::walks_here(walk()); }

private:
	std::optional<WalkChoice> choice_;
};

template <class Case, class Base = ScratchDir>
using WalkedCases = Walked<std::tuple<Case, Walk>, Base>;

// The names of a walked test's parameters: the walk's name alone, or after
// the name `case_name` gives the case ("write_fails_write_path").
std::string walked_name(const ::testing::TestParamInfo<Walk>& info);
template <class CaseName>
auto walked_names(CaseName case_name)
{
	return [case_name](const auto& info) {
		return std::string(case_name(std::get<0>(info.param))) + "_" + walk_name(std::get<1>(info.param));
	};
}

} // namespace yrt::test
