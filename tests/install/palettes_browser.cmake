# borven_palettes' page opened in a real browser, offline from file://: the
# DOM it loads has one picture per TIM, and a screenshot of it shows the
# CLUTs' colours (tests/install/palettes_screenshot.py). Skipped without a
# browser, except in CI (CI=true), where that fails.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")
if(SKIP_BROWSER)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "CI=true, and the page cannot be opened: ${SKIP_BROWSER}")
  endif()
  message("SKIPPED: ${SKIP_BROWSER}")
  return()
endif()

set(src "${WORK}/src")
file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(browser LANGUAGES NONE)
find_package(borven CONFIG REQUIRED)
set(BORVEN_PREVIEW ON)
add_subdirectory(gfx)
add_subdirectory(a&b)
")
file(WRITE "${src}/gfx/CMakeLists.txt"
     "borven_clut_header(TIM font.tim)\nborven_clut_header(TIM menu.tim)\n")
file(WRITE "${src}/a&b/CMakeLists.txt"
     "borven_clut_header(TIM \"r&d.tim\" OUTPUT rd.h LABEL rd)\n")
set(tims gfx/font.tim gfx/menu.tim "a&b/r&d.tim")
set(seed 70)
set(paths "")
foreach(tim IN LISTS tims)
  math(EXPR seed "${seed} + 1")
  run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/${tim}" ${seed})
  list(APPEND paths "${src}/${tim}")
endforeach()
set(generator "${GENERATOR}")
if(NOT SKIP_NINJA)
  set(generator Ninja)
endif()
run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${src}" -B "${WORK}/build"
            "-DCMAKE_PREFIX_PATH=${PREFIX}")
run_or_fail("${CMAKE_COMMAND}" --build "${WORK}/build" --target borven_palettes)
execute_process(
  COMMAND "${PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/palettes_screenshot.py"
          "${BROWSER}" "${WORK}/build/borven_palettes.html" "${WORK}/browser"
          ${paths}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the page failed in the browser (status ${status})")
endif()
