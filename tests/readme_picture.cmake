# Remakes the README's picture from examples/sample8.tim, named by the same
# relative path from the source tree so that the text shown in it is the
# same on every machine, and fails when it differs from doc/sample8.svg.
execute_process(
  COMMAND "${BORVEN}" --format=svg examples/sample8.tim
          "${WORK_DIR}/sample8.svg" sample8
  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files
          "${WORK_DIR}/sample8.svg" "${SOURCE_DIR}/doc/sample8.svg"
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "doc/sample8.svg is not what borven --format=svg "
                      "examples/sample8.tim makes")
endif()
