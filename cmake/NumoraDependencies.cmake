# Finds the libraries the tests and benchmarks need and names the Debian
# package to install when one is missing.
find_program(NUMORA_NINJA ninja)

# NUMORA_BUILD_GTEST builds GoogleTest from NUMORA_GTEST_SOURCE (Debian's
# tree of package googletest) with this build's compiler and flags: for a
# cross compiler, -stdlib=libc++ or an instrumenting sanitizer, where the
# installed libraries do not fit.
if(NUMORA_TESTS)
    find_package(Threads REQUIRED)
    if(NUMORA_BUILD_GTEST)
        if(NOT EXISTS ${NUMORA_GTEST_SOURCE}/googletest/CMakeLists.txt)
            message(FATAL_ERROR "No GoogleTest sources in ${NUMORA_GTEST_SOURCE}: apt-get install googletest")
        endif()
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(${NUMORA_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        if(NOT TARGET GTest::gtest) # GoogleTest before 1.11 names no GTest:: targets
            add_library(GTest::gtest ALIAS gtest)
            add_library(GTest::gtest_main ALIAS gtest_main)
        endif()
    else()
        find_package(GTest QUIET)
        if(NOT GTest_FOUND)
            message(FATAL_ERROR "GoogleTest not found: apt-get install libgtest-dev")
        endif()
    endif()
    include(GoogleTest)
endif()
if(NUMORA_BENCH)
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        message(FATAL_ERROR "Google Benchmark not found: apt-get install libbenchmark-dev")
    endif()
endif()
