# The helpers pass borven options on: OPTIONS of a call, or BORVEN_OPTIONS
# of its directory (a subdirectory's inherited, a call's replacing it);
# SPLIT links one definition into a program of two units; two calls asking
# one header with different options stop the configure step, naming both;
# and a build that succeeds shows the GPU warning of a TIM. Each with every
# generator at hand.
cmake_policy(VERSION 3.25)  # empty fields of a row stay fields
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

generators_at_hand(generators)

# Writes the project `name`: its CMakeLists.txt, the project's first lines
# (its languages those of `project_languages`, or C) and `top`, then each
# further pair of a path below its source directory and the CMake text there
# (C sources, whose semicolons a list would split, are written on their own).
function(write_project name top)
  set(src "${WORK}/${name}/src")
  set(languages C)
  if(project_languages)
    set(languages ${project_languages})
  endif()
  file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
       "project(options LANGUAGES ${languages})\n"
       "find_package(borven CONFIG REQUIRED)\n${top}\n")
  set(files "${ARGN}")
  while(files)
    list(POP_FRONT files path text)
    file(WRITE "${src}/${path}" "${text}\n")
  endwhile()
endfunction()

# Configures `name` with `generator`; sets `status_var` and `log_var`.
function(configure_project name generator status_var log_var)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G "${generator}" -S "${WORK}/${name}/src"
            -B "${WORK}/${name}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${log_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# Options: the header of each row must hold what borven writes with the
# row's options, its own run beside the build.
# header in the build directory | TIM's directory | borven options
set(option_rows
    "top.h||--lf --type=uint16"
    "sub/inherited.h|sub|--lf --type=uint16"
    "sub/replaced.h|sub|--type=uint32 --const"
    "sub/emptied.h|sub|"
    "sub/deeper/inherited_again.h|sub/deeper|--lf --type=uint16"
    "sub/deeper/set_below.h|sub/deeper|--static"
    "sub/target_form.h|sub|--type=uint32 --const")
write_project(options "set(BORVEN_OPTIONS --lf --type=uint16)
borven_clut_header(TIM top.tim)
add_subdirectory(sub)"
  sub/CMakeLists.txt "borven_clut_header(TIM inherited.tim)
borven_clut_header(TIM replaced.tim OPTIONS --type=uint32 --const)
borven_clut_header(TIM emptied.tim OPTIONS)
add_library(game INTERFACE)
borven_target_clut_headers(game INTERFACE TIMS target_form.tim
                           OPTIONS --type=uint32 --const)
add_subdirectory(deeper)"
  sub/deeper/CMakeLists.txt "borven_clut_header(TIM inherited_again.tim)
set(BORVEN_OPTIONS --static)
borven_clut_header(TIM set_below.tim)")
set(seed 20)
foreach(row IN LISTS option_rows)
  string(REPLACE "|" ";" row "${row}|")
  list(GET row 0 header)
  cmake_path(GET header STEM stem)
  list(GET row 1 dir)
  math(EXPR seed "${seed} + 1")
  run_or_fail("${MAKE_TIM}" 4 16 1 "${WORK}/options/src/${dir}/${stem}.tim"
              ${seed})
endforeach()
foreach(generator IN LISTS generators)
  file(REMOVE_RECURSE "${WORK}/options/build" "${WORK}/options/expected")
  configure_project(options "${generator}" status log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "options, ${generator}: configuring failed\n${log}")
  endif()
  run_or_fail("${CMAKE_COMMAND}" --build "${WORK}/options/build"
              --target borven_headers)
  foreach(row IN LISTS option_rows)
    string(REPLACE "|" ";" row "${row}|")
    list(GET row 0 header)
    list(GET row 1 dir)
    list(GET row 2 options)
    separate_arguments(options UNIX_COMMAND "${options}")
    cmake_path(GET header STEM stem)
    file(MAKE_DIRECTORY "${WORK}/options/expected")
    run_or_fail("${PREFIX}/bin/borven" ${options}
                "${WORK}/options/src/${dir}/${stem}.tim"
                "${WORK}/options/expected/${stem}.h" "${stem}")
    file(READ "${WORK}/options/expected/${stem}.h" expected HEX)
    set(made "${WORK}/options/build/${header}")
    set(got "(none)")
    if(EXISTS "${made}")
      file(READ "${made}" got HEX)
    endif()
    if(NOT got STREQUAL expected)
      message(SEND_ERROR "options, ${generator}: ${header} is not what "
                         "borven ${options} writes:\n${got}\n${expected}")
    endif()
  endforeach()
endforeach()

# SPLIT: gfx/ asks for the pair; src/'s program has two units that include
# the header and print, between them, the defines and every word. The
# definition is compiled once, as the program's own units are: with flags
# that an SDK-like library reads from the program's own property (a macro
# that renames the array, so that a definition compiled without it leaves
# the program's name undefined when linking), and as C++ in a project
# without C, where the definition meets the header's C linkage; for an
# INTERFACE target, once for the targets that link it.
set(game "add_executable(game main.@EXT@ draw.@EXT@)
target_compile_options(game PRIVATE -Wall -Wextra -pedantic -Werror)")
set(sdk "add_library(sdk INTERFACE)
target_compile_options(sdk INTERFACE $<TARGET_PROPERTY:SDK_FLAGS>)
target_link_libraries(game PRIVATE sdk)
set_property(TARGET game PROPERTY SDK_FLAGS -Dpal=sdk_pal)")
set(call "borven_target_clut_headers(game PRIVATE TIMS pal.tim OPTIONS --const SPLIT)")
set(interface_call "add_library(palettes INTERFACE)
borven_target_clut_headers(palettes INTERFACE TIMS pal.tim OPTIONS --const SPLIT)")
# name | languages | src/CMakeLists.txt | gfx/CMakeLists.txt | what the
# definition's compile line must match, if anything
set(split_rows
    "split|C|${game}|${call}|"
    "split_gets_the_targets_flags|C|${game}\n${sdk}|${call}|-Dpal=sdk_pal"
    "split_for_an_interface_target|C|${game}\ntarget_link_libraries(game PRIVATE palettes)|${interface_call}|"
    "split_cxx|CXX|${game}|borven_target_clut_headers(game PRIVATE TIMS pal.tim OPTIONS --const SPLIT CXX)|"
    "split_cxx_without_options|CXX|${game}|borven_target_clut_headers(game PRIVATE TIMS pal.tim SPLIT CXX)|-include [^ ]*/gfx/pal.h"
    "split_cxx_in_the_file_form|CXX|${game}\ntarget_link_libraries(game PRIVATE borven_pal_definition)|borven_clut_header(TIM pal.tim SPLIT CXX)|-x c[+][+] .*-include [^ ]*/gfx/pal.h")
set(main "#include <stdio.h>
#include \"pal.h\"
void print_rest(unsigned long from);
int main(void)
{
  unsigned long i;
  printf(\"pal_x %ld\\npal_y %ld\\npal_w %ld\\npal_h %ld\\n\", (long)pal_x,
         (long)pal_y, (long)pal_w, (long)pal_h);
  for (i = 0; i < sizeof pal / sizeof pal[0] / 2; ++i) printf(\"0x%08lx\\n\", pal[i]);
  print_rest(i);
  return 0;
}
")
set(draw "#include <stdio.h>
#include \"pal.h\"
void print_rest(unsigned long from);
void print_rest(unsigned long from)
{
  for (; from < sizeof pal / sizeof pal[0]; ++from) printf(\"0x%08lx\\n\", pal[from]);
}
")
foreach(row IN LISTS split_rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 project_languages)
  list(GET row 2 code)
  list(GET row 3 assets)
  list(GET row 4 wanted)
  set(ext c)
  if(project_languages STREQUAL "CXX")
    set(ext cpp)
  endif()
  string(REPLACE "@EXT@" "${ext}" code "${code}")
  write_project(${name} "add_subdirectory(src)\nadd_subdirectory(gfx)"
    src/CMakeLists.txt "${code}"
    gfx/CMakeLists.txt "${assets}")
  file(WRITE "${WORK}/${name}/src/src/main.${ext}" "${main}")
  file(WRITE "${WORK}/${name}/src/src/draw.${ext}" "${draw}")
  run_or_fail("${MAKE_TIM}" 8 256 1 "${WORK}/${name}/src/gfx/pal.tim" 31)
  expected_dump("${WORK}/${name}/src/gfx/pal.tim" expected)
  foreach(generator IN LISTS generators)
    set(build "${WORK}/${name}/build")
    file(REMOVE_RECURSE "${build}")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -G "${generator}" -S "${WORK}/${name}/src"
              -B "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
              -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}, ${generator}: configuring failed\n${log}")
      continue()
    endif()
    compile_command("${build}" gfx/pal.c command)
    if(NOT wanted STREQUAL "" AND NOT command MATCHES "${wanted}")
      message(SEND_ERROR "${name}, ${generator}: the definition is compiled "
                         "without ${wanted}:\n${command}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --parallel 4
                    RESULT_VARIABLE status OUTPUT_VARIABLE log
                    ERROR_VARIABLE log)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}, ${generator}: the build failed\n${log}")
      continue()
    endif()
    execute_process(COMMAND "${build}/src/game"
                    RESULT_VARIABLE status OUTPUT_VARIABLE got)
    file(READ "${build}/gfx/pal.h" header)
    set(declaration "extern unsigned long pal[")
    if(assets MATCHES "--const")
      set(declaration "extern const unsigned long pal[")
    endif()
    string(FIND "${header}" "${declaration}" declared)
    if(NOT status EQUAL 0 OR NOT got STREQUAL expected OR declared EQUAL -1)
      message(SEND_ERROR "${name}, ${generator}: game (status ${status}) "
                         "printed\n${got}\nthe TIM holds\n${expected}\n"
                         "pal.h:\n${header}")
    endif()
  endforeach()
endforeach()
set(project_languages "")

# One header asked for twice with different options: both calls named, by
# file and line.
write_project(conflict "add_library(menu INTERFACE)
add_library(game INTERFACE)
borven_target_clut_headers(menu INTERFACE TIMS pal.tim)

borven_target_clut_headers(game INTERFACE
                           TIMS pal.tim OPTIONS --lf)")
run_or_fail("${MAKE_TIM}" 4 16 1 "${WORK}/conflict/src/pal.tim" 32)
configure_project(conflict "${GENERATOR}" status log)
string(REGEX REPLACE "[ \n]+" " " log "${log}")
set(lists "${WORK}/conflict/src/CMakeLists.txt")
string(FIND "${log}" "borven_target_clut_headers: ${lists}:6 asks for ${WORK}/conflict/build/pal.h with no options and ${lists}:8 with --lf; a TIM makes one header per build" at)
if(status EQUAL 0 OR at EQUAL -1)
  message(SEND_ERROR "conflict: status ${status}, both calls not named:\n${log}")
endif()

# A CLUT at x 8, which the GPU reads from x 0: the build succeeds and its
# log shows the warning under the TIM's name, without borven's report, once,
# though the TIM's definition and picture are made by steps of their own,
# and in the form IDEs read.
write_project(warning "borven_clut_header(TIM pal.tim SPLIT PREVIEW)
add_custom_target(headers ALL)
add_dependencies(headers borven_pal)")
set(tim "${WORK}/warning/src/pal.tim")
run_or_fail("${MAKE_TIM}" 4 16 1 "${tim}" 33)
# x is the 16-bit field at offset 12, 0 as made.
write_bytes_at("${tim}" 12 "\\010")
foreach(generator IN LISTS generators)
  file(REMOVE_RECURSE "${WORK}/warning/build")
  configure_project(warning "${generator}" status log)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/warning/build"
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  string(FIND "${log}" "borven-quiet: borven warns on ${tim}:\n${tim}:1:1: warning: CLUT x 8 is not a multiple of 16: the GPU will read it from x 0\n" at)
  string(REGEX MATCHALL "warning: CLUT x 8" warnings "${log}")
  list(LENGTH warnings count)
  string(FIND "${log}" "BORVEN --- TIM CLUT EXTRACTOR" banner)
  if(NOT status EQUAL 0 OR at EQUAL -1 OR NOT banner EQUAL -1 OR NOT count EQUAL 1
     OR NOT EXISTS "${WORK}/warning/build/pal.h"
     OR NOT EXISTS "${WORK}/warning/build/pal.svg")
    message(SEND_ERROR "warning, ${generator}: status ${status}, the log "
                       "lacks the warning or holds the report:\n${log}")
  endif()
endforeach()
