# SPDX-License-Identifier: MIT
# Thin wrapper over CMake and CTest. `make test` is what CI runs: every
# suite below that this machine can run.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test test-native test-sanitize test-fuzz test-windows test-windows-skipped demo package test-package screenshots clean

all: build

# The native build sets every option it relies on, so that a $(BUILD) first
# configured otherwise (the README's install step turns the tests off) still
# builds and runs the current tests. The test builds have the fault-injection
# seam, which `cmake --install` refuses: a build of them is never installed.
# The test builds journal the month close in spans of TEST_SPAN_RECORDS
# records rather than the programs' 16384, so that the close suites run on
# boards of a few spans in seconds; the tests hold with either size.
TEST_SPAN_RECORDS ?= 32
NATIVE_OPTIONS = -DYRT_TESTS=ON -DYRT_FAULT_SEAM=ON -DYRT_SANITIZE=OFF -DYRT_FUZZ=OFF -DYRT_SPAN_RECORDS=$(TEST_SPAN_RECORDS)

build:
	cmake -S . -B $(BUILD) $(NATIVE_OPTIONS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Each suite adds itself to TEST_SUITES below; `test` itself comes last.
TEST_SUITES = test-native

# ctest's summary says "100% tests passed" however many tests skipped:
# after each run, tools/skipped-tests says how many did and why, even after
# a run that failed, whose status is kept.
SKIPPED_TESTS = sh tools/skipped-tests

test-native: build
	status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
		$(SKIPPED_TESTS) test-native $(BUILD); exit $$status

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
# A report ends the program that makes it with status 86, so it fails its
# test even where a test expects a program's plain failure (status 1).
# The runs on a date of their own preload libfaketime ahead of the sanitizer
# runtime (tools/on-date), which therefore must not insist on coming first. The leak check stops the program with
# ptrace; where that is not allowed (a trivial program fails under it), the
# suite runs without it and says so. DETECT_LEAKS=0 or 1 skips that probe.
SANITIZE_BUILD ?= build-asan
LEAK_PROBE = $(SANITIZE_BUILD)/leak-probe
DETECT_LEAKS ?=
SANITIZER_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=$$leaks:verify_asan_link_order=0:exitcode=86 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86
TEST_SUITES += test-sanitize

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DYRT_TESTS=ON -DYRT_FAULT_SEAM=ON -DYRT_SANITIZE=ON -DYRT_FUZZ=OFF \
		-DYRT_SPAN_RECORDS=$(TEST_SPAN_RECORDS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@leaks=$(DETECT_LEAKS); \
	if [ -z "$$leaks" ]; then \
		leaks=0; \
		echo 'int main() { return 0; }' | c++ -fsanitize=address -x c++ - -o $(LEAK_PROBE) 2>/dev/null && \
			ASAN_OPTIONS=detect_leaks=1 $(LEAK_PROBE) >/dev/null 2>&1 && leaks=1; \
	fi; \
	[ "$$leaks" = 1 ] || echo "test-sanitize: LeakSanitizer can't run here; leaks are not checked"; \
	status=0; $(SANITIZER_OPTIONS) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) || \
		status=$$?; $(SKIPPED_TESTS) test-sanitize $(SANITIZE_BUILD); exit $$status

# libFuzzer smoke runs: each target in fuzz/ for a few seconds from a fixed
# seed, starting from its corpus in fuzz/corpus/<name>. New inputs and crash
# files go to the build folder, never into the corpus kept in the
# repository. Where clang++ can't link a fuzzer, the suite says so and
# passes.
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_RUNS ?= -1
FUZZ_SECONDS ?= 5
FUZZ_NAMES = settings update_walk close_recovery bulletin
TEST_SUITES += test-fuzz

test-fuzz:
	@echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' | \
		$(FUZZ_CXX) -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null || \
		{ echo "test-fuzz: skipped: needs $(FUZZ_CXX) with libFuzzer (Debian: clang libclang-rt-14-dev)"; exit 0; }; \
	set -e; \
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DYRT_FUZZ=ON -DYRT_TESTS=OFF -DYRT_SANITIZE=OFF >/dev/null; \
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_NAMES)); \
	for name in $(FUZZ_NAMES); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/crashes; \
		$(FUZZ_BUILD)/bin/fuzz_$$name -seed=1 -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) \
			-artifact_prefix=$(FUZZ_BUILD)/crashes/$$name- \
			$(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name; \
	done

# The kit run on the sample board in sample/: the user file made from the
# readable listing, both bulletins written in a scratch copy of the board,
# $(DEMO_DIR), and shown converted from CP437 to UTF-8. It builds without the
# tests, in a folder of its own, so that it needs only CMake, a compiler and
# nlohmann-json (which yrtcheck is built with; Debian: nlohmann-json3-dev).
# With libfaketime at hand (tools/on-date) the bulletins are those of SAMPLE_DAY, the day of the
# screens pasted in README.md and of the pictures in docs/.
SAMPLE_DAY = 2026-11-15 12:00:00
DEMO_BUILD ?= build-demo
DEMO_DIR = $(DEMO_BUILD)/board
DEMO_BIN = $(abspath $(DEMO_BUILD))/bin

demo:
	@cmake -S . -B $(DEMO_BUILD) -DYRT_TESTS=OFF >/dev/null
	@cmake --build $(DEMO_BUILD) -j $(JOBS) >/dev/null
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)
	@cp sample/yrt_post.cfg $(DEMO_DIR)/
	@$(DEMO_BIN)/make_user_file sample/users.txt $(DEMO_DIR)/USERS.DAT
	@set -- env TZ=UTC sh "$(CURDIR)/tools/on-date" '$(SAMPLE_DAY)'; \
	if "$$@" true 2>/dev/null; then \
		echo "The sample board in $(DEMO_DIR), its bulletins as written on $(SAMPLE_DAY) UTC (libfaketime):"; else \
		set --; echo "The sample board in $(DEMO_DIR), its bulletins as written today" \
		"(libfaketime is not installed: they show today's date, not $(SAMPLE_DAY)):"; fi; \
	cd $(DEMO_DIR) && "$$@" $(DEMO_BIN)/yrtall && "$$@" $(DEMO_BIN)/yrtmonth
	@for f in yrt_all.asc yrt_month.asc; do \
		echo; echo "$$f:"; iconv -f CP437 -t UTF-8 $(DEMO_DIR)/$$f | tr -d '\r' || exit 1; \
	done

# The Debian package and the .tar.gz, from a release build of their own (no
# tests, no sanitizer), in $(PACKAGE_BUILD)/packages. test-package installs
# them into scratch roots and runs the programs and the manual pages from
# there, then renders the screenshots afresh and checks them against docs/.
#
# The release build takes the flags that dpkg-buildflags gives every Debian
# package, with all of Debian's hardening (fortified functions, a stack
# protector, relocations read-only and bound at start-up), or none where
# dpkg-buildflags is missing. CMake has no CPPFLAGS, so they go with the
# compiler's flags; the kit has no C sources, so CFLAGS has nothing to apply
# to. CMake's own Release flags (-O3 -DNDEBUG) come after these.
PACKAGE_BUILD ?= build-package
BUILDFLAGS = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1) 2>/dev/null)
PACKAGE_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DYRT_TESTS=OFF -DYRT_FAULT_SEAM=OFF \
	-DCMAKE_CXX_FLAGS='$(call BUILDFLAGS,CPPFLAGS) $(call BUILDFLAGS,CXXFLAGS)' \
	-DCMAKE_EXE_LINKER_FLAGS='$(call BUILDFLAGS,LDFLAGS)'
TEST_SUITES += test-package

package:
	cmake -S . -B $(PACKAGE_BUILD) $(PACKAGE_OPTIONS) >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

test-package: package
	sh packaging/test-package.sh $(PACKAGE_BUILD)
	SAMPLE_DAY='$(SAMPLE_DAY)' sh packaging/screenshots.sh --check $(PACKAGE_BUILD)

# docs/yrt_all.png and docs/yrt_month.png: the sample board's bulletins on
# SAMPLE_DAY, rendered with ansilove. Commit them, and the screens pasted in
# README.md (`make demo`), after a change to a screen.
screenshots:
	cmake -S . -B $(PACKAGE_BUILD) $(PACKAGE_OPTIONS) >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	SAMPLE_DAY='$(SAMPLE_DAY)' sh packaging/screenshots.sh $(PACKAGE_BUILD) docs

# The Windows build, cross-compiled with mingw-w64 through
# cmake/mingw-w64-x86_64.cmake, and the same whole-program tests run against
# its .exe files under Wine, headless, once every program is known to need
# no DLL beyond Windows' own. The month close's tests of the write path skip
# there: Windows has no other walk. The test program is the native one of
# $(WINHOST_BUILD); tests/windows/run-under-wine gives Wine a temporary
# prefix. The .zip is made from a release build of its own,
# $(WIN_PACKAGE_BUILD), without the tests' fault injection, which no package
# may carry. The suite joins `make test` where a mingw-w64 g++ and Wine are
# installed; elsewhere `make test` says it is skipped.
WIN_BUILD ?= build-win
WIN_PACKAGE_BUILD ?= build-win-package
WINHOST_BUILD ?= $(BUILD)
WIN_CAN_RUN := $(shell for cxx in x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix \
	x86_64-w64-mingw32-g++; do command -v $$cxx; done 2>/dev/null | head -n 1 | grep -q . && \
	command -v wine >/dev/null 2>&1 && echo yes)
ifeq ($(WIN_CAN_RUN),yes)
TEST_SUITES += test-windows
else
TEST_SUITES += test-windows-skipped
endif

test-windows-skipped:
	@echo "test-windows: skipped: needs a mingw-w64 g++ and Wine (Debian: g++-mingw-w64-x86-64-win32 wine wine64)"

test-windows:
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DYRT_TESTS=ON -DYRT_FAULT_SEAM=ON \
		-DYRT_SPAN_RECORDS=$(TEST_SPAN_RECORDS) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS)
	sh tests/windows/check-imports $(WIN_BUILD)/bin
	cmake -S . -B $(WINHOST_BUILD) $(NATIVE_OPTIONS) >/dev/null
	cmake --build $(WINHOST_BUILD) -j $(JOBS) --target yrt_tests
	status=0; sh tests/windows/run-under-wine $(WIN_BUILD)/bin \
		ctest --test-dir $(WINHOST_BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
		$(SKIPPED_TESTS) test-windows $(WINHOST_BUILD); exit $$status
	cmake -S . -B $(WIN_PACKAGE_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DYRT_TESTS=OFF -DYRT_FAULT_SEAM=OFF >/dev/null
	cmake --build $(WIN_PACKAGE_BUILD) -j $(JOBS) --target package >/dev/null
	sh packaging/check-windows-zip $(WIN_PACKAGE_BUILD)/packages

clean:
	rm -rf $(BUILD) build-*

# After every suite has added itself: make reads a rule's prerequisites as
# it meets the rule.
test: $(TEST_SUITES)
