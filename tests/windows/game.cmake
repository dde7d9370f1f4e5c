# A game's CMake build on a Windows host, in miniature: the ZIP's example
# game (images in gfx/, code in src/), copied out as it is, cross-built with
# MinGW-w64, finds borven in the unzipped ZIP through borven_DIR, its custom
# command runs the ZIP's quiet step, and the header it makes is the host
# tool's, byte for byte. With Ninja, an edit of the TIM's pixels leaves the
# header untouched; a broken TIM is named with all of the Windows tool's
# text. README.txt's CMake lines and its batch loop work as printed. The
# quiet step refuses a device for a header.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_unzipped_zip()
if(SKIP_WINDOWS_GAME)
  message("SKIPPED: ${SKIP_WINDOWS_GAME}")
  return()
elseif(emulator STREQUAL "")
  message("SKIPPED: no BORVEN_TEST_EMULATOR to run .exe files with")
  return()
endif()
# Ninja, where there is one, for the step's comparing path.
if(NOT SKIP_NINJA)
  set(GENERATOR Ninja)
endif()

file(REMOVE_RECURSE "${WORK}")
file(COPY "${root}/share/borven/examples/" DESTINATION "${WORK}/src")
set(tim "${WORK}/src/gfx/pal.tim")
set(header "${WORK}/build/gfx/pal.h")
set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake")

# The toolchain confines package search to its root, as a cross toolchain
# for the console does: the prefix alone finds nothing there.
expect_package_not_found("${WORK}" ${toolchain} "-DCMAKE_PREFIX_PATH=${root}")

# CMake puts no emulator before an imported program in a custom command, as
# it does for one it builds; RULE_LAUNCH_CUSTOM, set from a project include,
# puts the launcher before every custom command instead, and the launcher
# hands .exe files to Wine as Windows would run them. The imported target
# itself is the package's, untouched.
file(WRITE "${WORK}/launch.cmake" "
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
  \"sh ${CMAKE_CURRENT_LIST_DIR}/run_exe.sh ${emulator}\")
")
configure_downstream("${WORK}" ${toolchain} "-Dborven_DIR=${root}/lib/cmake/borven"
                     "-DCMAKE_PROJECT_INCLUDE=${WORK}/launch.cmake")
# The game found the ZIP's package, and its rule names the ZIP's program.
file(STRINGS "${WORK}/build/CMakeCache.txt" found REGEX "^borven_DIR:")
if(NOT found MATCHES "^borven_DIR:[A-Z]+=${root}/lib/cmake/borven$")
  message(FATAL_ERROR "the game found ${found}")
endif()
file(GLOB_RECURSE rules "${WORK}/build/build.ninja" "${WORK}/build/*.make")
set(quiet_exe "${root}/libexec/borven/borven-quiet.exe")
set(runs_zip_exe OFF)
foreach(rule IN LISTS rules)
  file(READ "${rule}" text)
  string(FIND "${text}" "run_exe.sh ${emulator} ${quiet_exe} " at)
  if(NOT at EQUAL -1)
    set(runs_zip_exe ON)
  endif()
endforeach()
if(NOT runs_zip_exe)
  message(FATAL_ERROR "no build rule runs ${quiet_exe}")
endif()

# Runs the Windows `program` under the emulator and sends a message of
# `severity` unless it prints the CLUT of `tim`.
function(expect_windows_dump program tim severity)
  execute_process(COMMAND ${emulator} "${program}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE got)
  string(REPLACE "\r\n" "\n" got "${got}")
  expected_dump("${tim}" expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(${severity} "${program} (status ${status}) printed\n${got}\n"
                        "the TIM holds\n${expected}")
  endif()
endfunction()

# The header is the host tool's, and the game, a Windows program, prints
# the CLUT it compiled in.
function(expect_host_header_and_dump)
  run_or_fail("${HOST_BORVEN}" "${tim}" "${WORK}/host.h" pal)
  run_or_fail("${CMAKE_COMMAND}" -E compare_files "${WORK}/host.h" "${header}")
  expect_windows_dump("${WORK}/build/src/clut_dump.exe" "${tim}" FATAL_ERROR)
endfunction()

expect_build("${WORK}" "the game's build, with the TIM it ships" ON)
expect_host_header_and_dump()
run_or_fail("${MAKE_TIM}" 8 256 2 "${tim}" 7)
expect_build("${WORK}" "an 8-bit TIM" ON)
expect_host_header_and_dump()
expect_build("${WORK}" "nothing changed" OFF)

# New pixels, behind the CLUT block (12 + 2 * 512 bytes after the file's 8)
# and the pixel block's 12-byte header.
edit_pixels("${tim}" 1056)
modified_time("${header}" header_time)
expect_build("${WORK}" "pixels edited" ON)
modified_time("${header}" time_now)
if(GENERATOR MATCHES "Ninja" AND NOT time_now STREQUAL header_time)
  message(FATAL_ERROR "the unchanged header was touched: ${header_time} then "
                      "${time_now}")
endif()

# Another CLUT: the step moves the new text over the header.
run_or_fail("${MAKE_TIM}" 8 256 2 "${tim}" 8)
expect_build("${WORK}" "CLUT edited" ON)
expect_host_header_and_dump()

expect_broken_tim_named("${WORK}" "${tim}")

# README.txt's CMake lines, as printed, with what they leave out (the first
# two lines of a CMakeLists.txt, main.c, the TIM); the toolchain confines
# the search, so the package is named as README.txt says for that case.
file(READ "${root}/README.txt" readme_txt)
string(REGEX MATCH "In the game's CMakeLists.txt:\n\n((  [^\n]+\n)+)" block "${readme_txt}")
string(REGEX REPLACE "(^|\n)  " "\\1" lines "${CMAKE_MATCH_1}")
if(lines STREQUAL "")
  message(FATAL_ERROR "README.txt has no CMake lines after \"In the game's CMakeLists.txt:\"")
endif()
set(game "${WORK}-readme")
file(REMOVE_RECURSE "${game}")
file(MAKE_DIRECTORY "${game}/src/gfx")
file(WRITE "${game}/src/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n${lines}")
file(WRITE "${game}/src/main.c" "#include <stdio.h>
#include \"font.h\"
int main(void)
{
  size_t i;
  printf(\"pal_x %d\\npal_y %d\\npal_w %d\\npal_h %d\\n\", font_x, font_y, font_w, font_h);
  for (i = 0; i < sizeof font / sizeof font[0]; ++i) printf(\"0x%08lx\\n\", font[i]);
  return 0;
}
")
run_or_fail("${MAKE_TIM}" 4 16 2 "${game}/src/gfx/font.tim" 9)
configure_downstream("${game}" ${toolchain} "-Dborven_DIR=${root}/lib/cmake/borven"
                     "-DCMAKE_PROJECT_INCLUDE=${WORK}/launch.cmake")
expect_build("${game}" "README.txt's CMake lines" ON)
expect_windows_dump("${game}/build/game.exe" "${game}/src/gfx/font.tim"
                    SEND_ERROR)

# The batch file's loop, as printed, under the emulator's cmd with the ZIP's
# bin on the PATH: a header per TIM, each the host tool's.
# The block from its for line to the blank line after it.
string(REPLACE "\r\n" "\n" readme_lf "${readme_txt}")
string(REGEX MATCH "\n(  for %%f in [^\n]+\n(  [^\n]+\n)*)\n" line "${readme_lf}")
string(REPLACE "\n" "\r\n" loop "${CMAKE_MATCH_1}")
set(dir "${WORK}-loop")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}/host")
run_or_fail("${MAKE_TIM}" 4 16 1 "${dir}/font.tim" 10)
run_or_fail("${MAKE_TIM}" 8 256 1 "${dir}/menu.tim" 11)
file(WRITE "${dir}/loop.bat" "@echo off\r\n${loop}")
function(run_loop status_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPATH=${root}/bin"
                          ${emulator} cmd /c loop.bat
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  set(${status_var} "${status}" PARENT_SCOPE)
endfunction()
run_loop(status)
foreach(name IN ITEMS font menu)
  run_or_fail("${HOST_BORVEN}" "${dir}/${name}.tim" "${dir}/host/${name}.h" ${name})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${dir}/${name}.h" "${dir}/host/${name}.h"
                  RESULT_VARIABLE differs)
  if(loop STREQUAL "" OR NOT status EQUAL 0 OR differs)
    message(SEND_ERROR "README.txt's loop `${loop}` (status ${status}): "
                       "${name}.h is not the host tool's")
  endif()
endforeach()
# The stop at a broken TIM is Windows' own to show: Wine's cmd (8.0) goes
# on with a for loop after `exit /b 1` or `goto` in its body
# (`for %%f in (1 2 3) do (echo %%f & if %%f==1 exit /b 1)` prints all
# three), so here the loop can only be seen to make every header.

# cmd expands no wildcard: the pattern reaches borven as a name, which is
# no file, and no TIM is touched.
file(SHA256 "${dir}/menu.tim" before)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPATH=${root}/bin"
                        ${emulator} cmd /c "borven *.tim pal.h pal"
                WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_QUIET)
file(SHA256 "${dir}/menu.tim" after)
if(NOT status EQUAL 1 OR NOT out MATCHES "SOURCE FILE NOT FOUND"
   OR NOT before STREQUAL after OR EXISTS "${dir}/pal.h")
  message(SEND_ERROR "borven *.tim pal.h pal under cmd: status ${status}\n${out}")
endif()

# The quiet step writes headers to files only, as on Linux: a device is
# refused with its cause, never taken for a header made, and before it is
# opened (Wine, without a console, could not open CON at all).
foreach(device IN ITEMS NUL CON)
  execute_process(COMMAND ${emulator} "${quiet_exe}" font.tim ${device} font
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE err)
  set(cause "borven: ${device}: names the device ${device} (a reserved name "
            "on Windows): the quiet step writes headers to files only")
  string(CONCAT cause ${cause})
  string(FIND "${err}" "${cause}" at)
  if(NOT status EQUAL 1 OR at EQUAL -1)
    message(SEND_ERROR "borven-quiet font.tim ${device} font: status ${status}\n${err}")
  endif()
endforeach()
