# borven_target_clut_headers in any order: the target defined before or
# after the call, in its directory or in one added before or after it; a TIM
# that the build makes, its rule before or after the call. With each
# generator at hand, the header is made in the TIM's directory (or where
# HEADERS puts it) and the program prints the TIM's CLUT, compiled with that
# directory alone on its include path; borven_headers makes the headers and
# builds nothing else; and a target that no directory defines stops the configure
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
# HEADERS: two TIMs named pal.tim in gfx/l1 and gfx/l2, and a header moved
# out of the way of the game's own font.h in src/include, which the program
# includes beside them.
set(headers_call "borven_target_clut_headers(clut_dump PRIVATE
  LABELS l1/pal.tim l1_pal font.tim font_pal
  HEADERS l1/pal.tim l1/pal.h l2/pal.tim l2/pal.h font.tim clut/font.h)")
set(headers_program "${program}\ntarget_include_directories(clut_dump PRIVATE include)")
set(headers_includes "#include \"font.h\"
#include \"clut/font.h\"
#include \"l1/pal.h\"
#include \"l2/pal.h\"
#ifndef GAME_FONT_GLYPHS
#error font.h is not the game's own
#endif
#if !defined(font_pal_x) + !defined(l1_pal_x)
#error clut/font.h or l1/pal.h is not the CLUT header
#endif")
set(headers_tims "l1/pal.tim,font.tim,l2/pal.tim")
# name | top directory after its project lines | gfx/ | src/ (clut_dump.c
# lives in src/; a row whose program is in gfx/ leaves src/ empty) | what
# clut_dump.c includes for pal.h, if not it | the TIMs in gfx/, if not
# pal.tim, the one printed last | its header below gfx/'s build directory,
# if not pal.h
set(rows
    "target_in_a_directory_added_before|add_subdirectory(src)\nadd_subdirectory(gfx)|${call}|${program}"
    "target_in_a_directory_added_after|add_subdirectory(gfx)\nadd_subdirectory(src)|${call}|${program}"
    "target_defined_later_in_the_same_directory|add_subdirectory(gfx)|${call}\n${program}|"
    "target_defined_earlier_in_the_same_directory|add_subdirectory(gfx)|${program}\n${call}|"
    "made_tim_rule_after_the_call|add_subdirectory(gfx)\nadd_subdirectory(src)|${made_call}\n${rule}|${program}"
    "made_tim_rule_before_the_call|add_subdirectory(gfx)\nadd_subdirectory(src)|${rule}\n${made_call}|${program}"
    "headers_with_the_assets_first|add_subdirectory(gfx)\nadd_subdirectory(src)|${headers_call}|${headers_program}|${headers_includes}|${headers_tims}|l2/pal.h"
    "headers_with_the_assets_last|add_subdirectory(src)\nadd_subdirectory(gfx)|${headers_call}|${headers_program}|${headers_includes}|${headers_tims}|l2/pal.h")

foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}|||")
  list(GET row 0 name)
  list(GET row 1 top)
  list(GET row 2 gfx)
  list(GET row 3 src)
  list(GET row 4 includes)
  list(GET row 5 tims)
  list(GET row 6 header)
  if(tims STREQUAL "")
    set(tims pal.tim)
  endif()
  if(header STREQUAL "")
    set(header pal.h)
  endif()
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
  file(READ "${DOWNSTREAM}/src/clut_dump.c" dump)
  if(NOT includes STREQUAL "")
    string(REPLACE "#include \"pal.h\"" "${includes}" dump "${dump}")
    file(WRITE "${game}/src/src/include/font.h"
         "/* The game's own, which no CLUT header may shadow. */\n"
         "#define GAME_FONT_GLYPHS 96\n")
  endif()
  file(WRITE "${game}/src/${code_dir}/clut_dump.c" "${dump}")
  if(name MATCHES "^made_tim")
    set(tim "${game}/build/gfx/pal.tim")
  else()
    string(REPLACE "," ";" tims "${tims}")
    set(seed 52)
    foreach(path IN LISTS tims)
      set(tim "${game}/src/gfx/${path}")
      cmake_path(GET tim PARENT_PATH tim_dir)
      file(MAKE_DIRECTORY "${tim_dir}")
      run_or_fail("${MAKE_TIM}" 8 256 1 "${tim}" ${seed})
      math(EXPR seed "${seed} + 1")
    endforeach()
  endif()
  foreach(generator IN LISTS generators)
    file(REMOVE_RECURSE "${game}/build")
    run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${game}/src"
                -B "${game}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
    # The headers alone first: the program is not built with them.
    run_or_fail("${CMAKE_COMMAND}" --build "${game}/build"
                --target borven_headers)
    file(GLOB_RECURSE built "${game}/build/*clut_dump" "${game}/build/*clut_dump.c.o")
    if(NOT EXISTS "${game}/build/gfx/${header}" OR built)
      message(SEND_ERROR "${name}, ${generator}: borven_headers made no "
                         "gfx/${header}, or built ${built}")
    endif()
    # gfx/'s build directory alone: a directory below it would let a header
    # there shadow another of its name by search order.
    compile_command("${game}/build" clut_dump.c command)
    string(FIND "${command} " "-I${game}/build/gfx " at)
    string(FIND "${command}" "${game}/build/gfx/" below)
    if(at EQUAL -1 OR NOT below EQUAL -1)
      message(SEND_ERROR "${name}, ${generator}: clut_dump.c is not compiled "
                         "with gfx/'s build directory alone:\n${command}")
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
