# Trawlet: the two commands that matter are `make run` and `make test`.
# Every target installs what is missing first, so a fresh Debian 12 machine
# needs nothing else.

BUILD       ?= build/release
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)
# WERROR=ON: compiler warnings are errors (.ci/run sets it).
WERROR      ?= OFF
CMAKE_GEN   := -G Ninja

# run: checks for a display, installs what running needs, builds the
# program, its capture helper and the help file (no tests), gives the helper
# its capabilities and starts Trawlet as you from run/. Without root or sudo
# it prints the commands for root and goes on as far as it can.
.PHONY: all run deps build debug test package test-sanitize test-asan test-tsan fuzz bench tidy format-check clean

all: build

run:
	@./scripts/run-trawlet.sh --check-display
	@./scripts/install-deps.sh run || [ $$? -eq 3 ]
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTRAWLET_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@./scripts/run-trawlet.sh $(BUILD)

deps:
	@./scripts/install-deps.sh test

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTRAWLET_TESTS=ON -DTRAWLET_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

debug: deps
	@cmake -S . -B build/debug $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build/debug -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# package: the Debian packages, built by dpkg-buildpackage from a copy of
# the tree (no tests): build/package/trawlet_VERSION_ARCH.deb, its debug
# symbols and the source package (.dsc).
package:
	@./scripts/install-deps.sh package
	@DEB_BUILD_OPTIONS="parallel=$(JOBS)" ./scripts/build-package.sh build/package

# ASan+UBSan over every test, then a bounded run of each fuzzer, then the
# threading and capture tests under ThreadSanitizer (the core only: Qt's
# own libraries are not instrumented, so TSan would only see noise there).
test-sanitize: test-asan fuzz test-tsan

test-asan: deps
	@cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DTRAWLET_SANITIZE=address,undefined -DTRAWLET_FUZZ=ON \
	  -DTRAWLET_WERROR=$(WERROR) >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ctest --output-on-failure -j $(JOBS)

fuzz: test-asan
	@./scripts/run-fuzzers.sh build/asan/fuzz $(FUZZ_SECONDS)

test-tsan: deps
	@cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DTRAWLET_SANITIZE=thread -DTRAWLET_GUI=OFF \
	  -DTRAWLET_WERROR=$(WERROR) >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -L threads -j $(JOBS)

bench: deps
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTRAWLET_BENCH=ON -DTRAWLET_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@./scripts/run-benchmarks.sh build/bench/bench

# tidy: clang-tidy with .clang-tidy over src/, against the Release tree's
# compile commands.
tidy: build
	@./scripts/check-tidy.sh $(BUILD)

# format-check: every C++ file laid out as .clang-format says
# (scripts/check-format.sh --fix lays them out so).
format-check: deps
	@./scripts/check-format.sh

clean:
	rm -rf build
