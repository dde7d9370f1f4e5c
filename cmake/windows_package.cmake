# The Windows download, `cpack -G ZIP` in a MinGW-w64 build:
# borven-<version>-win64.zip, one folder that holds the whole install (see
# borven-install.cmake), so it works as a CMake prefix where it is unzipped.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
include(CPack)
