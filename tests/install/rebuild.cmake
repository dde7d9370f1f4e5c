# The header is made again when the TIM or the tool changes, and only then.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# A prefix of its own, since the tool's time is changed below.
file(REMOVE_RECURSE "${WORK}/prefix")
file(COPY "${PREFIX}/" DESTINATION "${WORK}/prefix")
set(work "${WORK}/game")
configure_downstream("${work}" "${WORK}/prefix")
set(tim "${work}/src/pal.tim")

function(expect_build what runs)
  build_downstream("${work}" status log)
  string(FIND "${log}" "${borven_banner}" at)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: the build failed\n${log}")
  elseif(runs AND at EQUAL -1)
    message(FATAL_ERROR "${what}: borven did not run\n${log}")
  elseif(NOT runs AND NOT at EQUAL -1)
    message(FATAL_ERROR "${what}: borven ran again\n${log}")
  endif()
endfunction()

run_or_fail("${MAKE_TIM}" 4 16 1 "${tim}" 21)
expect_build("first build" ON)
check_dump("${work}")
expect_build("nothing changed" OFF)

# An odd number of entries, so the last word has an empty high half.
run_or_fail("${MAKE_TIM}" 8 255 1 "${tim}" 22)
expect_build("TIM edited" ON)
check_dump("${work}")

file(TOUCH "${WORK}/prefix/bin/borven")
expect_build("tool reinstalled" ON)
expect_build("nothing changed since" OFF)
