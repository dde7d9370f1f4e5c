# The downstream game cross-built for Windows with MinGW-w64, its header made
# by the Windows tool and its quiet step under Wine: CMake puts no emulator
# in front of an imported program, so the helper's BORVEN_LAUNCHER does.
# Run by .ci/run after the Windows build:
#   cmake -DUNPACKED=<unpacked ZIP> -DSOURCE_DIR=<tree> -DMAKE_TIM=<host make_tim>
#         -DWORK=<dir> -P tests/install/windows_game.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(DOWNSTREAM "${SOURCE_DIR}/tests/downstream")
find_program(ninja ninja)
if(ninja)
  set(GENERATOR Ninja)
else()
  set(GENERATOR "Unix Makefiles")
endif()
find_program(wine wine REQUIRED)
find_program(mingw_cc NAMES x86_64-w64-mingw32-gcc-win32 x86_64-w64-mingw32-gcc
             REQUIRED)

# The package as the ZIP holds it; a ZIP without one gets a stand-in that
# imports its two programs as the installed package does.
set(package "${UNPACKED}/lib/cmake/borven")
if(NOT EXISTS "${package}/borven-config.cmake")
  set(package "${WORK}/package")
  file(WRITE "${package}/borven-config.cmake" "
add_executable(borven::borven IMPORTED)
set_target_properties(borven::borven PROPERTIES
                      IMPORTED_LOCATION [[${UNPACKED}/borven.exe]])
add_executable(borven::quiet IMPORTED)
set_target_properties(borven::quiet PROPERTIES
                      IMPORTED_LOCATION [[${UNPACKED}/libexec/borven/borven-quiet.exe]])
include([[${SOURCE_DIR}/cmake/borven-clut-header.cmake]])
")
endif()

set(work "${WORK}/game")
copy_downstream("${work}")
set(tim "${work}/src/gfx/pal.tim")
set(header "${work}/build/gfx/pal.h")
run_or_fail("${MAKE_TIM}" 8 256 1 "${tim}" 51)
configure_downstream("${work}"
  "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
  "-DCMAKE_C_COMPILER=${mingw_cc}" -DCMAKE_EXE_LINKER_FLAGS=-static
  "-Dborven_DIR=${package}" "-DBORVEN_LAUNCHER=${wine}")

# The game prints with the C library's text mode: CR LF.
function(check_windows_dump)
  execute_process(COMMAND "${wine}" "${work}/build/src/clut_dump.exe"
                  RESULT_VARIABLE status OUTPUT_VARIABLE got)
  string(REPLACE "\r\n" "\n" got "${got}")
  expected_dump("${tim}" expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(FATAL_ERROR "clut_dump.exe (status ${status}) printed\n${got}\n"
                        "the TIM holds\n${expected}")
  endif()
endfunction()

expect_build("${work}" "first build" ON)
check_windows_dump()
expect_build("${work}" "nothing changed" OFF)

# Pixels changed behind the CLUT block (12 + 2 * 256 bytes after the file's
# 8) and the pixel block's header: with Ninja the header stays untouched.
edit_pixels("${tim}" 540)
modified_time("${header}" header_time)
expect_build("${work}" "pixels edited" ON)
modified_time("${header}" time_now)
if(GENERATOR STREQUAL "Ninja" AND NOT time_now STREQUAL header_time)
  message(FATAL_ERROR "the unchanged header was touched: ${header_time} then "
                      "${time_now}")
endif()

# Another CLUT: the step moves the new text over the header.
run_or_fail("${MAKE_TIM}" 8 256 1 "${tim}" 52)
expect_build("${work}" "CLUT edited" ON)
check_windows_dump()

expect_broken_tim_named("${work}" "${tim}")
message("${GENERATOR} build of the Windows game under Wine: quiet, and the "
        "failure shown")
