# The downstream game, its images in gfx/ and its code in src/, through one
# form of the helper (FORM), one generator (GENERATOR), natively or for
# mipsel (CROSS): what each edit of the TIM makes the build do, and what the
# build log shows.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
cross_emulator_or_skip()
if(GENERATOR STREQUAL "Ninja" AND SKIP_NINJA)
  message("SKIPPED: ${SKIP_NINJA}")
  return()
endif()

set(work "${WORK}")
copy_downstream("${work}")
set(tim "${work}/src/gfx/pal.tim")
set(header "${work}/build/gfx/pal.h")
run_or_fail("${MAKE_TIM}" 4 16 2 "${tim}" 41)
set(settings "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DBORVEN_FORM=${FORM}")
if(CROSS)
  list(APPEND settings
       "-DCMAKE_TOOLCHAIN_FILE=${DOWNSTREAM}/mipsel-linux-gnu.cmake"
       "-Dborven_DIR=${PREFIX}/lib/cmake/borven")
endif()
configure_downstream("${work}" ${settings})

set(compile_line "Building C object src/CMakeFiles/clut_dump.dir/clut_dump.c")
# Builds, which must succeed with `runs` header rules run and the one
# includer compiled or not (`compiles` ON or OFF).
function(expect_runs what runs compiles)
  expect_build("${work}" "${what}" ON log)
  count_header_runs("${log}" count)
  string(FIND "${log}" "${compile_line}" at)
  if(NOT count EQUAL runs)
    message(SEND_ERROR "${what}: ${count} header rules ran, not ${runs}\n${log}")
  elseif(compiles AND at EQUAL -1)
    message(SEND_ERROR "${what}: the includer was not compiled\n${log}")
  elseif(NOT compiles AND NOT at EQUAL -1)
    message(SEND_ERROR "${what}: the includer was compiled\n${log}")
  endif()
endfunction()

expect_runs("first build" 1 ON)
check_dump("${work}" ${emulator})
expect_build("${work}" "nothing changed" OFF)

# New bytes among the pixels, behind the CLUT block (12 + 2 * 32 bytes after
# the 8 of the file header) and the pixel block's own 12-byte header.
edit_pixels("${tim}" 96)
modified_time("${header}" header_time)
if(GENERATOR MATCHES "Ninja")
  # The header keeps its text and its time, and Ninja, looking at it again
  # after the rule (restat), compiles nothing.
  expect_runs("pixels edited" 1 OFF)
  modified_time("${header}" time_now)
  if(NOT time_now STREQUAL header_time)
    message(SEND_ERROR "the unchanged header was touched: ${header_time} "
                       "then ${time_now}")
  endif()
else()
  # make would run a rule whose output stays older than the TIM on every
  # build: the header is written again, and its includer compiled once.
  expect_runs("pixels edited" 1 ON)
endif()
expect_build("${work}" "nothing changed since the pixel edit" OFF)
check_dump("${work}" ${emulator})

# Another CLUT of the same size: the header changes, its includer follows.
run_or_fail("${MAKE_TIM}" 4 16 2 "${tim}" 42)
expect_runs("CLUT edited" 1 ON)
check_dump("${work}" ${emulator})

# A broken TIM: the build fails, and its log holds all of borven's text
# under the TIM's name.
expect_broken_tim_named("${work}" "${tim}")
