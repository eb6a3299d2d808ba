# make run       installs what the program needs, builds the program alone and starts it
# make test      installs the test tools too, builds everything and runs every test
# make sanitize  builds and runs every test under the address and undefined-behaviour sanitizers
# make fuzz      builds the fuzzers (installs their clang first) and runs each over its seeds;
#                scripts/fuzz.sh runs one for longer
# JOBS=N limits the parallel compile jobs (default: every core; the sanitizer build: 3).
.PHONY: setup setup-test configure configure-test run test sanitize fuzz clean

JOBS ?= $(shell nproc)
SANITIZE_JOBS ?= 3

setup:
	bash scripts/setup.sh

setup-test:
	bash scripts/setup.sh --test

# The first configuration leaves out the tests and benchmarks, whose libraries come with
# `make test`; once that has turned them on they stay on.
configure: setup
	cmake --preset default $(if $(wildcard build/CMakeCache.txt),,-DFERROLIN_BUILD_TESTS=OFF -DFERROLIN_BUILD_BENCH=OFF)

configure-test: setup-test
	cmake --preset default -DFERROLIN_BUILD_TESTS=ON -DFERROLIN_BUILD_BENCH=ON

run: configure
	cmake --build --preset default -j $(JOBS) --target ferrolin
	./build/ferrolin

test: configure-test
	cmake --build --preset default -j $(JOBS)
	JOBS=$(JOBS) bash scripts/run-tests.sh default

sanitize: setup-test
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(SANITIZE_JOBS)
	JOBS=$(SANITIZE_JOBS) bash scripts/run-tests.sh sanitize

fuzz:
	bash scripts/setup.sh --fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	bash scripts/fuzz.sh seeds

clean:
	rm -rf build build-fuzz build-sanitize
