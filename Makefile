# Thin wrapper around CMake: `make` builds, `make test` runs every test, `make demo` starts the demo board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all configure configure-tests test demo bench fuzz install deb clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# The programs need only the packages they link: a build directory that `make` starts has no tests.
configure:
	@tools/install-deps build
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DMAILDIG_TESTS=OFF $(CMAKE_FLAGS)

# The test packages too, and the tests turned on in the build directory, whoever started it.
configure-tests:
	@tools/install-deps test
	@grep -qx 'MAILDIG_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  cmake -S . -B $(BUILD) -DMAILDIG_TESTS=ON $(CMAKE_FLAGS)

test: configure-tests
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	cmake --build $(BUILD) --target demo_board
	cd $(BUILD)/demo && ../maildig

# Speed against grep and ripgrep on a generated 1 GiB message file, then on a base of 64 conferences cut
# from it; never part of `make test`.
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
