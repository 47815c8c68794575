# Thin wrapper around CMake: `make` builds, `make test` runs every test, `make demo` starts the demo board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps configure test demo bench fuzz install deb clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/install-deps test

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	cmake --build $(BUILD) --target demo_board
	cd $(BUILD)/demo && ../maildig

# Speed against grep and ripgrep on generated 1 GiB message files of long and of short messages, then on
# a base of 64 conferences cut from the first; never part of `make test`.
bench: all
	@tools/install-deps bench
	tools/bench/run-bench $(BUILD)
	tools/bench/run-base-bench $(BUILD)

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
