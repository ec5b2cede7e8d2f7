# The two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# Extra configure options for a new build folder, e.g. CMAKE_FLAGS=-DSTOCKARO_BUILD_GUI=OFF.
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-fast package bench fuzz clean format

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  gen=""; if command -v ninja >/dev/null 2>&1; then gen="-G Ninja"; fi; \
	  cmake -S . -B $(BUILD_DIR) $$gen -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD_DIR) --parallel

run: build
	$(BUILD_DIR)/bin/stockaro

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2

# Every test but those labelled slow (locks, LibreOffice, large archives).
test-fast: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 -LE slow

# The Debian package, build/stockaro_<version>_amd64.deb.
package: build
	cd $(BUILD_DIR) && cpack

bench: build
	cmake --build $(BUILD_DIR) --target benchmarks

# The fuzzers, built with clang and the sanitizers in a tree of their own, each run for
# FUZZ_SECONDS from the stored corpus; new inputs go to $(FUZZ_DIR)/corpus, crashes to
# $(FUZZ_DIR)/crash-*. Copy an input worth keeping into fuzz/corpus/ so every test run
# replays it.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZERS = numbers record csv xlsx ods journal

fuzz:
	@bash scripts/install-deps.sh --fuzz
	@if [ ! -f $(FUZZ_DIR)/CMakeCache.txt ]; then \
	  gen=""; if command -v ninja >/dev/null 2>&1; then gen="-G Ninja"; fi; \
	  cmake -S . -B $(FUZZ_DIR) $$gen -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DSTOCKARO_FUZZ=ON; \
	fi
	cmake --build $(FUZZ_DIR) --parallel 2 --target $(addprefix fuzz_,$(FUZZERS))
	@set -e; for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$f; \
	  echo "== fuzz_$$f: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_DIR)/bin/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/crash-$$f- $(FUZZ_DIR)/corpus/$$f fuzz/corpus/$$f; \
	done

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
