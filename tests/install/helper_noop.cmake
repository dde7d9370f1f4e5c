# A build of 100 TIMs through one call of the target form, under Unix
# Makefiles: the first build makes every header once, and a build with
# nothing to do prints no line per TIM (the call's one custom target holds
# every rule, and nothing runs).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(SKIP_MAKE)
  message("SKIPPED: ${SKIP_MAKE}")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/src")
set(tims "")
file(MAKE_DIRECTORY "${src}/gfx")
foreach(i RANGE 1 100)
  run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/gfx/pal${i}.tim" ${i})
  string(APPEND tims " gfx/pal${i}.tim")
endforeach()
file(WRITE "${src}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(noop LANGUAGES C)\n"
     "find_package(borven CONFIG REQUIRED)\nadd_executable(game main.c)\n"
     "borven_target_clut_headers(game PRIVATE TIMS${tims})\n")
file(WRITE "${src}/main.c" "#include \"pal1.h\"\n#include \"pal100.h\"\n"
     "int main(void) { return (int)(pal1[0] & pal100[0] & 0); }\n")
run_or_fail("${CMAKE_COMMAND}" -G "Unix Makefiles" -S "${src}"
            -B "${WORK}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}")

build_downstream("${WORK}" status log)
count_header_runs("${log}" runs)
if(NOT status EQUAL 0 OR NOT runs EQUAL 100)
  message(FATAL_ERROR "first build: status ${status}, ${runs} header rules "
                      "ran, not 100\n${log}")
endif()

build_downstream("${WORK}" status log)
string(REGEX MATCHALL "[^\n]*\n" lines "${log}")
list(LENGTH lines count)
string(REGEX MATCHALL "Built target borven_[^\n]*" holders "${log}")
list(LENGTH holders holders)
count_header_runs("${log}" runs)
# The call's custom target and the game: one line each.
if(NOT status EQUAL 0 OR NOT count EQUAL 2 OR NOT holders EQUAL 1
   OR NOT runs EQUAL 0)
  message(FATAL_ERROR "no-op build: status ${status}, ${count} lines, "
                      "${holders} of a borven_ target, ${runs} header rules "
                      "run:\n${log}")
endif()
