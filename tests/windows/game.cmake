# A game's CMake build on a Windows host, in miniature: the downstream game
# cross-built with MinGW-w64 finds borven in the unzipped ZIP through
# borven_DIR, its custom command runs the ZIP's borven.exe, and the header
# it makes is the host tool's, byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_unzipped_zip()
if(SKIP_WINDOWS_GAME)
  message("SKIPPED: ${SKIP_WINDOWS_GAME}")
  return()
elseif(emulator STREQUAL "")
  message("SKIPPED: no BORVEN_TEST_EMULATOR to run .exe files with")
  return()
endif()

copy_downstream("${WORK}")
run_or_fail("${MAKE_TIM}" 8 256 2 "${WORK}/src/pal.tim" 7)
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
# The game found the ZIP's package, and its target names the ZIP's program.
file(STRINGS "${WORK}/build/CMakeCache.txt" found REGEX "^borven_DIR:")
if(NOT found MATCHES "^borven_DIR:[A-Z]+=${root}/lib/cmake/borven$")
  message(FATAL_ERROR "the game found ${found}")
endif()
file(GLOB_RECURSE rules "${WORK}/build/build.ninja" "${WORK}/build/*.make")
set(runs_zip_exe OFF)
foreach(rule IN LISTS rules)
  file(READ "${rule}" text)
  string(FIND "${text}" "run_exe.sh ${emulator} ${root}/bin/borven.exe " at)
  if(NOT at EQUAL -1)
    set(runs_zip_exe ON)
  endif()
endforeach()
if(NOT runs_zip_exe)
  message(FATAL_ERROR "no build rule runs ${root}/bin/borven.exe")
endif()
expect_build("${WORK}" "the game's build" ON)

run_or_fail("${HOST_BORVEN}" "${WORK}/src/pal.tim" "${WORK}/host.h" pal)
run_or_fail("${CMAKE_COMMAND}" -E compare_files
            "${WORK}/host.h" "${WORK}/build/gen/pal.h")
# The game itself, a Windows program, prints the CLUT it compiled in.
execute_process(COMMAND ${emulator} "${WORK}/build/clut_dump.exe"
                RESULT_VARIABLE status OUTPUT_VARIABLE got)
string(REPLACE "\r\n" "\n" got "${got}")
expected_dump("${WORK}/src/pal.tim" expected)
if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
  message(FATAL_ERROR "clut_dump.exe (status ${status}) printed\n${got}\n"
                      "the TIM holds\n${expected}")
endif()
