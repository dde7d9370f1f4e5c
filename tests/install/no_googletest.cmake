# Without GoogleTest the tree still builds the tool, says in one line that
# the tests are off and why, and the test command fails instead of passing
# with no tests.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${SOURCE_DIR}"
          -B "${WORK}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(line "-- Tests: off, GoogleTest was not found (Debian: apt-get install libgtest-dev)\n")
string(FIND "${out}" "${line}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "configuring without GoogleTest: status ${status}\n${out}${err}")
endif()
run_or_fail("${CMAKE_COMMAND}" --build "${WORK}" --target borven)
execute_process(COMMAND "${WORK}/borven" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 1 OR NOT out MATCHES "\nBORVEN <infile> <outfile> <label>\n$")
  message(FATAL_ERROR "the tool built without GoogleTest: ${status}\n${out}")
endif()
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK}" --no-tests=error
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT "${out}${err}" MATCHES "No tests were found")
  message(FATAL_ERROR "the test command passed without tests: ${status}\n${out}${err}")
endif()
