# Thin wrapper over CMake: every target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all install-deps configure build test demo bench fuzz clean

all: build

install-deps:
	@bash scripts/install-deps

configure: install-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@if [ -x $(BUILD)/zelkor ]; then $(BUILD)/zelkor demo out/demo; \
	else echo "demo: arrives with the zelkor command"; fi

bench: build
	@$(BUILD)/zelkor_bench
	@bash bench/compare-ffmpeg.sh $(BUILD)

clean:
	rm -rf $(BUILD)
