# Remakes the samples with the generator and the tool, and fails when they
# differ from the files kept in examples/.
foreach(sample IN ITEMS "4;16;sample4" "8;256;sample8")
  list(GET sample 0 depth)
  list(GET sample 1 width)
  list(GET sample 2 name)
  execute_process(
    COMMAND "${MAKE_TIM}" ${depth} ${width} 1 "${WORK_DIR}/${name}.tim" ${depth}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND "${BORVEN}" "${WORK_DIR}/${name}.tim" "${WORK_DIR}/${name}.h" ${name}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  foreach(kind IN ITEMS tim h)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E compare_files
              "${WORK_DIR}/${name}.${kind}" "${EXAMPLES_DIR}/${name}.${kind}"
      RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "examples/${name}.${kind} is not what the tools make")
    endif()
  endforeach()
endforeach()
