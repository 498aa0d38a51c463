# Finds the libraries the tests and benchmarks need and names the Debian
# package to install when one is missing.
find_program(NUMORA_NINJA ninja)

if(NUMORA_TESTS)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
        message(FATAL_ERROR "GoogleTest not found: apt-get install libgtest-dev")
    endif()
    include(GoogleTest)
endif()
if(NUMORA_BENCH)
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        message(FATAL_ERROR "Google Benchmark not found: apt-get install libbenchmark-dev")
    endif()
endif()
