# Number types: Float48 and 80-bit primitive throughput (x87 and emulation),
# and the Float48 accuracy sweep against a high-precision reference.
add_executable(number_bench ${CMAKE_CURRENT_LIST_DIR}/number_throughput.cpp)
target_link_libraries(number_bench PRIVATE numora_numeric_48 benchmark::benchmark
                      benchmark::benchmark_main)

add_executable(number_accuracy_sweep ${CMAKE_CURRENT_LIST_DIR}/number_accuracy.cpp)
target_link_libraries(number_accuracy_sweep PRIVATE numora_numeric_48)

find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
    add_custom_target(bench_number_accuracy
        COMMAND number_accuracy_sweep | ${Python3_EXECUTABLE}
                ${CMAKE_CURRENT_LIST_DIR}/number_accuracy_reference.py
        DEPENDS number_accuracy_sweep
        USES_TERMINAL)
endif()
