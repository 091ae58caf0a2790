# Thin wrapper around CMake; the build lives in build/, binaries in build/bin/.
BUILD ?= build
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all setup configure build test run install package clean format

all: build

# Installs the Debian packages the build needs, when some are missing; on a
# machine that has them all it only asks dpkg.
setup:
	@bash scripts/setup

# Configuring every time is cheap and picks up folders that appeared since.
configure: setup
	@cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j 4

# Only the programs and what they read at run time, not the tests.
run: configure
	cmake --build $(BUILD) --target programs
	$(BUILD)/bin/optrun run $(RUN_ARGS)

# DESTDIR, when given, is put before PREFIX, as for any staged install.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
