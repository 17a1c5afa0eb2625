# make demo: install what is missing, then run a short example.
# make test: install what is missing, then run every test: the native tests
#            built with g++; the same tests built with clang in the fuzz
#            build (build/fuzz, every library under AddressSanitizer,
#            UndefinedBehaviorSanitizer and coverage instrumentation), run
#            there through ctest with leak detection; a short run of every
#            fuzz target from that build; pytest over the installed package.
# make fuzz: run every fuzz target for FUZZ_SECONDS (default 60) each,
#            FUZZ_PARALLEL at a time (default 1); not part of CI.
PY ?= python3
JOBS ?= $(shell nproc)
NATIVE := build/native
# The clang build that fuzz/run.py configures: fuzz targets and the native
# tests, under the sanitizers.
SANITIZED := build/fuzz
CMAKE_GEN := -G Ninja
# The test builds keep line tables only (enough for sanitizer and debugger
# stack traces); full debug information costs a third of the compile time.
NATIVE_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
TESTKIT_PATH := $(CURDIR)/$(NATIVE)/python

.PHONY: all deps install native sanitized test test-native test-sanitized test-fuzz-smoke test-python fuzz demo bench clean

all: native

deps:
	@PY=$(PY) tools/install-deps.sh

install: deps
	$(PY) -m pip install -q --no-build-isolation --no-deps ./stubs/tarn_well
	$(PY) -m pip install -q --no-build-isolation ".[test]"

native: deps
	cmake -S . -B $(NATIVE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(NATIVE_FLAGS) \
	  -DPLENWICK_BUILD_MODULE=OFF -DPLENWICK_BUILD_TESTS=ON -DPLENWICK_BUILD_TESTKIT=ON
	cmake --build $(NATIVE) -j $(JOBS)

sanitized: deps
	JOBS=$(JOBS) $(PY) fuzz/run.py build

test-native: native
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

test-sanitized: sanitized
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZED) --output-on-failure -j $(JOBS)

test-python: install native
	PLENWICK_TESTKIT_PATH=$(TESTKIT_PATH) $(PY) -m pytest -q tests/python

test-fuzz-smoke: deps
	JOBS=$(JOBS) $(PY) fuzz/run.py smoke

test: test-native test-sanitized test-fuzz-smoke test-python

FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
fuzz: deps
	JOBS=$(JOBS) $(PY) fuzz/run.py fuzz --seconds $(FUZZ_SECONDS) --parallel $(FUZZ_PARALLEL)

demo: install native
	PLENWICK_TESTKIT_PATH=$(TESTKIT_PATH) $(PY) examples/demo.py

bench: install native
	PLENWICK_TESTKIT_PATH=$(TESTKIT_PATH) $(PY) bench/run.py

clean:
	rm -rf build
