# End-to-end benchmark of the calculator program (a script): throughput,
# start-up and exit times and peak memory of numora beside bc -l and calc -p.
if(TARGET numora)
    add_custom_target(bench_end_to_end
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/end_to_end.sh ${CMAKE_BINARY_DIR}
        DEPENDS numora
        USES_TERMINAL)
endif()

# Instructions per mixed line end to end, counted by callgrind (a script).
if(TARGET numora)
    add_custom_target(bench_instructions
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/instructions_per_line.sh ${CMAKE_BINARY_DIR}
        DEPENDS numora
        USES_TERMINAL)
endif()
