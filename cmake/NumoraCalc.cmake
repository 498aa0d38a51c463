# The calculator's libraries are built once per number type: NAME_80 holds the
# 80-bit extended CalcNumber (numora, numora87), NAME_48 the 48-bit Float48
# (numora48). The selector macro is read only by calc/numeric/calc_number.h.
#
#   numora_calc_library(NAME SOURCES a.cpp b.cpp DEPS other_module LIBS dosio)
# links NAME_80 against other_module_80 (and _48 likewise) and against the
# plain libraries in LIBS; every one links numora_base.
function(numora_calc_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
    foreach(width 80 48)
        add_library(${name}_${width} STATIC ${ARG_SOURCES})
        target_compile_definitions(${name}_${width} PUBLIC NUMORA_NUMBER_${width}=1)
        target_include_directories(${name}_${width} PUBLIC ${PROJECT_SOURCE_DIR})
        foreach(dep ${ARG_DEPS})
            target_link_libraries(${name}_${width} PUBLIC ${dep}_${width})
        endforeach()
        target_link_libraries(${name}_${width} PUBLIC numora_base ${ARG_LIBS})
    endforeach()
endfunction()
