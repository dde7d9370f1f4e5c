# Runs the choice probe and the tool under emulated CPUs older and newer than
# the host's: each must pick the form that CPU runs, and write the same text
# as the host's run. The emulator stops a run with SIGILL on an instruction
# the model lacks, so a wrong choice cannot pass by luck.
if(SKIP)
  message("SKIPPED: ${SKIP}, to emulate other CPUs")
  return()
endif()
execute_process(
  COMMAND "${MAKE_TIM}" 8 256 300 "${WORK_DIR}/choice.tim" 12
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${BORVEN}" "${WORK_DIR}/choice.tim" "${WORK_DIR}/choice-host.h" pal
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(model_and_form IN ITEMS "qemu64;sse2" "core2duo;ssse3" "Nehalem;ssse3"
                               "Haswell;avx2")
  list(GET model_and_form 0 model)
  list(GET model_and_form 1 form)
  execute_process(COMMAND "${QEMU}" -cpu ${model} "${PROBE}"
    OUTPUT_VARIABLE chosen OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT chosen STREQUAL form)
    message(FATAL_ERROR
      "on ${model}: chose '${chosen}' (status ${status}), wanted ${form}")
  endif()
  execute_process(
    COMMAND "${QEMU}" -cpu ${model} "${BORVEN}" "${WORK_DIR}/choice.tim"
            "${WORK_DIR}/choice-${model}.h" pal
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "borven on ${model} ended with ${status}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files
            "${WORK_DIR}/choice-${model}.h" "${WORK_DIR}/choice-host.h"
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "borven on ${model} wrote other text than on the host")
  endif()
  message(STATUS "${model}: ${chosen}, same text as the host")
endforeach()
