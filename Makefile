# make run   installs what is missing, builds and starts Ferrolin
# make test  installs what is missing, builds and runs every test
.PHONY: setup build run test clean

JOBS ?= $(shell nproc)

setup:
	bash scripts/setup.sh

build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	./build/ferrolin

test: build
	bash scripts/run-tests.sh

clean:
	rm -rf build build-fuzz
