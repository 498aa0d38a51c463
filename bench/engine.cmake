# Engine throughput: EvaluateLine lines per second for a fixed mix and
# FormatNumber calls per second, one binary per number type.
foreach(width 80 48)
    add_executable(engine_bench_${width} ${CMAKE_CURRENT_LIST_DIR}/engine_eval_bench.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/engine_format_bench.cpp)
    target_link_libraries(engine_bench_${width} PRIVATE numora_engine_${width}
                          benchmark::benchmark benchmark::benchmark_main)
endforeach()
