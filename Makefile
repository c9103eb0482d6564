# The two commands of the README: `make run` and `make test`; `make bench` prints the benchmarks' figures;
# `make gallery` draws every component and window into PNG files in light and dark.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench gallery clean

setup:
	@bash scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/talvoren

test: build
	bash scripts/test-session ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash scripts/bench $(BUILD) $(BENCH)

gallery: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tests/talvoren-gallery $(BUILD)/gallery

clean:
	rm -rf $(BUILD)
