# Thin wrapper around CMake. `make`, `make test`, `make demo`, `make install PREFIX=...`,
# `make sanitize`, `make fuzz`, `make sweep`, `make windows`, `make test-windows`.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
WINBUILD ?= build-windows
WINCMAKE = cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
# The Linux build that the Windows listings are compared with has the
# Windows build's decoders: none of the optional libraries.
NODECODERS = -DCMAKE_DISABLE_FIND_PACKAGE_LibLZMA=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON \
             -DCMAKE_DISABLE_FIND_PACKAGE_BZip2=ON -DCMAKE_DISABLE_FIND_PACKAGE_zstd=ON

.PHONY: all build test demo install sanitize fuzz fuzz-build sweep bench windows test-windows clean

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
	@bash bench/run.sh $(BUILD)/bench/work ./$(BUILD)/arv $(BUILD)/bench/floor

sweep: build
	@ARV_SWEEP_VARIANTS=$${ARV_SWEEP_VARIANTS:-400} ./$(BUILD)/tests/arv_tests --gtest_filter='DamagedFiles.*'

# build-windows/arv.exe, cross-built with mingw-w64 and linked statically.
windows:
	@$(WINCMAKE) -DARV_TESTS=OFF >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS) --target arv

# The test program for Windows under wine, and the listings of samples/ by
# arv.exe compared byte for byte with the Linux build's.
test-windows:
	@$(WINCMAKE) -DARV_TESTS=ON >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS)
	@cmake -S . -B $(WINBUILD)-ref -DCMAKE_BUILD_TYPE=Release -DARV_TESTS=OFF $(NODECODERS) >/dev/null
	@cmake --build $(WINBUILD)-ref -j $(JOBS) --target arv
	@bash tests/support/run_windows.sh $(WINBUILD) $(WINBUILD)-ref

clean:
	@rm -rf $(BUILD) build-sanitize build-fuzz $(WINBUILD) $(WINBUILD)-ref
