# make demo: install what is missing, then run a short example.
# make test: install what is missing, then run every test (native, native
#            under AddressSanitizer and UndefinedBehaviorSanitizer, a short
#            run of every fuzz target, Python).
# make fuzz: run every fuzz target for FUZZ_SECONDS (default 60) each,
#            FUZZ_PARALLEL at a time (default 1); not part of CI.
PY ?= python3
JOBS ?= $(shell nproc)
NATIVE := build/native
SANITIZED := build/sanitized
CMAKE_GEN := -G Ninja
# The test builds keep line tables only (enough for sanitizer and debugger
# stack traces); full debug information costs a third of the compile time.
# The sanitized build is optimised less: its run is short, its compile long.
NATIVE_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
SANITIZED_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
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
	cmake -S . -B $(SANITIZED) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(SANITIZED_FLAGS) -DPLENWICK_SANITIZE=ON \
	  -DPLENWICK_BUILD_MODULE=OFF -DPLENWICK_BUILD_TESTS=ON -DPLENWICK_BUILD_TESTKIT=OFF
	cmake --build $(SANITIZED) -j $(JOBS)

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
