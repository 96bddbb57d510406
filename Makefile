# Front door. `make run` and `make test` are the two commands of the README; the rest are steps.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TOP := $(CURDIR)
ORIGIN ?= https://localhost:8443
CMAKE_COMMON := -G Ninja -DOMBREL_SERVICE_ORIGIN=$(ORIGIN) -DOMBREL_EXTRA_CA=$(TOP)/.state/tls/ca.pem

E2E_ORIGIN ?= https://localhost:18443

.PHONY: run test setup build build-asan build-fuzz build-e2e bench soak format clean

# Set up, build, start the local stand-in service with demo data and open the program.
run: build
	scripts/run.sh

# Set up, build every tree and run every test suite; ends with "N passed, N failed".
test: setup
	scripts/test.sh

setup:
	scripts/setup.sh

# Development build: the program, the service, the tests and the benchmarks.
build: setup
	cmake -S . -B build $(CMAKE_COMMON) >/dev/null
	cmake --build build -j $(JOBS)

# The C++ tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
build-asan: setup
	cmake -S . -B build-asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DOMBREL_SANITIZE=ON \
	  -DOMBREL_BUILD_SHELL=OFF -DOMBREL_BUILD_BENCH=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)

# Automation build for the program tests and the end-to-end tests: WebDriver may drive it, and
# it talks to a stand-in service started by the tests on its own port.
build-e2e: setup
	cmake -S . -B build-e2e -G Ninja -DOMBREL_SERVICE_ORIGIN=$(E2E_ORIGIN) \
	  -DOMBREL_EXTRA_CA=$(TOP)/.state/tls/ca.pem -DOMBREL_AUTOMATION=ON \
	  -DOMBREL_BUILD_TESTS=ON -DOMBREL_BUILD_BENCH=OFF >/dev/null
	cmake --build build-e2e -j $(JOBS) --target ombrel ombrel-service ombrel_test_service

# libFuzzer targets (clang).
build-fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_COMMON) -DOMBREL_FUZZ=ON -DOMBREL_BUILD_TESTS=OFF \
	  -DOMBREL_BUILD_SHELL=OFF -DOMBREL_BUILD_SERVICE=OFF -DOMBREL_BUILD_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)

# Benchmarks: print figures, assert nothing. Best run on a quiet machine.
bench: build build-e2e
	build/bench/core/ombrel_core_bench
	bench/service/run.sh build
	bench/service/people.sh build
	bench/shell/run.sh build-e2e
	bench/ui/casework.sh build-e2e
	bench/ui/templates.sh build-e2e
	bench/ui/labels.sh build-e2e
	bench/ui/documents.sh build-e2e
	bench/ui/casepage.sh build-e2e
	bench/ui/dashboard.sh build-e2e
	bench/ui/constituents.sh build-e2e
	bench/ui/palette.sh build-e2e
	bench/ui/scale.sh build-e2e
	bench/startup/run.sh build

# The working-day soak: OMBREL_SOAK_MINUTES (30 by default) of board moves, peeks, notes, calls,
# documents, searches, office switches, the palette and the dashboard; memory and the slowest
# interaction each minute, growth and slowest per kind against the targets at the end.
soak: build-e2e
	OMBREL_SOAK_MINUTES="$${OMBREL_SOAK_MINUTES:-30}" bench/soak/run.sh build-e2e

format:
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i
	if [ -f ui/package.json ]; then cd ui && npm run --silent format; fi

clean:
	rm -rf build build-asan build-fuzz build-e2e
