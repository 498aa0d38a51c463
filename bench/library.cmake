# Numeric library loops: ns per gcd step, ns per poisson and binomial term.
foreach(width 80 48)
    add_executable(library_loops_bench_${width} ${CMAKE_CURRENT_LIST_DIR}/library_loops.cpp)
    target_link_libraries(library_loops_bench_${width} PRIVATE numora_numeric_${width}
                          benchmark::benchmark)
endforeach()

# Functions whose written formula cancels: written formula and routine
# against a high-precision reference, per build (make bench_library_cancellation).
foreach(width 80 48)
    add_executable(library_cancellation_sweep_${width}
                   ${CMAKE_CURRENT_LIST_DIR}/library_cancellation.cpp)
    target_link_libraries(library_cancellation_sweep_${width} PRIVATE numora_numeric_${width})
endforeach()
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
    add_custom_target(bench_library_cancellation
        COMMAND library_cancellation_sweep_80 | ${Python3_EXECUTABLE}
                ${CMAKE_CURRENT_LIST_DIR}/library_cancellation.py
        COMMAND library_cancellation_sweep_48 | ${Python3_EXECUTABLE}
                ${CMAKE_CURRENT_LIST_DIR}/library_cancellation.py
        DEPENDS library_cancellation_sweep_80 library_cancellation_sweep_48
        USES_TERMINAL)
endif()
