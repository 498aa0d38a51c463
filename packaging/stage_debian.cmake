# CPack pre-build script for the Debian package, run on the staged tree: each
# man page compressed with gzip -9n (a page that only sources another becomes
# a link to that page's compressed file), and the Debian changelog added.
file(GLOB_RECURSE usr_dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*/share/man")
list(FILTER usr_dirs INCLUDE REGEX "/share/man$")
foreach(man_dir ${usr_dirs})
    file(GLOB_RECURSE pages "${man_dir}/*.[1-9]")
    foreach(page ${pages})
        file(READ ${page} text)
        get_filename_component(section_dir ${page} DIRECTORY)
        if(text MATCHES "^\\.so (man[1-9]/[^\n]+)\n?$")
            set(target ../${CMAKE_MATCH_1}.gz)
            get_filename_component(section ${section_dir} NAME)
            if(CMAKE_MATCH_1 MATCHES "^${section}/(.*)$")
                set(target ${CMAKE_MATCH_1}.gz)
            endif()
            file(REMOVE ${page})
            file(CREATE_LINK ${target} ${page}.gz SYMBOLIC)
        else()
            execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
endforeach()

file(GLOB doc_dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/numora")
foreach(doc_dir ${doc_dirs})
    execute_process(COMMAND gzip -9nc ${CPACK_NUMORA_PACKAGING_DIR}/changelog
                    OUTPUT_FILE ${doc_dir}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
