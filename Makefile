# Thin wrapper around CMake; the build lives in build/, binaries in build/bin/.
BUILD ?= build
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all setup configure build test run install package clean format fuzz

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

# Each harness for FUZZ_SECONDS, in its own clang build. New inputs go to the
# build folder's corpus; the checked-in seeds in fuzz/corpus/ stay as they are.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
# The harnesses work in a scratch folder of their own: paths given to them are absolute.
FUZZ_OUT = $(abspath $(FUZZ_BUILD))
FUZZ_HARNESSES := variator_cfg variator_local variator_sel variator_arc variator_state \
	selector_cfg selector_ini selector_var optrun_result optrun_summary campaign_file

fuzz:
	@cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) --target fuzz_harnesses
	@mkdir -p $(FUZZ_OUT)/crashes
	@for h in $(FUZZ_HARNESSES); do \
	  echo "fuzz: $$h for $(FUZZ_SECONDS) s"; \
	  mkdir -p $(FUZZ_OUT)/corpus/$$h || exit 1; \
	  $(FUZZ_OUT)/bin/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_OUT)/crashes/$$h- \
	    $(FUZZ_OUT)/corpus/$$h $(CURDIR)/fuzz/corpus/$$h 2>$(FUZZ_OUT)/fuzz_$$h.log \
	    || { tail -n 40 $(FUZZ_OUT)/fuzz_$$h.log; exit 1; }; \
	  grep -E "stat::number_of_executed_units" $(FUZZ_OUT)/fuzz_$$h.log; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
