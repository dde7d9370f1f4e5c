# Remakes the README's map of VRAM from examples/sample4.tim and
# examples/sample8.tim under a double buffer at y 0 and y 256, named by the
# same relative paths from the source tree so that the picture is the same
# on every machine, and fails when it differs from doc/vram-map.svg.
execute_process(
  COMMAND "${BORVEN_VRAM}" --reserve=0,0,320,240,buffer0
          --reserve=0,256,320,240,buffer1 "--map=${WORK_DIR}/vram-map.svg"
          examples/sample4.tim examples/sample8.tim
  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_QUIET ERROR_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files
          "${WORK_DIR}/vram-map.svg" "${SOURCE_DIR}/doc/vram-map.svg"
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "doc/vram-map.svg is not what borven-vram "
                      "--reserve=0,0,320,240,buffer0 "
                      "--reserve=0,256,320,240,buffer1 --map=doc/vram-map.svg "
                      "examples/sample4.tim examples/sample8.tim makes")
endif()
