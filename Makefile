# Thin wrapper over CMake: every target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Extra CMake options for every build, e.g. CMAKE_FLAGS=-DZELKOR_WERROR=ON.
CMAKE_FLAGS ?=
# The sanitized and the fuzzing builds live beside the normal one.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = y4m_reader_fuzzer argument_binder_fuzzer filter_fuzzer wave_fit_fuzzer wave_search_fuzzer

# The test programs of the threads that share a stream, for ThreadSanitizer.
TSAN_TARGETS = engine_tests spectrum_tests gst_tests

.PHONY: all install-deps configure build test test-sanitize test-tsan demo bench fuzz clean

all: build

install-deps:
	@bash scripts/install-deps

configure: install-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer in the
# command, the plug-in and every test program. An allocation too large for ASan returns
# null, as it would from the system allocator, so the code's own refusal is what is tested.
test-sanitize:
	@ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(MAKE) --no-print-directory test BUILD=$(ASAN_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DZELKOR_SANITIZE=ON"

# The engine's, FFTW's planner lock's and the GStreamer elements' tests (ctest label
# "threads") with ThreadSanitizer. The gst-launch-1.0 tests are left out: the program is
# not instrumented. tests/gst/tsan.supp says what of GLib and GStreamer is not reported.
test-tsan: install-deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELKOR_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=suppressions=$(CURDIR)/tests/gst/tsan.supp:allocator_may_return_null=1 \
	  ctest --output-on-failure -j $(JOBS) -L threads -E '^(Formats/CommandMatch|GstLaunch|ReadmeGstRecipeTest)\.'

# Each fuzz target for FUZZ_SECONDS, from the seeds in fuzz/corpus/<target>/; what it
# learns goes to $(FUZZ_BUILD)/corpus/<target>/, crashing inputs to $(FUZZ_BUILD)/crashes/.
fuzz:
	@bash scripts/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZELKOR_FUZZ=ON -DZELKOR_SANITIZE=ON -DZELKOR_BUILD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@mkdir -p $(FUZZ_BUILD)/crashes
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t > $(FUZZ_BUILD)/$$t.log 2>&1 \
	    || { tail -n 60 $(FUZZ_BUILD)/$$t.log; echo "fuzz: $$t failed, input in $(FUZZ_BUILD)/crashes/"; exit 1; }; \
	  grep -E '^stat::number_of_executed_units|^#[0-9]+[[:space:]]+DONE' $(FUZZ_BUILD)/$$t.log; \
	done

demo: build
	@$(BUILD)/zelkor demo out/demo

bench: build
	@$(BUILD)/zelkor_bench
	@$(BUILD)/zelkor_wave_bench
	@bash bench/compare-ffmpeg.sh $(BUILD)
	@bash bench/compare-gst.sh $(BUILD)
	@bash bench/subtract_whole.sh $(BUILD)
	@bash bench/compare-containers.sh $(BUILD)
	@bash bench/gains.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
