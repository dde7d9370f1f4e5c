# Installs the build into a fresh prefix, shared by the tests that need one.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${PREFIX}")
run_or_fail("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
