# Thin wrapper around CMake: `make build`, `make test`, `make demo`,
# `make sanitize`, `make fuzz`, `make install`, `make package`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
# The sanitizer and fuzzing builds keep folders of their own.
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_TIME ?= 60
FUZZ_PARALLEL ?= 4
FUZZ_TARGETS ?=
# make install PREFIX=P DESTDIR=D: the programs under D/P (DESTDIR as usual
# for staged installs).
PREFIX ?= /usr/local
DESTDIR ?=
MAKEFLAGS += --no-print-directory

.PHONY: all build test demo bench deps clean sanitize fuzz install package

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The demo installs what the build needs (scripts/install-deps.sh --build, as
# root; otherwise it names what is missing and stops), then builds only its
# four programs, quietly: what the build says goes to
# $(BUILD)/demo-build.log and is shown only when the build fails.
DEMO_PROGRAMS = imputil 7300drv portdiag 7300sim

demo:
	@echo "make demo: installing what the build needs, then building $(DEMO_PROGRAMS) (the first build takes a while) ..."
	@scripts/install-deps.sh --build
	@mkdir -p $(BUILD)
	@{ [ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD); } >$(BUILD)/demo-build.log 2>&1 && \
	  cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS) >>$(BUILD)/demo-build.log 2>&1 || \
	  { cat $(BUILD)/demo-build.log; exit 1; }
	@scripts/demo.sh $(BUILD)/bin

bench: build
	@scripts/bench.sh $(BUILD)/bin

# Every test built with AddressSanitizer and UndefinedBehaviorSanitizer;
# then the fitting engine's fits in threads with ThreadSanitizer (only the
# libraries the engine needs and that one test are built there).
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DKV_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_BUILD) -DKV_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_engine_threads
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets built with clang, libFuzzer and both sanitizers, each run
# for FUZZ_TIME seconds (FUZZ_PARALLEL at a time; FUZZ_TARGETS picks some).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# Only what is installed is built (the four programs, the compressed pages and
# changelog), and the programs go in stripped, as in the package.
install:
	@mkdir -p $(BUILD)
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS) kv_install_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package (build/kavren7300_VERSION_ARCH.deb), installing into /usr.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
