# libFuzzer targets for the state-file reader, one per number type: any bytes
# as the state file, read at start-up and written back at exit.
foreach(width 80 48)
    add_executable(state_fuzz_${width} ${CMAKE_CURRENT_LIST_DIR}/state_fuzz.cpp)
    target_link_libraries(state_fuzz_${width} PRIVATE numora_main_${width})
    target_compile_options(state_fuzz_${width} PRIVATE -fsanitize=fuzzer)
    target_link_options(state_fuzz_${width} PRIVATE -fsanitize=fuzzer)
endforeach()
