# Thin wrapper around CMake: `make` builds, `make test` runs every test, `make demo` starts the demo board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure test demo clean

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

clean:
	rm -rf $(BUILD)
