# Numeric library loops: ns per gcd step, ns per poisson and binomial term.
foreach(width 80 48)
    add_executable(library_loops_bench_${width} ${CMAKE_CURRENT_LIST_DIR}/library_loops.cpp)
    target_link_libraries(library_loops_bench_${width} PRIVATE numora_numeric_${width}
                          benchmark::benchmark)
endforeach()
