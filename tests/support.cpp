// SPDX-License-Identifier: MIT
#include "support.h"

#include "fault_seam.h"
#include "files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef YRT_BIN_DIR
#error "YRT_BIN_DIR must name the folder of the built programs"
#endif
#ifndef YRT_SOURCE_DIR
#error "YRT_SOURCE_DIR must name the source folder, whose tools/on-date sets a program's clock"
#endif

namespace yrt::test {

Bytes bytes_of(std::string_view text)
{
	return Bytes(text.begin(), text.end());
}

std::string text_of(std::span<const unsigned char> bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

namespace {

std::string hex_around(std::span<const unsigned char> bytes, std::size_t at)
{
	std::ostringstream out;
	std::size_t from = at >= 8 ? at - 8 : 0;
	std::size_t to = std::min(bytes.size(), at + 8);
	char buf[4];
	for (std::size_t i = from; i < to; ++i) {
		std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
		out << (i == at ? "[" : "") << buf << (i == at ? "]" : "") << ' ';
	}
	return out.str();
}

std::string shell_quote(std::string_view s)
{
	std::string out = "'";
	for (char c : s) {
		if (c == '\'')
			out += "'\\''";
		else
			out += c;
	}
	return out + "'";
}

std::string env_or(const char* name, std::string_view fallback)
{
	const char* v = std::getenv(name);
	return v && *v ? std::string(v) : std::string(fallback);
}

} // namespace

::testing::AssertionResult same_bytes(std::span<const unsigned char> expected,
                                      std::span<const unsigned char> actual)
{
	std::size_t n = std::min(expected.size(), actual.size());
	auto diff = std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n),
	                          actual.begin());
	std::size_t at = static_cast<std::size_t>(diff.first - expected.begin());
	if (at == n && expected.size() == actual.size())
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure()
	       << "first difference at offset " << at << " (expected " << expected.size()
	       << " bytes, got " << actual.size() << ")\n  expected: " << hex_around(expected, at)
	       << "\n  actual:   " << hex_around(actual, at);
}

Bytes read_file(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, std::string_view text)
{
	write_file(path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

void settings_through_a_link(const std::filesystem::path& dir)
{
	std::filesystem::rename(dir / "yrt_post.cfg", dir / "board.cfg");
	std::filesystem::create_symlink("board.cfg", dir / "yrt_post.cfg");
}

void settings_with_a_hard_link(const std::filesystem::path& dir)
{
	std::filesystem::create_hard_link(dir / "yrt_post.cfg", dir / "board.cfg");
}

void settings_of_three_lines(const std::filesystem::path& dir)
{
	write_file(dir / "yrt_post.cfg", "USERS.DAT\r\nbull/month.asc\r\nTop\r\n");
}

namespace {

// Where the two fields stand, written out here apart from the kit's constants.
constexpr std::size_t total_at = 215;
constexpr std::size_t total_size = 41;
constexpr std::size_t counter_at = 448;

} // namespace

void put_fields(std::span<unsigned char> record, const Bytes& total, std::uint16_t counter)
{
	std::copy_n(total.begin(), std::min(total.size(), total_size), record.begin() + total_at);
	record[counter_at] = static_cast<unsigned char>(counter % 256);
	record[counter_at + 1] = static_cast<unsigned char>(counter / 256);
}

void put_fields(Bytes& file, std::size_t index, const Bytes& total, std::uint16_t counter)
{
	put_fields(std::span(file).subspan(index * record_size, record_size), total, counter);
}

std::uint16_t month_counter_of(std::span<const unsigned char> record)
{
	return static_cast<std::uint16_t>(record[counter_at] + 256 * record[counter_at + 1]);
}

UserRecord make_record(const RecordFields& fields)
{
	// The pattern's bytes are the letters A to W: never a digit, a sign,
	// white space or NUL, so they end every text the kit reads.
	UserRecord record;
	for (std::size_t i = 0; i < record_size; ++i)
		record.bytes[i] = static_cast<unsigned char>(0x41 + i % 23);
	std::fill_n(record.bytes.begin() + name_offset, 35, 0);
	std::copy(fields.name.begin(), fields.name.end(), record.bytes.begin() + name_offset);
	std::fill_n(record.bytes.begin() + total_at, total_size, 0);
	put_fields(record.bytes, fields.stored_total, fields.month_counter);
	record.bytes[status_offset] = fields.status;
	return record;
}

Bytes user_file_of(std::span<const RecordFields> user_records)
{
	Bytes out;
	for (const RecordFields& fields : user_records) {
		UserRecord r = make_record(fields);
		out.insert(out.end(), r.bytes.begin(), r.bytes.end());
	}
	return out;
}

Bytes rolled_total(std::string_view digits)
{
	Bytes total(total_size, 0xB0);
	total[0] = ' ';
	std::copy(digits.begin(), digits.end(), total.begin() + 1);
	return total;
}

Bytes emptied_total(Bytes total)
{
	total[0] = 0x00;
	return total;
}

ProgramSet programs_under_test()
{
	return {env_or("YRT_BIN_DIR", YRT_BIN_DIR), env_or("YRT_EXE_SUFFIX", ""),
	        env_or("YRT_TEST_RUNNER", "")};
}

ProgramSet native_programs()
{
	return {YRT_BIN_DIR, "", ""};
}

bool windows_programs()
{
	std::string suffix = programs_under_test().suffix;
	std::transform(suffix.begin(), suffix.end(), suffix.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return suffix == ".exe";
}

namespace {

// libfaketime keeps its state in a semaphore and a shared memory object that
// FAKETIME_SHARED names; without that variable the first process it is
// preloaded into makes a pair named after its own process id and gives the
// names on to the processes it starts. A runner that execs the program (sh -c
// ... exec, setarch, setpriv) never removes the pair it made, and the program
// it becomes under another user can't open it. So this test program makes one
// pair for all its runs, open to every user, and removes it when it ends; a
// pair that a killed test program left behind under the same process id is
// removed first.
class ClockState {
public:
	ClockState()
	{
		const std::string id = std::to_string(::getpid());
		semaphore_ = "/yrt_clock_sem_" + id;
		memory_ = "/yrt_clock_shm_" + id;
		remove();
		const mode_t mask = ::umask(0);
		sem_t* semaphore = ::sem_open(semaphore_.c_str(), O_CREAT | O_EXCL, 0666, 1);
		const int memory = ::shm_open(memory_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
		::umask(mask);
		// A page of zeros: more than the library's few counters take.
		made_ = semaphore != SEM_FAILED && memory >= 0 && ::ftruncate(memory, 4096) == 0;
		if (semaphore != SEM_FAILED)
			::sem_close(semaphore);
		if (memory >= 0)
			::close(memory);
	}
	~ClockState() { remove(); }
	ClockState(const ClockState&) = delete;
	ClockState& operator=(const ClockState&) = delete;

	// The value of FAKETIME_SHARED, or nothing where the pair couldn't be made.
	std::string names() const { return made_ ? semaphore_ + " " + memory_ : std::string(); }

private:
	void remove() const
	{
		::sem_unlink(semaphore_.c_str());
		::shm_unlink(memory_.c_str());
	}

	std::string semaphore_;
	std::string memory_;
	bool made_ = false;
};

// Made as the test program starts, so that a child it forks (see
// run_unprivileged) uses the pair of the test program and makes none.
const ClockState clock_state;

} // namespace

std::string on_date(std::string_view local_time)
{
	std::string command = "sh " + shell_quote(YRT_SOURCE_DIR "/tools/on-date") + " " + shell_quote(local_time);
	if (const std::string names = clock_state.names(); !names.empty())
		command = "FAKETIME_SHARED=" + shell_quote(names) + " " + command;
	return command;
}

bool clock_can_be_set()
{
	return std::system((on_date("2026-12-01 12:00:00") + " true").c_str()) == 0;
}

Run run_program(const ProgramSet& programs, std::string_view name, const std::filesystem::path& dir,
                std::string_view local_time, std::initializer_list<std::string_view> arguments,
                std::string_view environment)
{
	std::string program = programs.path_of(name);
	std::string command = "cd " + shell_quote(dir.string()) + " && ";
	if (!environment.empty())
		command += "env " + shell_quote(environment) + " ";
	if (!local_time.empty())
		command += on_date(local_time) + " ";
	if (!programs.runner.empty())
		command += programs.runner + " ";
	command += shell_quote(program);
	for (std::string_view argument : arguments)
		command += " " + shell_quote(argument);
	// Standard error goes to a file of its own, outside the board's directory.
	std::string errors = (std::filesystem::temp_directory_path() / "yrt-errors-XXXXXX").string();
	int errors_fd = ::mkstemp(errors.data());
	if (errors_fd < 0)
		return {};
	::close(errors_fd);
	command += " </dev/null 2>" + shell_quote(errors);

	Run run;
	std::FILE* pipe = ::popen(command.c_str(), "r");
	if (pipe) {
		char buf[4096];
		std::size_t n;
		while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
			run.output.append(buf, n);
		int status = ::pclose(pipe);
		run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		run.errors = text_of(read_file(errors));
	}
	std::filesystem::remove(errors);
	return run;
}

namespace {

constexpr uid_t nobody = 65534;
// The status a child of run_unprivileged hands back when that account may
// not write in the temporary folder.
constexpr int temp_folder_closed = -3;

bool write_all(int fd, const void* data, std::size_t size)
{
	return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

} // namespace

std::optional<Run> run_unprivileged(std::string_view name, const std::filesystem::path& dir,
                                    std::string_view local_time,
                                    std::initializer_list<std::string_view> arguments)
{
	if (::geteuid() != 0)
		return run_program(name, dir, local_time, arguments);
	if (windows_programs())
		return std::nullopt;
	int out[2];
	if (::pipe(out) != 0)
		return std::nullopt;
	pid_t pid = ::fork();
	if (pid == 0) {
		// The child hands back the status, the length of the output, the
		// output and the errors; a status of -2 says it could not run.
		::close(out[0]);
		int status = -2;
		Run r;
		if (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
		    ::access(dir.c_str(), R_OK | X_OK) == 0 &&
		    ::access(programs_under_test().path_of(name).c_str(), X_OK) == 0) {
			// A run keeps its standard error in a file of the temporary folder.
			if (::access(std::filesystem::temp_directory_path().c_str(), W_OK | X_OK) != 0) {
				status = temp_folder_closed;
			} else {
				r = run_program(name, dir, local_time, arguments);
				status = r.status;
			}
		}
		std::uint64_t output_size = r.output.size();
		bool sent = write_all(out[1], &status, sizeof status) &&
		            write_all(out[1], &output_size, sizeof output_size) &&
		            write_all(out[1], r.output.data(), r.output.size()) &&
		            write_all(out[1], r.errors.data(), r.errors.size());
		::_exit(sent ? 0 : 1);
	}
	::close(out[1]);
	std::string sent;
	char buf[4096];
	for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
		sent.append(buf, static_cast<std::size_t>(n));
	::close(out[0]);
	int child = 0;
	::waitpid(pid, &child, 0);
	int status = -2;
	std::uint64_t output_size = 0;
	constexpr std::size_t head = sizeof status + sizeof output_size;
	if (!WIFEXITED(child) || WEXITSTATUS(child) != 0 || sent.size() < head)
		return std::nullopt;
	std::memcpy(&status, sent.data(), sizeof status);
	std::memcpy(&output_size, sent.data() + sizeof status, sizeof output_size);
	if (status == temp_folder_closed)
		[] {
			GTEST_SKIP() << "the board's account (uid " << nobody << ") may not write in the temporary folder "
			             << std::filesystem::temp_directory_path() << " (TMPDIR), where a run keeps its "
			             << "standard error; set TMPDIR to a folder that account may write in";
		}();
	if (status == -2 || status == temp_folder_closed || sent.size() - head < output_size)
		return std::nullopt;
	Run r;
	r.status = status;
	r.output = sent.substr(head, output_size);
	r.errors = sent.substr(head + output_size);
	return r;
}

Run run_with_fault(std::string_view name, const std::filesystem::path& dir, std::string_view plan)
{
	return run_program(name, dir, {}, {}, std::string(fault_variable) + "=" + std::string(plan));
}

Run run_program(std::string_view name, const std::filesystem::path& dir, std::string_view local_time,
                std::initializer_list<std::string_view> arguments, std::string_view environment)
{
	Run run = run_program(programs_under_test(), name, dir, local_time, arguments, environment);
	if (windows_programs()) {
		// Text mode wrote every "\n" as CR LF; this undoes exactly that.
		for (std::string* text : {&run.output, &run.errors}) {
			std::string lf;
			for (std::size_t i = 0; i < text->size(); ++i) {
				if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n'))
					lf += (*text)[i];
			}
			*text = std::move(lf);
		}
	}
	return run;
}

EnvironmentVariable::EnvironmentVariable(const char* name, const std::optional<std::string>& value)
    : name_(name)
{
	if (const char* v = std::getenv(name))
		before_ = v;
	if (value)
		::setenv(name, value->c_str(), 1);
	else
		::unsetenv(name);
}

EnvironmentVariable::~EnvironmentVariable()
{
	if (before_)
		::setenv(name_, before_->c_str(), 1);
	else
		::unsetenv(name_);
}

LocalZone::LocalZone(const char* tz)
{
	tz_.emplace("TZ", std::string(tz));
	::tzset();
}

LocalZone::~LocalZone()
{
	tz_.reset();
	::tzset();
}

void ScratchDir::SetUp()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "yrt-test-XXXXXX").string();
	char* made = ::mkdtemp(pattern.data());
	ASSERT_NE(made, nullptr);
	dir_ = made;
}

void ScratchDir::TearDown()
{
	std::error_code ignored;
	std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
	                             std::filesystem::perm_options::add, ignored);
	std::filesystem::remove_all(dir_, ignored);
}

std::string walk_name(Walk walk)
{
	return walk == Walk::mapped ? "mapped" : "write_path";
}

std::string walked_name(const ::testing::TestParamInfo<Walk>& info)
{
	return walk_name(info.param);
}

WalkChoice::WalkChoice(Walk walk)
    : variable_(write_path_variable, walk == Walk::write_path ? std::optional<std::string>("1") : std::nullopt)
{
}

namespace {

// Read once, before main, as the seam reads it.
const bool started_with_write_path = std::getenv(write_path_variable) != nullptr;

} // namespace

bool walks_here(Walk walk)
{
	if ((walk == Walk::write_path) == started_with_write_path)
		return true;
	const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
	const std::string filter =
	    "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
	const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
	const Run run = run_program(ProgramSet{self.parent_path().string(), "", ""}, self.filename().string(),
	                            std::filesystem::current_path(), {}, {filter});
	if (run.status == 0 && run.output.find("[  SKIPPED ] 1 test") != std::string::npos)
		[&] { GTEST_SKIP() << "as in a run of its own with the " << walk_name(walk) << " walk"; }();
	else if (run.status != 0 || run.output.find("[  PASSED  ] 1 test") == std::string::npos)
		ADD_FAILURE() << "in a run of its own with the " << walk_name(walk) << " walk:\n"
		              << run.output << run.errors;
	return false;
}

} // namespace yrt::test
