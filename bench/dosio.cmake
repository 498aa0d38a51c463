# dosio: console throughput of the stream back end (characters per second
# through INT 29h and the teletype, Google Benchmark), and the bytes the
# terminal back end writes for one character typed at the end of a line in
# inline mode (the probe on a pseudo-terminal: bench_dosio_inline).
add_executable(dosio_console_bench ${CMAKE_CURRENT_LIST_DIR}/dosio_console.cpp)
target_link_libraries(dosio_console_bench PRIVATE dosio benchmark::benchmark
                      benchmark::benchmark_main)

add_executable(dosio_inline_bytes ${CMAKE_CURRENT_LIST_DIR}/dosio_inline_bytes.cpp)
if(TARGET dosio_probe)
    add_custom_target(bench_dosio_inline
        COMMAND dosio_inline_bytes $<TARGET_FILE:dosio_probe>
        DEPENDS dosio_inline_bytes dosio_probe
        USES_TERMINAL)
endif()
