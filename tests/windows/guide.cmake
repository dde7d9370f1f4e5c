# The Windows rendering of the guide and the reference, made here as the
# Windows build makes it and laid out in a folder of the ZIP's files (the
# list windows.zip_is_the_install holds the ZIP to), walked as the unzipped
# ZIP is: a plain ctest catches a rendering that broke.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../install/common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/doc_walk.cmake)
set(root "${WORK}/borven-${VERSION}-win64")
file(REMOVE_RECURSE "${WORK}")
string(REPLACE "," ";" expected "${EXPECTED}")
foreach(file IN LISTS expected)
  file(WRITE "${root}/${file}" "")
endforeach()
run_or_fail("${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR}
            -DOUTPUT_DIR=${root}/share/doc/borven
            -DPROJECT_VERSION=${VERSION}
            -Dborven_short_version=${SHORT_VERSION}
            -P ${SOURCE_DIR}/cmake/render_guide.cmake)
walk_zip_documents("${root}" checked)
message(STATUS "${checked} links and names followed")
# The lists stay shared: the guide for Windows gives every message.
file(READ "${root}/share/doc/borven/README.md" guide)
expect_every_message("${guide}" "the Windows guide")
