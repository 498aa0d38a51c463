# Runs before project(): names the Debian package to install when the build
# tool of the chosen generator or a C++ compiler is missing, where CMake's own
# message would only say that it found none.
if(CMAKE_GENERATOR MATCHES "Ninja" AND NOT CMAKE_MAKE_PROGRAM)
    find_program(NUMORA_NINJA_PROGRAM NAMES ninja ninja-build)
    if(NOT NUMORA_NINJA_PROGRAM)
        message(FATAL_ERROR "Ninja not found: apt-get install ninja-build")
    endif()
endif()
if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
    find_program(NUMORA_CXX_PROGRAM NAMES c++ g++ clang++)
    if(NOT NUMORA_CXX_PROGRAM)
        message(FATAL_ERROR "No C++ compiler found: apt-get install g++")
    endif()
endif()
