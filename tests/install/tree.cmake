# The installed tree holds exactly the expected files, the documents and the
# TIMs as they are in the source tree, and a tool that runs.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
file(GLOB_RECURSE found RELATIVE "${PREFIX}" LIST_DIRECTORIES false
     "${PREFIX}/*")
list(SORT found)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " found_lines)
  list(JOIN expected "\n  " expected_lines)
  message(FATAL_ERROR "installed:\n  ${found_lines}\nexpected:\n  ${expected_lines}")
endif()

foreach(pair IN ITEMS "${BUILD_DIR}/doc/borven.1;share/man/man1/borven.1"
                      "${SOURCE_DIR}/README.md;share/doc/borven/README.md"
                      "${SOURCE_DIR}/doc/reference.md;share/doc/borven/doc/reference.md"
                      "${SOURCE_DIR}/doc/sample8.svg;share/doc/borven/doc/sample8.svg"
                      "${SOURCE_DIR}/doc/vram-map.svg;share/doc/borven/doc/vram-map.svg"
                      "${SOURCE_DIR}/LICENSE;share/doc/borven/LICENSE"
                      "${SOURCE_DIR}/examples/sample4.tim;share/borven/examples/sample4.tim"
                      "${SOURCE_DIR}/examples/sample8.tim;share/borven/examples/sample8.tim"
                      "${SOURCE_DIR}/examples/sample4.tim;share/borven/examples/gfx/pal.tim")
  list(GET pair 0 source)
  list(GET pair 1 installed)
  run_or_fail("${CMAKE_COMMAND}" -E compare_files
              "${source}" "${PREFIX}/${installed}")
endforeach()

execute_process(COMMAND "${PREFIX}/bin/borven" RESULT_VARIABLE status
                OUTPUT_VARIABLE out)
if(NOT status EQUAL 1 OR NOT out MATCHES "\nBORVEN <infile> <outfile> <label>\n$")
  message(FATAL_ERROR "installed borven without arguments: ${status}\n${out}")
endif()

# Installed without its symbols, which only the build tree's keeps, and
# without the compiler's notes, as dh_strip leaves a program.
if(READELF)
  execute_process(COMMAND "${READELF}" -S "${PREFIX}/bin/borven"
                  OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR sections MATCHES "\\.symtab")
    message(FATAL_ERROR "installed borven is not stripped (${status})")
  endif()
  if(sections MATCHES " \\.comment ")
    message(FATAL_ERROR "installed borven keeps its .comment section")
  endif()
endif()
