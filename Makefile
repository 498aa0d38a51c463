# Two entry points: `make run` starts the calculator, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build configure bench fuzz clean windows windows-zip

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/numora ]; then exec $(BUILD)/bin/numora; \
	else echo "numora is not built yet: this build has no numora target"; exit 1; fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMORA_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bench/run_all.sh build-bench

# The Windows programs (x86-64, static) cross-built with MinGW-w64 into
# build-windows/bin; their tests run under Wine (ctest in build-windows).
windows:
	@cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
	       -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
	@cmake --build build-windows -j $(JOBS)

windows-zip: windows
	@cmake --build build-windows --target windows-zip

clean:
	rm -rf $(BUILD) build-bench build-asan build-fuzz build-windows
