# The Windows download, `cpack -G ZIP` in a MinGW-w64 build:
# borven-<version>-win64.zip with borven.exe, README.md and LICENSE. A
# component of its own, so install rules meant for other hosts stay out.
include(cmake/install_stripped.cmake)
install(TARGETS borven RUNTIME DESTINATION . COMPONENT windows_zip)
borven_install_stripped($<TARGET_FILE_NAME:borven> COMPONENT windows_zip)
install(FILES README.md LICENSE DESTINATION . COMPONENT windows_zip)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows_zip)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
include(CPack)
