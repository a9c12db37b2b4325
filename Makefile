# Thin wrapper around CMake. `make`, `make test`, `make demo`, `make install PREFIX=...`,
# `make sanitize`, `make tsan`, `make fuzz`, `make sweep`, `make windows`, `make windows-deps`,
# `make test-windows`.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
WINBUILD ?= build-windows
# The decoder libraries cross-built for Windows, kept between runs.
WINDEPS ?= $(WINBUILD)/deps
WINCMAKE = cmake --no-warn-unused-cli -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
           -DARV_MINGW_PREFIX=$(abspath $(WINDEPS))/prefix

.PHONY: all build test demo install sanitize tsan fuzz fuzz-build sweep bench windows windows-deps test-windows clean

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@if [ -t 1 ]; then colour=-a+; else colour=; fi; ./$(BUILD)/arv 'samples/' -mt -mz $$colour

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

sanitize:
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DARV_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The same under ThreadSanitizer: the look-ahead's workers beside the
# program's thread.
tsan:
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARV_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && ctest --output-on-failure -j $(JOBS)

fuzz-build:
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARV_FUZZ=ON -DARV_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh build-fuzz

# The benchmark: ARV beside the floor program and the listers installed here
# (hyperfine), over a workload made once in $(BUILD)/bench/work.
bench: build
	@mkdir -p $(BUILD)/bench
	@$${CXX:-c++} -O2 -std=c++17 -o $(BUILD)/bench/floor bench/floor.cpp
	@[ -d $(BUILD)/bench/work/tree ] || python3 bench/make_workload.py $(BUILD)/bench/work
	@[ -d $(BUILD)/bench/work/large ] || python3 bench/make_workload.py --large $(BUILD)/bench/work
	@bash bench/run.sh $(BUILD)/bench/work ./$(BUILD)/arv $(BUILD)/bench/floor

sweep: build
	@ARV_SWEEP_VARIANTS=$${ARV_SWEEP_VARIANTS:-400} ./$(BUILD)/tests/arv_tests --gtest_filter='DamagedFiles.*'

# build-windows/arv.exe, cross-built with mingw-w64 and linked statically,
# with the decoders whose libraries could be had (it says which it lacks).
windows: windows-deps
	@$(WINCMAKE) -DARV_TESTS=OFF >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS) --target arv
	@bash cmake/mingw-w64-deps.sh --check $(WINDEPS) $(WINBUILD)

windows-deps:
	@JOBS=$(JOBS) bash cmake/mingw-w64-deps.sh $(WINDEPS)

# The test program for Windows under wine, and the listings of samples/ by
# arv.exe compared byte for byte with the Linux build's: $(BUILD) when
# arv.exe has every decoder, else a Linux build without the same ones.
test-windows: windows-deps
	@$(WINCMAKE) -DARV_TESTS=ON >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS)
	@bash cmake/mingw-w64-deps.sh --check $(WINDEPS) $(WINBUILD)
	@missing=$$(sed -n 's/^ARV_DECODERS_MISSING:INTERNAL=//p' $(WINBUILD)/CMakeCache.txt | tr ';' ' '); \
	if [ -z "$$missing" ]; then \
	  $(MAKE) --no-print-directory build && ref=$(BUILD); \
	else \
	  ref=$(WINBUILD)-ref; \
	  flags=$$(for p in ZLIB BZip2 LibLZMA zstd; do \
	    case " $$missing " in *" $$p "*) on=ON;; *) on=OFF;; esac; printf ' -DCMAKE_DISABLE_FIND_PACKAGE_%s=%s' $$p $$on; done); \
	  cmake -S . -B $$ref -DCMAKE_BUILD_TYPE=Release -DARV_TESTS=OFF $$flags >/dev/null && \
	  cmake --build $$ref -j $(JOBS) --target arv; \
	fi && bash tests/support/run_windows.sh $(WINBUILD) $$ref

clean:
	@rm -rf $(BUILD) build-sanitize build-fuzz $(WINBUILD) $(WINBUILD)-ref
