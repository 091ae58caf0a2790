# Thin wrapper around CMake; the build lives in build/, binaries in build/bin/.
BUILD ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all build test run clean format

all: build

# Configuring every time is cheap and picks up folders that appeared since.
build:
	@cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j 4

run: build
	@if [ -x $(BUILD)/bin/optrun ]; then $(BUILD)/bin/optrun run $(RUN_ARGS); \
	else echo "make run: optrun is not available yet"; fi

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
