# Packs the Windows programs into a zip: the six programs, the manual as a
# text file and the README's Windows section, both with CR LF line ends.
#
#   cmake -DSOURCE=<repo> -DBIN=<folder of the .exe files> -DZIP=<out.zip> -P windows_zip.cmake
set(programs numora numora87 numora48 numhelp numshell num40)
set(stage ${ZIP}.d/numora)
file(REMOVE_RECURSE ${ZIP}.d)
file(MAKE_DIRECTORY ${stage})
foreach(program ${programs})
    if(NOT EXISTS ${BIN}/${program}.exe)
        message(FATAL_ERROR "${BIN}/${program}.exe is not built")
    endif()
    file(COPY ${BIN}/${program}.exe DESTINATION ${stage})
endforeach()

function(write_text name text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${stage}/${name} "${text}")
endfunction()

file(READ ${SOURCE}/help/manual.txt manual)
write_text(MANUAL.TXT "${manual}")

# The README's "## Windows" section, up to the next section.
file(READ ${SOURCE}/README.md readme)
string(FIND "${readme}" "\n## Windows" start)
if(start LESS 0)
    message(FATAL_ERROR "README.md has no Windows section")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
string(FIND "${section}" "\n## " end)
if(end GREATER 0)
    string(SUBSTRING "${section}" 0 ${end} section)
endif()
string(STRIP "${section}" section)
write_text(README.TXT "${section}\n")

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip numora
                WORKING_DIRECTORY ${ZIP}.d RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not write ${ZIP}")
endif()
file(REMOVE_RECURSE ${ZIP}.d)
