# make run       installs what is missing, builds the program alone and starts it
# make test      installs what is missing, builds everything and runs every test
# make sanitize  builds and runs every test under the address and undefined-behaviour sanitizers
# make fuzz      builds the fuzzers (installs their clang first); scripts/fuzz.sh runs one
# JOBS=N limits the parallel compile jobs (default: every core; the sanitizer build: 3).
.PHONY: setup configure run test sanitize fuzz clean

JOBS ?= $(shell nproc)
SANITIZE_JOBS ?= 3

setup:
	bash scripts/setup.sh

configure: setup
	cmake --preset default

run: configure
	cmake --build --preset default -j $(JOBS) --target ferrolin
	./build/ferrolin

test: configure
	cmake --build --preset default -j $(JOBS)
	JOBS=$(JOBS) bash scripts/run-tests.sh default

sanitize: setup
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(SANITIZE_JOBS)
	JOBS=$(SANITIZE_JOBS) bash scripts/run-tests.sh sanitize

fuzz:
	bash scripts/setup.sh --fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers

clean:
	rm -rf build build-fuzz build-sanitize
