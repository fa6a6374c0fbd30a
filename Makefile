# Thin wrapper over CMake and CTest. `make test` is what CI runs: every
# suite below that this machine can run.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test test-native demo clean

all: build

build:
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Each suite adds itself to TEST_SUITES below.
TEST_SUITES = test-native

test: $(TEST_SUITES)

test-native: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-*
