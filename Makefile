# Thin wrapper around CMake: `make build`, `make test`, `make demo`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all build test demo bench deps clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The demo builds only its four programs, quietly: what the build says goes to
# $(BUILD)/demo-build.log and is shown only when the build fails.
DEMO_PROGRAMS = imputil 7300drv portdiag 7300sim

demo:
	@mkdir -p $(BUILD)
	@{ [ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD); } >$(BUILD)/demo-build.log 2>&1 && \
	  cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS) >>$(BUILD)/demo-build.log 2>&1 || \
	  { cat $(BUILD)/demo-build.log; exit 1; }
	@scripts/demo.sh $(BUILD)/bin

bench: build
	@scripts/bench.sh $(BUILD)/bin

clean:
	rm -rf $(BUILD)
