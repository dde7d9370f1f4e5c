# The header is made again when the TIM or the installed tool changes, and
# only then.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(work "${WORK}/game")
copy_downstream("${work}")
# A prefix of its own, since the tool's time is changed below.
file(REMOVE_RECURSE "${WORK}/prefix")
file(COPY "${PREFIX}/" DESTINATION "${WORK}/prefix")
set(tim "${work}/src/gfx/pal.tim")
# Before configuring, which refuses a TIM that is missing.
run_or_fail("${MAKE_TIM}" 4 16 1 "${tim}" 21)
configure_downstream("${work}" "-DCMAKE_PREFIX_PATH=${WORK}/prefix")

expect_build("${work}" "first build" ON)
check_dump("${work}")
expect_build("${work}" "nothing changed" OFF)

# An odd number of entries, so the last word has an empty high half.
run_or_fail("${MAKE_TIM}" 8 255 1 "${tim}" 22)
expect_build("${work}" "TIM edited" ON)
check_dump("${work}")

file(TOUCH "${WORK}/prefix/bin/borven")
expect_build("${work}" "tool reinstalled" ON)
expect_build("${work}" "nothing changed since" OFF)
