# A corrupt TIM fails the game's build with the tool's message and makes no
# header; a header from an earlier good TIM keeps its bytes, and every build
# tries again until the TIM is mended.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(work "${WORK}")
copy_downstream("${work}")
set(tim "${work}/src/gfx/pal.tim")
set(header "${work}/build/gfx/pal.h")

# Cut inside the CLUT's words, behind the 20 bytes of the headers.
function(write_cut_tim)
  run_or_fail("${MAKE_TIM}" 4 16 1 "${work}/whole.tim" 31)
  execute_process(COMMAND head -c 30 "${work}/whole.tim" OUTPUT_FILE "${tim}")
  file(SIZE "${tim}" size)
  if(NOT size EQUAL 30)
    message(FATAL_ERROR "could not cut the TIM")
  endif()
endfunction()

function(expect_failure what)
  build_downstream("${work}" status log)
  if(status EQUAL 0)
    message(FATAL_ERROR "${what}: the build succeeded\n${log}")
  endif()
  string(FIND "${log}" "*** ERROR: INPUT FILE CORRUPT!!!" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no message from borven\n${log}")
  endif()
  # The quiet step shows all of borven's text, under the TIM's name.
  string(FIND "${log}" "borven-quiet: borven failed on ${tim} (exit status 1):\n\nBORVEN --- TIM CLUT EXTRACTOR\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the TIM's name and the banner are missing\n${log}")
  endif()
endfunction()

write_cut_tim()
configure_downstream("${work}" "-DCMAKE_PREFIX_PATH=${PREFIX}")
expect_failure("corrupt TIM")
if(EXISTS "${header}")
  message(FATAL_ERROR "a header was left behind")
endif()

run_or_fail("${MAKE_TIM}" 8 256 1 "${tim}" 32)
expect_build("${work}" "TIM mended" ON)
check_dump("${work}")
file(READ "${header}" good_header HEX)

write_cut_tim()
expect_failure("TIM corrupted after a good build")
expect_failure("the same corrupt TIM again")
file(READ "${header}" kept_header HEX)
if(NOT kept_header STREQUAL good_header)
  message(FATAL_ERROR "the earlier header was changed")
endif()
