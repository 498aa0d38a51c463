# Two entry points: `make run` starts the calculator, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build configure bench fuzz web windows windows-zip clean

configure:
	@command -v cmake >/dev/null || { echo "cmake not found: apt-get install cmake" >&2; exit 1; }
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The six programs and what they link (no tests), so the first prompt comes
# quickly and every program the README names is there.
PROGRAMS = numora numora87 numora48 numhelp numshell num40
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	@exec $(BUILD)/bin/numora

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMORA_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bench/run_all.sh build-bench

# The static web site (WebAssembly through Debian's emscripten) in build-web/site.
web:
	@NODE_PATH=$${NODE_PATH:-/usr/share/nodejs} emcmake cmake -S . -B build-web -G Ninja \
		-DCMAKE_BUILD_TYPE=Release -DNUMORA_TESTS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR=node >/dev/null
	@NODE_PATH=$${NODE_PATH:-/usr/share/nodejs} cmake --build build-web --target site -j $(JOBS)

# The Windows programs (x86-64, static) cross-built with MinGW-w64 into
# build-windows/bin; their tests run under Wine (ctest in build-windows).
windows:
	@cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMORA_BUILD_GTEST=ON \
	       -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
	@cmake --build build-windows -j $(JOBS)

windows-zip: windows
	@cmake --build build-windows --target windows-zip

clean:
	rm -rf $(BUILD) build-bench build-asan build-libcxx build-fuzz build-web build-windows
