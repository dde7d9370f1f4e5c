# borven-vram's page, made by the installed program and read back by
# palettes_page.py: MODE=html by Python's HTML parser, skipped without
# Python; MODE=browser in headless Chromium from file://, skipped without a
# browser, except in CI (CI=true), where that fails.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")
if(MODE STREQUAL "browser")
  set(skip "${SKIP_BROWSER}")
  set(browser_arg "${BROWSER}")
else()
  set(skip "${SKIP_PYTHON}")
  set(browser_arg "")
endif()
if(skip)
  if(MODE STREQUAL "browser" AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "CI=true, and the page cannot be opened: ${skip}")
  endif()
  message("SKIPPED: ${skip}")
  return()
endif()
execute_process(
  COMMAND "${PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/palettes_page.py" ${MODE}
          "${PREFIX}/bin/borven-vram" "${MAKE_TIM}" "${WORK}" ${browser_arg}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the page failed its ${MODE} checks (status ${status})")
endif()
