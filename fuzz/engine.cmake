# libFuzzer targets for the expression engine, one per number type: random
# lines of up to 255 characters through RunCommand and EvaluateLine.
foreach(width 80 48)
    add_executable(engine_fuzz_${width} ${CMAKE_CURRENT_LIST_DIR}/engine_fuzz.cpp)
    target_link_libraries(engine_fuzz_${width} PRIVATE numora_engine_${width})
    target_compile_options(engine_fuzz_${width} PRIVATE -fsanitize=fuzzer)
    target_link_options(engine_fuzz_${width} PRIVATE -fsanitize=fuzzer)
endforeach()
