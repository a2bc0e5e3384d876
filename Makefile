# Thin wrapper around CMake. `make demo` and `make test` each do the whole
# set-up: packages, configure, build, registration, then the demo or the tests.
# `make package` builds the Debian packages.
BUILD ?= build
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)
# More options for ctest (CI leaves the packaging tests out of the sanitizer run).
CTEST_ARGS ?=

.PHONY: all setup configure build register demo test bench package clean

all: build

setup:
	./scripts/bootstrap

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

register: build
	cmake --build $(BUILD) --target register

demo: register
	./scripts/demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300 $(CTEST_ARGS)

# The Debian packages (libtsplatform1, tessaly and tessaly-dev, each
# <name>_<version>_<arch>.deb in $(BUILD)/), from this build.
package: build
	cmake --build $(BUILD) --target package

bench: build
	./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD)
