# Builds the downstream project against the tool, by one route, natively or
# cross-compiled for mipsel, runs it and compares what it printed with the
# CLUT in its TIM.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(CROSS)
  find_cross_tools(reason)
  if(reason)
    message("SKIPPED: ${reason}")
    return()
  endif()
endif()

file(REMOVE_RECURSE "${WORK}")
file(COPY "${DOWNSTREAM}/" DESTINATION "${WORK}/src")
string(REPLACE "," ";" tim_args "${TIM}")
list(POP_BACK tim_args seed)
run_or_fail("${MAKE_TIM}" ${tim_args} "${WORK}/src/pal.tim" ${seed})

set(configure "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${WORK}/src"
    -B "${WORK}/build")
if(CROSS)
  list(APPEND configure
       "-DCMAKE_TOOLCHAIN_FILE=${DOWNSTREAM}/mipsel-linux-gnu.cmake")
endif()
if(ROUTE STREQUAL "vendored")
  list(APPEND configure "-DBORVEN_VENDORED_DIR=${BORVEN_SOURCE}")
elseif(ROUTE STREQUAL "borven_dir")
  list(APPEND configure "-Dborven_DIR=${PREFIX}/lib/cmake/borven")
elseif(ROUTE STREQUAL "prefix_path")
  list(APPEND configure "-DCMAKE_PREFIX_PATH=${PREFIX}")
elseif(ROUTE STREQUAL "no_find_root")
  # Shows that the toolchain re-roots the search, so that finding the tool
  # below is the option's doing.
  execute_process(COMMAND ${configure} "-DCMAKE_PREFIX_PATH=${PREFIX}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "borven-config.cmake")
    message(FATAL_ERROR "the package was found inside the target's root:\n${err}")
  endif()
  list(APPEND configure "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_NO_FIND_ROOT=ON)
else()
  message(FATAL_ERROR "unknown route ${ROUTE}")
endif()
run_or_fail(${configure})
run_or_fail("${CMAKE_COMMAND}" --build "${WORK}/build" --parallel 4)

set(program "${WORK}/build/clut_dump")
if(CROSS)
  set(program "${cross_run}" "${program}")
endif()
execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE got)
expected_dump("${WORK}/src/pal.tim" expected)
if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
  message(FATAL_ERROR "clut_dump (status ${status}) printed\n${got}\n"
                      "the TIM holds\n${expected}")
endif()
