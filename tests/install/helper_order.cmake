# borven_target_clut_headers in any order: the target defined before or
# after the call, in its directory or in one added before or after it; a TIM
# that the build makes, its rule before or after the call. With each
# generator at hand, the header is made in the TIM's directory and the
# program prints the TIM's CLUT; borven_headers makes the headers and builds
# nothing else; and a target that no directory defines stops the configure
# step, naming the call's file and line.
cmake_policy(VERSION 3.25)  # empty fields of a row stay fields
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

generators_at_hand(generators)

set(program "add_executable(clut_dump clut_dump.c)")
set(call "borven_target_clut_headers(clut_dump PRIVATE TIMS pal.tim)")
set(made_tim "\${CMAKE_CURRENT_BINARY_DIR}/pal.tim")
set(rule "add_custom_command(OUTPUT ${made_tim} COMMAND \"${MAKE_TIM}\" 4 16 2 ${made_tim} 51)")
set(made_call "borven_target_clut_headers(clut_dump PRIVATE TIMS ${made_tim})")
# name | top directory after its project lines | gfx/ | src/ (clut_dump.c
# lives in src/; a row whose program is in gfx/ leaves src/ empty)
set(rows
    "target_in_a_directory_added_before|add_subdirectory(src)\nadd_subdirectory(gfx)|${call}|${program}"
    "target_in_a_directory_added_after|add_subdirectory(gfx)\nadd_subdirectory(src)|${call}|${program}"
    "target_defined_later_in_the_same_directory|add_subdirectory(gfx)|${call}\n${program}|"
    "target_defined_earlier_in_the_same_directory|add_subdirectory(gfx)|${program}\n${call}|"
    "made_tim_rule_after_the_call|add_subdirectory(gfx)\nadd_subdirectory(src)|${made_call}\n${rule}|${program}"
    "made_tim_rule_before_the_call|add_subdirectory(gfx)\nadd_subdirectory(src)|${rule}\n${made_call}|${program}")

foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 top)
  list(GET row 2 gfx)
  list(GET row 3 src)
  set(game "${WORK}/${name}")
  file(WRITE "${game}/src/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(order LANGUAGES C)\n"
       "find_package(borven CONFIG REQUIRED)\n${top}\n")
  file(WRITE "${game}/src/gfx/CMakeLists.txt" "${gfx}\n")
  set(code_dir src)
  if(src STREQUAL "")
    set(code_dir gfx)
  else()
    file(WRITE "${game}/src/src/CMakeLists.txt" "${src}\n")
  endif()
  file(COPY "${DOWNSTREAM}/src/clut_dump.c" DESTINATION "${game}/src/${code_dir}")
  set(tim "${game}/src/gfx/pal.tim")
  if(name MATCHES "^made_tim")
    set(tim "${game}/build/gfx/pal.tim")
  else()
    run_or_fail("${MAKE_TIM}" 8 256 1 "${tim}" 52)
  endif()
  foreach(generator IN LISTS generators)
    file(REMOVE_RECURSE "${game}/build")
    run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${game}/src"
                -B "${game}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}")
    # The headers alone first: the program is not built with them.
    run_or_fail("${CMAKE_COMMAND}" --build "${game}/build"
                --target borven_headers)
    file(GLOB_RECURSE built "${game}/build/*clut_dump" "${game}/build/*clut_dump.c.o")
    if(NOT EXISTS "${game}/build/gfx/pal.h" OR built)
      message(SEND_ERROR "${name}, ${generator}: borven_headers made no "
                         "gfx/pal.h, or built ${built}")
    endif()
    run_or_fail("${CMAKE_COMMAND}" --build "${game}/build" --parallel 4)
    execute_process(COMMAND "${game}/build/${code_dir}/clut_dump"
                    RESULT_VARIABLE status OUTPUT_VARIABLE got)
    expected_dump("${tim}" expected)
    if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
      message(SEND_ERROR "${name}, ${generator}: clut_dump (status "
                         "${status}) printed\n${got}\nthe TIM holds\n"
                         "${expected}")
    endif()
  endforeach()
endforeach()

# No directory defines the target: the deferred check names the call.
set(game "${WORK}/no_such_target")
file(WRITE "${game}/src/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(order LANGUAGES NONE)\n"
     "find_package(borven CONFIG REQUIRED)\nadd_subdirectory(gfx)\n")
file(WRITE "${game}/src/gfx/CMakeLists.txt"
     "# the game is defined nowhere\n"
     "borven_target_clut_headers(game PRIVATE TIMS pal.tim)\n")
run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/src/gfx/pal.tim" 53)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${game}/src"
          -B "${game}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " log "${out}${err}")
string(FIND "${log}" "borven_target_clut_headers: game is not a target (the call at ${game}/src/gfx/CMakeLists.txt:2)" at)
if(status EQUAL 0 OR at EQUAL -1)
  message(SEND_ERROR "no such target: status ${status}, the call not "
                     "named:\n${log}")
endif()
