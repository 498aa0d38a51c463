# The Debian package: after a Release build (tests need not be built),
# `cpack -G DEB` in the build folder writes numora_<version>-1_<arch>.deb with
# the six programs, their man pages compressed, the README, the copyright
# file and a Debian changelog; the shared-library scan names the dependencies.
# Configure it with -DNUMORA_STATIC_CALCULATOR=OFF: Debian wants programs
# linked to the shared C library.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION share/doc/numora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME numora)
set(CPACK_PACKAGE_VERSION 1.00)
set(CPACK_PACKAGE_CONTACT "Numora developers <numora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scientific, financial and statistical calculator")
set(CPACK_PACKAGE_DESCRIPTION "\
A command-line calculator from the DOS palmtop era: one edit line of up to
255 characters with history, ten memories R0..R9 that survive between runs,
a statistics mode, financial and probability functions, and three number
builds: numora (80-bit extended numbers, on the x87 or in software),
numora87 (the x87 only) and numora48 (48-bit reals). Also included: numhelp,
the manual in a full-screen pager; numshell, a framed window running a
command; num40, a 40-column screen setter.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run on the staged files before they are packed: man pages compressed, the
# changelog added.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/stage_debian.cmake)
set(CPACK_NUMORA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
if(NUMORA_STATIC_CALCULATOR)
    message(STATUS "The calculators are linked statically; a Debian package wants -DNUMORA_STATIC_CALCULATOR=OFF")
endif()
include(CPack)
