# Builds the downstream project against the tool, by one route, natively or
# cross-compiled for mipsel, runs it and compares what it printed with the
# CLUT in its TIM.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(emulator "")
if(CROSS)
  if(SKIP_CROSS_TOOLS)
    message("SKIPPED: ${SKIP_CROSS_TOOLS}")
    return()
  endif()
  set(emulator "${CROSS_RUN}")
endif()

copy_downstream("${WORK}")
string(REPLACE "," ";" tim_args "${TIM}")
list(POP_BACK tim_args seed)
run_or_fail("${MAKE_TIM}" ${tim_args} "${WORK}/src/pal.tim" ${seed})

set(settings "")
if(CROSS)
  list(APPEND settings
       "-DCMAKE_TOOLCHAIN_FILE=${DOWNSTREAM}/mipsel-linux-gnu.cmake")
endif()
if(ROUTE STREQUAL "vendored")
  vendor_borven("${WORK}")
  list(APPEND settings -DBORVEN_VENDORED=ON)
elseif(ROUTE STREQUAL "borven_dir")
  list(APPEND settings "-Dborven_DIR=${PREFIX}/lib/cmake/borven")
elseif(ROUTE STREQUAL "prefix_path")
  list(APPEND settings "-DCMAKE_PREFIX_PATH=${PREFIX}")
elseif(ROUTE STREQUAL "no_find_root")
  # Shows that the toolchain re-roots the search, so that finding the tool
  # below is the option's doing.
  expect_package_not_found("${WORK}" ${settings} "-DCMAKE_PREFIX_PATH=${PREFIX}")
  list(APPEND settings "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_NO_FIND_ROOT=ON)
else()
  message(FATAL_ERROR "unknown route ${ROUTE}")
endif()
configure_downstream("${WORK}" ${settings})
expect_build("${WORK}" "first build" ON)
check_dump("${WORK}" ${emulator})

if(ROUTE STREQUAL "vendored")
  # The game's build gets the tool alone: no make_tim, no tests.
  file(GLOB_RECURSE tools LIST_DIRECTORIES false "${WORK}/build/*make_tim"
       "${WORK}/build/*make_tim.exe")
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" -N
                  WORKING_DIRECTORY "${WORK}/build" OUTPUT_VARIABLE tests)
  if(tools OR NOT tests MATCHES "Total Tests: 0")
    message(FATAL_ERROR "the game's build holds ${tools}\n${tests}")
  endif()
  # The tool is rebuilt on every build, natively or as a host build of its
  # own; only a change to its sources may make the header again.
  expect_build("${WORK}" "nothing changed" OFF)
  file(TOUCH "${WORK}/src/third_party/borven/src/main.cpp")
  expect_build("${WORK}" "the tool's source edited" ON)
  check_dump("${WORK}" ${emulator})
endif()
