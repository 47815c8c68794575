# Thin wrapper around CMake: `make` builds, `make test` runs every test, `make demo` starts the demo board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

# One line a step: CMake's progress, without make's lines for each directory it enters.
MAKEFLAGS += --no-print-directory

.PHONY: all configure configure-tests test demo bench bench-regex fuzz install deb clean

all: configure
	@echo "Building the programs, the screen file and the demo board in $(BUILD)/"
	@cmake --build $(BUILD) -j $(JOBS)

# The programs need only the packages they link: a build directory that `make` starts has no tests.
# CMake's report of what it found is left out; its warnings and errors still show.
configure:
	@tools/install-deps build
	@test -f $(BUILD)/CMakeCache.txt || { echo "Configuring $(BUILD)/ with CMake"; \
	  cmake -S . -B $(BUILD) -DMAILDIG_TESTS=OFF $(CMAKE_FLAGS) >/dev/null; }

# The test packages too, and the tests turned on in the build directory, whoever started it.
configure-tests:
	@tools/install-deps test
	@grep -qx 'MAILDIG_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  { echo "Configuring $(BUILD)/ with CMake, the tests included"; \
	    cmake -S . -B $(BUILD) -DMAILDIG_TESTS=ON $(CMAKE_FLAGS) >/dev/null; }

test: configure-tests
	@echo "Building the programs and the tests in $(BUILD)/"
	@cmake --build $(BUILD) -j $(JOBS)
	@echo "Running the tests"
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Only what the demo needs, so that it starts soon after a fresh clone, whatever else the build
# directory is set up to build.
demo: configure
	@echo "Building maildig, its screen file and the demo board in $(BUILD)/"
	@cmake --build $(BUILD) -j $(JOBS) --target maildig demo_board
	@echo "Starting maildig in $(BUILD)/demo: F1 for help, Esc to end it"
	@cd $(BUILD)/demo && ../maildig

# Speed against grep and ripgrep on generated 1 GiB message files of long and of short messages, then on
# a base of 64 conferences cut from the first; whole words, regular expressions and 1000 words from a
# file on both files; a daily packet imported into bases of 1 and 10 GiB (MAILDIG_BENCH_IMPORT_SIZES=64M,256M
# for others) beside cat appending to an mbox; then one file on 1, 2, 4, 8 and every core, drawn as a chart
# with a profile; last, a folder of 1,000 packets and one of 200,000 messages searched where they lie,
# beside ugrep; never part of `make test`.
bench: all
	@tools/install-deps bench
	tools/bench/run-bench $(BUILD)
	tools/bench/run-base-bench $(BUILD)
	tools/bench/run-import-bench $(BUILD)
	tools/bench/run-terms-bench $(BUILD)
	tools/bench/run-cores-bench $(BUILD)
	tools/bench/run-packet-bench $(BUILD)

# Vectorscan, RE2 and PCRE2 measured on the search benchmark's message files beside ripgrep, for the
# choice of maildig-search's regular-expression library; never part of `make test`.
bench-regex: configure
	@tools/install-deps bench
	@cmake -S . -B $(BUILD) -DMAILDIG_BENCH_REGEX=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target regexcandidates
	tools/bench/run-regex-bench $(BUILD)

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS.
fuzz:
	@tools/install-deps ci
	tools/fuzz/run-fuzz $(FUZZ_SECONDS)

# Installs the programs and their manual pages under PREFIX (and DESTDIR, when set).
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package of the programs, their manual pages and maildig.scr, as $(BUILD)/maildig_*.deb.
deb: all
	@tools/install-deps deb
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
