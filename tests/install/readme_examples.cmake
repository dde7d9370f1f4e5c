# The README's examples, taken from README.md and doc/reference.md
# themselves so that there is no second copy to go stale, against the
# installed tool: its console text and
# header for the sample; its CMake examples (both forms of the helper, the
# layout of gfx/ and src/ through each, the toolchain file, the vendored
# tree), the C that hands the array to an upload function, the descriptor
# example and the Makefile, quiet and not, built as printed with only what
# they leave out supplied (a project() line, the C files, a TIM); and the
# man page's examples are the same code.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")
file(READ "${SOURCE_DIR}/README.md" readme)
file(READ "${SOURCE_DIR}/doc/reference.md" reference)

# Sets `out_var` to the text of the first fenced block whose opening line is
# `fence` after the line `heading` of `document` (README.md or
# doc/reference.md), without the fences; the block after that one when a
# count of blocks to pass over follows `out_var`.
function(doc_block document heading fence out_var)
  if(document STREQUAL "README.md")
    set(text "${readme}")
  else()
    set(text "${reference}")
  endif()
  string(FIND "${text}" "\n${heading}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${document} has no line \"${heading}\"")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  set(skip 0)
  if(ARGC GREATER 4)
    set(skip ${ARGV4})
  endif()
  string(LENGTH "\n${fence}\n" fence_length)
  foreach(pass RANGE ${skip})
    string(FIND "${rest}" "\n${fence}\n" open)
    if(open EQUAL -1)
      message(FATAL_ERROR "${document} has no ${fence} block ${pass} after "
                          "${heading}")
    endif()
    math(EXPR open "${open} + ${fence_length}")
    string(SUBSTRING "${rest}" ${open} -1 rest)
    string(FIND "${rest}" "\n```\n" close)
    string(SUBSTRING "${rest}" 0 ${close} block)
  endforeach()
  set(${out_var} "${block}" PARENT_SCOPE)
endfunction()
function(readme_block heading fence out_var)
  doc_block(README.md "${heading}" "${fence}" block ${ARGN})
  set(${out_var} "${block}" PARENT_SCOPE)
endfunction()
function(reference_block heading fence out_var)
  doc_block(doc/reference.md "${heading}" "${fence}" block ${ARGN})
  set(${out_var} "${block}" PARENT_SCOPE)
endfunction()

# The sample's console text and header, as "Output" shows them; the header
# without its CRs and final TAB, which the text there describes instead.
readme_block("For `borven examples/sample4.tim build/sample4.h sample4` the console shows"
             "```" console)
readme_block("first start with a TAB, and the file ends with CR LF TAB):" "```c"
             header)
file(MAKE_DIRECTORY "${WORK}/sample/build")
execute_process(
  COMMAND "${PREFIX}/bin/borven" "${SOURCE_DIR}/examples/sample4.tim"
          build/sample4.h sample4
  WORKING_DIRECTORY "${WORK}/sample" RESULT_VARIABLE status
  OUTPUT_VARIABLE printed)
if(NOT status EQUAL 0 OR NOT printed STREQUAL "${console}\n")
  message(SEND_ERROR "README's console text:\n${console}\nthe tool's:\n${printed}")
endif()
file(READ "${WORK}/sample/build/sample4.h" written)
string(REPLACE "\r" "" written "${written}")
if(NOT written STREQUAL "${header}\n\t")
  message(SEND_ERROR "README's sample header:\n${header}\nthe tool's:\n${written}")
endif()

# The modern forms as "Using the header from C" prints them, for the sample
# under the name the commands give it.
file(MAKE_DIRECTORY "${WORK}/modern/gfx" "${WORK}/modern/build")
file(COPY_FILE "${SOURCE_DIR}/examples/sample4.tim" "${WORK}/modern/gfx/font.tim")
function(expect_modern_form document command_heading block_heading)
  doc_block(${document} "${command_heading}" "```" commands)
  doc_block(${document} "${block_heading}" "```c" printed)
  string(REGEX REPLACE "^/\\* [^\n]*\n" "" printed "${printed}")
  string(REPLACE "\n" ";" commands "${commands}")
  set(header "")
  foreach(command IN LISTS commands)
    separate_arguments(args UNIX_COMMAND "${command}")
    list(POP_FRONT args)
    if(header STREQUAL "")
      list(GET args -2 header)
    endif()
    execute_process(COMMAND "${PREFIX}/bin/borven" ${args}
                    WORKING_DIRECTORY "${WORK}/modern" RESULT_VARIABLE status
                    OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "README's ${command} failed (${status})")
    endif()
  endforeach()
  file(READ "${WORK}/modern/${header}" written)
  if(NOT written STREQUAL "${printed}\n")
    message(SEND_ERROR "README's ${header}:\n${printed}\nthe tool's:\n${written}")
  endif()
endfunction()
expect_modern_form(README.md "uint32_t *` (the two SDKs of the field), and that includes a palette from"
                   "writes (LF line ends, a newline at the end)")
expect_modern_form(doc/reference.md
                   "definition, which the game compiles once and links:"
                   "definition, which the game compiles once and links:")

# Writes `dir`/main.c, which includes `header` through the shared unit and
# prints what it holds as expected_dump() spells it, and `dir`/draw.c, which
# reaches the array by its extern declaration alone.
function(write_game_units dir header label)
  file(COPY "${SOURCE_DIR}/tests/header_use/includes_header.c"
            "${SOURCE_DIR}/tests/header_use/declares_extern.c"
       DESTINATION "${dir}")
  file(WRITE "${dir}/main.c" "\
#include <stdio.h>
#define BORVEN_HEADER \"${header}\"
#define BORVEN_LABEL ${label}
#include \"includes_header.c\"

unsigned long ${label}_word(unsigned int i); /* in draw.c */

int main(void)
{
    static const char names[] = \"xywh\";
    unsigned int i;
    for (i = 0; i < 4; ++i)
        printf(\"pal_%c %lu\\n\", names[i], ${label}_define((int)i));
    for (i = 0; i < ${label}_words(); ++i)
        printf(\"0x%08lx\\n\", ${label}_word(i));
    return 0;
}
")
  file(WRITE "${dir}/draw.c"
       "#define BORVEN_LABEL ${label}\n#include \"declares_extern.c\"\n")
endfunction()

# Runs the game `program`, through the emulator that follows `tim` if any,
# and compares what it printed with the CLUT of `tim`.
function(expect_game program tim)
  execute_process(COMMAND ${ARGN} "${program}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE got)
  expected_dump("${tim}" expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(SEND_ERROR "${program} (status ${status}) printed\n${got}\n"
                       "the TIM holds\n${expected}")
  endif()
endfunction()

set(strict "-Wall -Wextra -pedantic -Werror")

# Writes `block` of the README to the file its first line names (such as
# "# src/CMakeLists.txt") below `dir`.
function(write_named_block dir block)
  if(NOT block MATCHES "^# ([^ \n]+)")
    message(FATAL_ERROR "README.md: a layout's block names no file:\n${block}")
  endif()
  file(WRITE "${dir}/${CMAKE_MATCH_1}" "${block}\n")
endfunction()

# Configures and builds the game in `game`/src with `generator` and the
# settings that follow, then runs `program` (relative to the build), through
# `emulator` if set, and compares its text with `tim`.
set(emulator "")
function(build_game game generator program tim)
  file(REMOVE_RECURSE "${game}/build")
  run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${game}/src"
              -B "${game}/build" "-DCMAKE_C_FLAGS=${strict}" ${ARGN})
  run_or_fail("${CMAKE_COMMAND}" --build "${game}/build")
  expect_game("${game}/build/${program}" "${tim}" ${emulator})
endfunction()

generators_at_hand(generators)
set(found "-DCMAKE_PREFIX_PATH=${PREFIX}")

# The main CMake example, the target form, and the one of
# borven_clut_header in the same directory.
readme_block("## Using it from a CMake build" "```cmake" cmake_example)
readme_block("## Using it from a CMake build" "```cmake" header_example 1)
set(n 0)
# The second leaves out the find_package of the first.
string(PREPEND header_example "find_package(borven CONFIG REQUIRED)\n")
foreach(example IN ITEMS cmake_example header_example)
  set(game "${WORK}/${example}")
  file(WRITE "${game}/src/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
       "${${example}}\n")
  file(MAKE_DIRECTORY "${game}/src/gfx")
  math(EXPR n "${n} + 1")
  run_or_fail("${MAKE_TIM}" 8 256 1 "${game}/src/gfx/font.tim" 1${n})
  write_game_units("${game}/src" font.h font)
  foreach(generator IN LISTS generators)
    build_game("${game}" "${generator}" game "${game}/src/gfx/font.tim"
               "${found}")
  endforeach()
endforeach()

# The header among the game's sources gives the game the header's rule too:
# the game then waits for the custom target, so that the Makefile generator
# never runs the rule twice at once. CMake's file API tells what a target
# waits for.
set(game "${WORK}/header_example")
file(WRITE "${game}/build/.cmake/api/v1/query/codemodel-v2" "")
run_or_fail("${CMAKE_COMMAND}" "${game}/build")
file(GLOB index "${game}/build/.cmake/api/v1/reply/index-*.json")
file(READ "${index}" json)
string(JSON codemodel GET "${json}" reply codemodel-v2 jsonFile)
file(READ "${game}/build/.cmake/api/v1/reply/${codemodel}" json)
string(JSON count LENGTH "${json}" configurations 0 targets)
math(EXPR last "${count} - 1")
set(waits_for "")
set(ids "")
set(names "")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" configurations 0 targets ${i} name)
  string(JSON id GET "${json}" configurations 0 targets ${i} id)
  string(JSON file GET "${json}" configurations 0 targets ${i} jsonFile)
  list(APPEND ids "${id}")
  list(APPEND names "${name}")
  if(name MATCHES "^game$")
    set(game_file "${file}")
  endif()
endforeach()
file(READ "${game}/build/.cmake/api/v1/reply/${game_file}" json)
string(JSON count ERROR_VARIABLE none LENGTH "${json}" dependencies)
if(count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON id GET "${json}" dependencies ${i} id)
    list(FIND ids "${id}" at)
    list(GET names ${at} name)
    list(APPEND waits_for "${name}")
  endforeach()
endif()
list(FIND waits_for borven_font at)
if(at EQUAL -1)
  message(SEND_ERROR "the game waits for ${waits_for}, not for borven_font")
endif()

# The modern forms through the helper, as the reference's "borven's options"
# prints them:
# main.c and draw.c both include both headers and print, between them, the
# defines and every entry of font.tim, paired into words as expected_dump()
# spells them; the split font.h declares, menu.h holds a static copy.
reference_block("### borven's options" "```cmake" options_example)
set(game "${WORK}/options_example")
file(WRITE "${game}/src/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
     "find_package(borven CONFIG REQUIRED)\n${options_example}\n")
file(MAKE_DIRECTORY "${game}/src/gfx")
run_or_fail("${MAKE_TIM}" 4 16 3 "${game}/src/gfx/font.tim" 17)
run_or_fail("${MAKE_TIM}" 8 256 1 "${game}/src/gfx/menu.tim" 18)
set(print_words "
void print_words(unsigned int from, unsigned int to)
{
  unsigned int n = sizeof font / sizeof font[0];
  for (; from < to; from += 2)
    printf(\"0x%04x%04x\\n\", from + 1 < n ? (unsigned)font[from + 1] : 0u,
           (unsigned)font[from]);
}
")
file(WRITE "${game}/src/main.c" "#include <stdio.h>
#include \"font.h\"
#include \"menu.h\"
void print_words(unsigned int from, unsigned int to);
void print_rest(unsigned int from);
int main(void)
{
  unsigned int half = sizeof font / sizeof font[0] / 4 * 2;
  printf(\"pal_x %d\\npal_y %d\\npal_w %d\\npal_h %d\\n\", font_x, font_y,
         font_w, font_h);
  print_words(0, half);
  print_rest(half);
  return menu[0] == menu[0] ? 0 : 1;
}
${print_words}")
file(WRITE "${game}/src/draw.c" "#include <stdio.h>
#include \"font.h\"
#include \"menu.h\"
void print_rest(unsigned int from);
void print_rest(unsigned int from)
{
  if (sizeof menu / sizeof menu[0] != menu_w * menu_h) return;
  for (; from < sizeof font / sizeof font[0]; from += 2)
    printf(\"0x%04x%04x\\n\",
           from + 1 < sizeof font / sizeof font[0] ? (unsigned)font[from + 1] : 0u,
           (unsigned)font[from]);
}
")
foreach(generator IN LISTS generators)
  build_game("${game}" "${generator}" game "${game}/src/gfx/font.tim"
             "${found}")
  file(READ "${game}/build/font.h" font_h)
  file(READ "${game}/build/menu.h" menu_h)
  string(FIND "${font_h}" "extern const uint16_t font[48];" declared)
  string(FIND "${menu_h}" "static const uint16_t menu[256]=" copied)
  if(declared EQUAL -1 OR copied EQUAL -1)
    message(SEND_ERROR "the options example, ${generator}: font.h\n${font_h}\n"
                       "menu.h\n${menu_h}")
  endif()
endforeach()

# The layout of gfx/ and src/, through each form: the README's top
# CMakeLists.txt and the files that follow it, the target form's in the
# README and the header form's in the reference, each written where its
# first line says.
set(heading "### Images in one directory, code in another")
readme_block("${heading}" "```cmake" top 0)
foreach(form IN ITEMS target_form header_form)
  set(game "${WORK}/layout_${form}")
  write_named_block("${game}/src" "${top}")
  if(form STREQUAL "target_form")
    set(document README.md)
    set(blocks 1 2)
  else()
    set(document doc/reference.md)
    set(blocks 0 1)
  endif()
  foreach(index IN LISTS blocks)
    doc_block(${document} "${heading}" "```cmake" block ${index})
    write_named_block("${game}/src" "${block}")
  endforeach()
  foreach(dir IN ITEMS gfx src)
    if(NOT EXISTS "${game}/src/${dir}/CMakeLists.txt")
      message(FATAL_ERROR "the ${form} layout has no ${dir}/CMakeLists.txt")
    endif()
  endforeach()
  run_or_fail("${MAKE_TIM}" 4 16 4 "${game}/src/gfx/font.tim" 13)
  write_game_units("${game}/src/src" font.h font)
  foreach(generator IN LISTS generators)
    build_game("${game}" "${generator}" src/game "${game}/src/gfx/font.tim"
               "${found}")
  endforeach()
endforeach()

# The toolchain file is the one installed as an example, and it builds the
# target form's layout for mipsel, with the package found through
# borven_DIR as the README says.
reference_block("### Cross-compiling in detail" "```cmake" toolchain)
file(READ "${PREFIX}/share/borven/examples/mipsel-linux-gnu.cmake" installed)
if(NOT "${toolchain}\n" STREQUAL installed)
  message(SEND_ERROR "README's toolchain file:\n${toolchain}\ninstalled:\n"
                     "${installed}")
endif()
if(SKIP_CROSS_TOOLS)
  message("SKIPPED: the mipsel build of the README's layout, ${SKIP_CROSS_TOOLS}")
else()
  set(game "${WORK}/layout_target_form")
  file(WRITE "${game}/mipsel-linux-gnu.cmake" "${toolchain}\n")
  set(emulator "${CROSS_RUN}")
  build_game("${game}" "${GENERATOR}" src/game "${game}/src/gfx/font.tim"
             "-DCMAKE_TOOLCHAIN_FILE=${game}/mipsel-linux-gnu.cmake"
             "-Dborven_DIR=${PREFIX}/lib/cmake/borven"
             "-DCMAKE_EXE_LINKER_FLAGS=-static")
  # The other way: the README's find_package that leaves the root, with
  # CMAKE_PREFIX_PATH.
  reference_block("### Cross-compiling in detail" "```cmake" leave_root 1)
  file(READ "${game}/src/CMakeLists.txt" top)
  string(REGEX REPLACE "find_package\\(borven [0-9.]+ CONFIG REQUIRED\\)"
         "${leave_root}" top "${top}")
  string(FIND "${top}" "NO_CMAKE_FIND_ROOT_PATH" at)
  if(at EQUAL -1)
    message(SEND_ERROR "the README's layout has no find_package to replace")
  endif()
  file(WRITE "${game}/src/CMakeLists.txt" "${top}")
  build_game("${game}" "${GENERATOR}" src/game "${game}/src/gfx/font.tim"
             "-DCMAKE_TOOLCHAIN_FILE=${game}/mipsel-linux-gnu.cmake"
             "${found}" "-DCMAKE_EXE_LINKER_FLAGS=-static")
  set(emulator "")
endif()

# The C that passes the array of today's form to an upload function, and
# the README's modern header, compile under -Werror for the host and, when
# there, for mipsel.
reference_block("changes nothing but the type:" "```c" upload)
readme_block("writes (LF line ends, a newline at the end)" "```c" modern)
set(unit "${WORK}/upload")
file(MAKE_DIRECTORY "${unit}")
run_or_fail("${PREFIX}/bin/borven" "${SOURCE_DIR}/examples/sample4.tim"
            "${unit}/font.h" font)
file(WRITE "${unit}/upload.c" "${upload}\n")
file(WRITE "${unit}/modern.c" "${modern}\n")
set(compilers cc)
if(NOT SKIP_CROSS_TOOLS)
  list(APPEND compilers "${CROSS_CC}")
endif()
separate_arguments(strict_flags UNIX_COMMAND "${strict}")
foreach(compiler IN LISTS compilers)
  foreach(source IN ITEMS upload modern)
    run_or_fail("${compiler}" ${strict_flags} -std=c99 -c ${source}.c
                -o ${source}.o WORKING_DIRECTORY "${unit}")
  endforeach()
endforeach()

# The quiet step's failure as the reference's "Quiet builds" shows it, for the sample cut
# inside its CLUT and put where the README's game has it.
reference_block("### Quiet builds" "```" failure)
set(dir "${WORK}/quiet")
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND head -c 30 "${SOURCE_DIR}/examples/sample4.tim"
                OUTPUT_FILE "${dir}/font.tim" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${PREFIX}/libexec/borven/borven-quiet"
                        "${dir}/font.tim" "${dir}/font.h" font
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "${dir}/" "/home/me/game/gfx/" err "${err}")
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL "${failure}\n"
   OR EXISTS "${dir}/font.h")
  message(SEND_ERROR "README's failing quiet step:\n${failure}\nthe step's "
                     "(status ${status}):\n${out}${err}")
endif()

# The descriptor example appends the text alone, which then compiles.
string(REGEX MATCH "`(borven a\\.tim /dev/fd/3 [^`]+)`" spelt "${reference}")
set(command "${CMAKE_MATCH_1}")
if(command STREQUAL "")
  message(SEND_ERROR "doc/reference.md has no `borven a.tim /dev/fd/3 ...` example")
else()
  set(dir "${WORK}/descriptor")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SOURCE_DIR}/examples/sample4.tim" "${dir}/a.tim")
  file(WRITE "${dir}/pal.h" "/* palettes */\n")
  execute_process(COMMAND sh -c "PATH='${PREFIX}/bin':$PATH; ${command}"
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status)
  run_or_fail("${PREFIX}/bin/borven" a.tim alone.h a_pal
              WORKING_DIRECTORY "${dir}")
  file(READ "${dir}/pal.h" appended HEX)
  file(READ "${dir}/alone.h" alone HEX)
  string(HEX "/* palettes */\n" comment)
  file(WRITE "${dir}/use.c"
       "#include \"pal.h\"\nint main(void) { return (int)(a_pal[0] & 0); }\n")
  execute_process(COMMAND cc -c use.c -o use.o WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE compiled ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT appended STREQUAL "${comment}${alone}"
     OR NOT compiled EQUAL 0)
    file(READ "${dir}/pal.h" text)
    message(SEND_ERROR "${command}: status ${status}, compiled ${compiled}, "
                       "pal.h:\n${text}\n${errors}")
  endif()
endif()

# The vendored source tree: the main CMake example with the add_subdirectory
# that "Vendoring the source" puts in place of its find_package.
string(REGEX MATCH "`(add_subdirectory\\([^)`]+\\))` in place of the `find_package`"
       spelt "${readme}")
set(vendoring "${CMAKE_MATCH_1}")
string(REGEX REPLACE "find_package\\([^)]*\\)" "${vendoring}" vendored
       "${cmake_example}")
if(vendoring STREQUAL "" OR vendored STREQUAL cmake_example)
  message(FATAL_ERROR "README.md's vendoring names no add_subdirectory in "
                      "place of the example's find_package")
endif()
set(game "${WORK}/vendored")
set(BORVEN_SOURCE "${SOURCE_DIR}")
file(REMOVE_RECURSE "${game}")
vendor_borven("${game}")
file(WRITE "${game}/src/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
     "${vendored}\n")
file(MAKE_DIRECTORY "${game}/src/gfx")
run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/src/gfx/font.tim" 14)
write_game_units("${game}/src" font.h font)
build_game("${game}" "${GENERATOR}" game "${game}/src/gfx/font.tim")

# Every message the tool prints is in the README's table.
expect_every_message("${readme}" "README.md")

# "Many TIMs": the loop, as printed, makes a header per TIM, each as borven
# alone makes it; the glob it warns of is refused and damages nothing.
readme_block("### Many TIMs" "```sh" loop)
set(dir "${WORK}/loop")
file(MAKE_DIRECTORY "${dir}/gfx" "${dir}/build" "${dir}/alone")
run_or_fail("${MAKE_TIM}" 4 16 1 "${dir}/gfx/font.tim" 21)
run_or_fail("${MAKE_TIM}" 8 256 1 "${dir}/gfx/menu.tim" 22)
execute_process(COMMAND sh -c "PATH='${PREFIX}/bin':$PATH; ${loop}"
                WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_QUIET)
foreach(name IN ITEMS font menu)
  run_or_fail("${PREFIX}/bin/borven" gfx/${name}.tim alone/${name}.h ${name}
              WORKING_DIRECTORY "${dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${dir}/build/${name}.h" "${dir}/alone/${name}.h"
                  RESULT_VARIABLE differs)
  if(NOT status EQUAL 0 OR differs)
    message(SEND_ERROR "README's loop (status ${status}): build/${name}.h is "
                       "not borven's")
  endif()
endforeach()
string(REGEX MATCH "`(borven gfx/\\*\\.tim [a-z]+)`" spelt "${readme}")
set(glob "${CMAKE_MATCH_1}")
file(SHA256 "${dir}/gfx/menu.tim" before)
execute_process(COMMAND sh -c "PATH='${PREFIX}/bin':$PATH; ${glob}"
                WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_QUIET)
file(SHA256 "${dir}/gfx/menu.tim" after)
if(glob STREQUAL "" OR NOT status EQUAL 1
   OR NOT out MATCHES "OUTPUT FILE IS A TIM FILE" OR NOT before STREQUAL after)
  message(SEND_ERROR "README's glob `${glob}`: status ${status}, the second "
                     "TIM kept: ${after}\n${out}")
endif()

# "Scripts run with cmake -P": the package stops such a script as the README
# and the reference say, and the reference's script makes the headers borven
# alone makes.
string(REGEX MATCH "stops with \"([^\"]+)\"" spelt "${reference}")
set(refusal "${CMAKE_MATCH_1}")
string(REGEX REPLACE "[ \n]+" " " readme_words "${readme}")
string(FIND "${readme_words}" "stops with \"${refusal}\"" told)
if(told EQUAL -1)
  message(SEND_ERROR "README.md does not give cmake -P's refusal "
                     "\"${refusal}\"")
endif()
set(dir "${WORK}/script")
file(MAKE_DIRECTORY "${dir}/gfx" "${dir}/alone")
file(WRITE "${dir}/find.cmake" "find_package(borven CONFIG REQUIRED)\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                        -P find.cmake
                WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_VARIABLE err)
string(FIND "${err}" "${refusal}" at)
if(refusal STREQUAL "" OR status EQUAL 0 OR at EQUAL -1)
  message(SEND_ERROR "find_package(borven) under cmake -P (status ${status}) "
                     "did not stop with \"${refusal}\":\n${err}")
endif()
reference_block("### Scripts run with cmake -P" "```cmake" script)
file(WRITE "${dir}/palettes.cmake" "${script}\n")
run_or_fail("${MAKE_TIM}" 4 16 2 "${dir}/gfx/font.tim" 23)
run_or_fail("${MAKE_TIM}" 8 256 1 "${dir}/gfx/menu.tim" 24)
run_or_fail("${CMAKE_COMMAND}" -E env "PATH=${PREFIX}/bin:$ENV{PATH}"
            "${CMAKE_COMMAND}" -P palettes.cmake WORKING_DIRECTORY "${dir}")
foreach(name IN ITEMS font menu)
  run_or_fail("${PREFIX}/bin/borven" gfx/${name}.tim alone/${name}.h ${name}
              WORKING_DIRECTORY "${dir}")
  run_or_fail("${CMAKE_COMMAND}" -E compare_files "${dir}/build/${name}.h"
              "${dir}/alone/${name}.h")
endforeach()

# FetchContent as printed, with a source tree on disk for its source, as the
# README offers: nothing is downloaded.
readme_block("### Vendoring the source" "```cmake" fetched)
set(game "${WORK}/fetched")
file(REMOVE_RECURSE "${game}")
vendor_borven("${game}")
file(RENAME "${game}/src/third_party/borven" "${game}/borven")
file(WRITE "${game}/src/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
     "${fetched}\n")
file(MAKE_DIRECTORY "${game}/src/gfx")
run_or_fail("${MAKE_TIM}" 8 256 2 "${game}/src/gfx/font.tim" 25)
write_game_units("${game}/src" font.h font)
build_game("${game}" "${GENERATOR}" game "${game}/src/gfx/font.tim"
           "-DFETCHCONTENT_SOURCE_DIR_BORVEN=${game}/borven")

# "A renamed TIM": the old header stays and still compiles; with Ninja,
# cleandead removes it.
if(NOT SKIP_NINJA)
  set(game "${WORK}/renamed")
  file(REMOVE_RECURSE "${game}")
  file(MAKE_DIRECTORY "${game}/src/gfx")
  run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/src/gfx/font.tim" 26)
  write_game_units("${game}/src" font.h font)
  set(lists "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
            "find_package(borven CONFIG REQUIRED)\n"
            "add_executable(game main.c draw.c)\n")
  file(WRITE "${game}/src/CMakeLists.txt" ${lists}
       "borven_target_clut_headers(game PRIVATE TIMS gfx/font.tim)\n")
  build_game("${game}" Ninja game "${game}/src/gfx/font.tim" "${found}")
  file(RENAME "${game}/src/gfx/font.tim" "${game}/src/gfx/title.tim")
  file(WRITE "${game}/src/CMakeLists.txt" ${lists}
       "borven_target_clut_headers(game PRIVATE TIMS gfx/title.tim)\n")
  run_or_fail("${CMAKE_COMMAND}" --build "${game}/build")
  if(NOT EXISTS "${game}/build/font.h" OR NOT EXISTS "${game}/build/title.h")
    message(SEND_ERROR "after the rename the build should hold the old font.h "
                       "and the new title.h")
  endif()
  run_or_fail("${CMAKE_COMMAND}" -E chdir "${game}/build" ninja -t cleandead)
  if(EXISTS "${game}/build/font.h" OR NOT EXISTS "${game}/build/title.h")
    message(SEND_ERROR "ninja -t cleandead left font.h or removed title.h")
  endif()
endif()

# The example game as "Install and packages" builds it, as printed, with
# the prefix as ~/psx; the mipsel line where the cross tools are.
readme_block("`gfx/pal.tim` (a copy of `sample4.tim`, the words \"Output\" shows):"
             "```sh" install_example)
set(dir "${WORK}/install_example")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}/home")
file(CREATE_LINK "${PREFIX}" "${dir}/home/psx" SYMBOLIC)
expected_dump("${PREFIX}/share/borven/examples/gfx/pal.tim" expected)
set(runs "${expected}${expected}")
if(SKIP_CROSS_TOOLS)
  string(REGEX REPLACE "\n[^\n]*build-psx[^\n]*" "" install_example
         "${install_example}")
  set(runs "${expected}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${dir}/home"
                        sh -e -c "${install_example}"
                COMMAND grep -E "^(pal_|0x)"
                WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                OUTPUT_VARIABLE printed ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT printed STREQUAL runs)
  message(SEND_ERROR "the README's example commands (status ${status}) "
                     "printed\n${printed}\nthe TIM holds\n${expected}\n${err}")
endif()

# The man page carries the same code, spelt for roff.
file(READ "${BUILD_DIR}/doc/borven.1" page)
function(expect_in_man_page name code)
  string(REPLACE "\\" "\\e" roff "${code}")
  string(REPLACE "-" "\\-" roff "${roff}")
  string(FIND "${page}" "\n.nf\n${roff}\n.fi\n" at)
  if(at EQUAL -1)
    message(SEND_ERROR "the man page lacks the README's ${name}, in roff:\n"
                       "${roff}")
  endif()
endfunction()
expect_in_man_page("CMake example" "${cmake_example}")

# The Makefile, run with the installed tool; the header goes to the build
# directory, none to the sources.
readme_block("## Using it from a Makefile" "```make" makefile)
expect_in_man_page("Makefile" "${makefile}")
if(SKIP_MAKE)
  message("SKIPPED: ${SKIP_MAKE}")
  return()
endif()
set(game "${WORK}/make")
file(WRITE "${game}/Makefile" "${makefile}\n")
file(MAKE_DIRECTORY "${game}/gfx")
run_or_fail("${MAKE_TIM}" 4 16 3 "${game}/gfx/font-big.tim" 12)
write_game_units("${game}" font-big.h font_big)
# Runs make in the game with the installed tool and the given settings; sets
# `status_var` and `log_var` to its status and all it printed.
function(run_make status_var log_var)
  execute_process(COMMAND "${MAKE_PROGRAM}" -C "${game}" "BORVEN=${PREFIX}/bin/borven"
                          "CFLAGS=${strict}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${log_var} "${log}" PARENT_SCOPE)
endfunction()
set(banner "BORVEN --- TIM CLUT EXTRACTOR")
run_make(status log)
if(NOT status EQUAL 0 OR log MATCHES "${banner}")
  message(SEND_ERROR "make: status ${status}, not quiet:\n${log}")
endif()
expect_game("${game}/game" "${game}/gfx/font-big.tim")
file(GLOB in_sources "${game}/gfx/*.h")
if(in_sources OR NOT EXISTS "${game}/build/gen/gfx/font-big.h")
  message(SEND_ERROR "headers in the sources: ${in_sources}; in build/gen: "
                     "${game}/build/gen/gfx/font-big.h")
endif()
# The variable brings the whole text back.
file(REMOVE "${game}/build/gen/gfx/font-big.h")
run_make(status log BORVEN_VERBOSE=1)
if(NOT status EQUAL 0 OR NOT log MATCHES "${banner}.*Clut W: 16   Clut H: 3")
  message(SEND_ERROR "make BORVEN_VERBOSE=1: status ${status}, no report:\n"
                     "${log}")
endif()
# BORVEN_FLAGS reach borven: --lf leaves no CR in the header.
file(REMOVE "${game}/build/gen/gfx/font-big.h")
run_make(status log BORVEN_FLAGS=--lf)
file(READ "${game}/build/gen/gfx/font-big.h" text HEX)
if(NOT status EQUAL 0 OR text MATCHES "^(..)*0d")
  message(SEND_ERROR "make BORVEN_FLAGS=--lf: status ${status}, a CR in the "
                     "header:\n${log}")
endif()
# A CLUT the GPU reads from elsewhere: the build goes on, and its warning
# is a line an IDE takes for a compiler's, naming the TIM as make did.
run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/gfx/warn.tim" 17)
write_bytes_at("${game}/gfx/warn.tim" 12 "\\010")
run_make(status log build/gen/gfx/warn.h)
string(FIND "${log}" "gfx/warn.tim:1:1: warning: CLUT x 8 is not a multiple of 16: the GPU will read it from x 0\n" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  message(SEND_ERROR "make with a misplaced CLUT: status ${status}, no "
                     "warning in the gnu form:\n${log}")
endif()
# A .TIM has a header made as a .tim does; a .Tim has no rule.
run_or_fail("${MAKE_TIM}" 8 256 1 "${game}/gfx/menu.TIM" 15)
run_make(status log build/gen/gfx/menu.h)
set(made "${game}/build/gen/gfx/menu.h")
if(NOT status EQUAL 0 OR NOT EXISTS "${made}")
  message(SEND_ERROR "make with a .TIM: status ${status}\n${log}")
else()
  file(READ "${made}" text)
  run_or_fail("${PREFIX}/bin/borven" "${game}/gfx/menu.TIM"
              "${game}/menu_alone.h" menu)
  file(READ "${game}/menu_alone.h" alone)
  if(NOT text STREQUAL alone)
    message(SEND_ERROR "make's header of menu.TIM:\n${text}\nborven's:\n${alone}")
  endif()
endif()
run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/gfx/odd.Tim" 16)
run_make(status log build/gen/gfx/odd.h)
if(status EQUAL 0 OR NOT log MATCHES "No rule to make target 'build/gen/gfx/odd.h'")
  message(SEND_ERROR "make with a .Tim: status ${status}\n${log}")
endif()
# A broken TIM: the TIM's name, the banner and the error line.
file(WRITE "${game}/gfx/font-big.tim" "not a TIM")
run_make(status log)
string(FIND "${log}" "gfx/font-big.tim: borven failed:\n${banner}\n" at_name)
string(FIND "${log}" "\n*** ERROR: NOT A TIM FILE!!!\n" at_error)
if(status EQUAL 0 OR at_name EQUAL -1 OR at_error EQUAL -1)
  message(SEND_ERROR "make with a broken TIM: status ${status}\n${log}")
endif()
file(WRITE "${game}/gfx/font-big.tim" "")
run_or_fail("${MAKE_TIM}" 4 16 3 "${game}/gfx/font-big.tim" 12)

# The rule's keywords are those the CMake helper refuses, from its one list
# of each.
include("${PREFIX}/lib/cmake/borven/borven-clut-header.cmake")
_borven_label_names()
set(helper_keywords ${c23_keywords} ${cxx23_keywords} ${cxx_alternative_tokens})
list(REMOVE_DUPLICATES helper_keywords)
list(SORT helper_keywords)
set(rule_keywords "")
string(REPLACE "\\\n" " " joined "${makefile}")
if(joined MATCHES "\nBORVEN_KEYWORDS := ([^\n]*)")
  string(REGEX REPLACE " +" ";" rule_keywords "${CMAKE_MATCH_1}")
  list(SORT rule_keywords)
endif()
if(NOT rule_keywords STREQUAL helper_keywords)
  message(SEND_ERROR "the Makefile's BORVEN_KEYWORDS:\n${rule_keywords}\n"
                     "the helper's keywords:\n${helper_keywords}")
endif()

# A name that makes no label C and C++ can take stops make before anything
# is compiled, with one line naming the TIM and the fix; the fix, pasted
# into the Makefile, mends it. Name | what is wrong | the label it suggests.
foreach(row IN ITEMS
        "1-up|the label 1_up starts with a digit|pal_1_up"
        "int|the label int is a C or C++ keyword|int_pal"
        "new|the label new is a C or C++ keyword|new_pal"
        "big+font|the label big+font holds a character other than ASCII letters, digits and _|big_font"
        "_font|the label _font starts with _, which C and C++ reserve at file scope|font"
        "font-|the label font_ would put __, which C++ reserves, in a name made from it|font")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 stem)
  list(GET row 1 problem)
  list(GET row 2 valid)
  run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/gfx/${stem}.tim" 17)
  file(WRITE "${game}/use.c" "#include <stdio.h>\n#include \"${stem}.h\"\n"
       "int main(void) { return (int)sizeof ${valid}; }\n")
  file(WRITE "${game}/use.mk" "use: use.o\nuse.o: $(GEN)/gfx/${stem}.h\n"
       "use.o: CPPFLAGS += -I$(GEN)/gfx\n")
  run_make(status log -f Makefile -f use.mk use)
  set(line "gfx/${stem}.tim: ${problem}; rename the TIM, or add to the Makefile: BORVEN_LABEL.gfx/${stem}.tim := ${valid}")
  string(FIND "${log}" "\n${line}\n" at)
  if(at EQUAL -1)
    string(FIND "${log}" "${line}\n" at)
  endif()
  # Every line that names the TIM but make's own; a ; would split a line.
  string(REPLACE ";" "," flat "${log}")
  string(REGEX REPLACE "([][+.*?^$()|\\])" "\\\\\\1" pattern "${stem}")
  string(REGEX MATCHALL "[^\n]*gfx/${pattern}[^\n]*" lines "${flat}")
  list(FILTER lines EXCLUDE REGEX "^make(\\[[0-9]+\\])?: \\*\\*\\* ")
  list(LENGTH lines count)
  if(status EQUAL 0 OR at EQUAL -1 OR NOT count EQUAL 1 OR log MATCHES "error:"
     OR EXISTS "${game}/build/gen/gfx/${stem}.h")
    message(SEND_ERROR "make with gfx/${stem}.tim: status ${status}, not one "
                       "line\n  ${line}\n${log}")
    file(REMOVE "${game}/build/gen/gfx/${stem}.h")
    continue()
  endif()
  # The fix as printed.
  string(REGEX REPLACE ".*add to the Makefile: " "" fix "${line}")
  file(APPEND "${game}/use.mk" "${fix}\n")
  run_make(status log -f Makefile -f use.mk use)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "make with the fix ${fix}: status ${status}\n${log}")
  endif()
  file(REMOVE "${game}/build/gen/gfx/${stem}.h" "${game}/use.o" "${game}/use")
endforeach()

# Options of one TIM, as the README shows them: make BORVEN_FLAGS=... on the
# command line adds to them, never replaces them; a TIM's own label too.
readme_block("## Using it from a Makefile" "```make" per_file 1)
file(WRITE "${game}/per_file.mk" "${per_file}\n")
if(NOT per_file MATCHES "BORVEN_FLAGS\\.gfx/font-big\\.tim := ([^\n]+)\n"
   OR NOT CMAKE_MATCH_1 MATCHES "--const")
  message(SEND_ERROR "README.md shows no --const for gfx/font-big.tim:\n"
                     "${per_file}")
endif()
file(REMOVE "${game}/build/gen/gfx/font-big.h")
run_make(status log -f Makefile -f per_file.mk build/gen/gfx/font-big.h
         BORVEN_FLAGS=--lf)
set(made "${game}/build/gen/gfx/font-big.h")
if(EXISTS "${made}")
  file(READ "${made}" text HEX)
  file(READ "${made}" words)
endif()
if(NOT status EQUAL 0 OR NOT EXISTS "${made}" OR text MATCHES "^(..)*0d"
   OR NOT words MATCHES "\nconst unsigned long font_big\\[[0-9]+\\]=")
  message(SEND_ERROR "make BORVEN_FLAGS=--lf with the README's per-file "
                     "options: status ${status}, a CR or no const:\n"
                     "${words}\n${log}")
endif()
if("${per_file}\n" MATCHES "BORVEN_LABEL\\.gfx/([^ ]+)\\.tim := ([A-Za-z0-9_]+)\n")
  set(stem "${CMAKE_MATCH_1}")
  set(label "${CMAKE_MATCH_2}")
  run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/gfx/${stem}.tim" 18)
  run_make(status log -f Makefile -f per_file.mk build/gen/gfx/${stem}.h)
  set(made "${game}/build/gen/gfx/${stem}.h")
  if(EXISTS "${made}")
    file(READ "${made}" words)
  endif()
  if(NOT status EQUAL 0 OR NOT EXISTS "${made}"
     OR NOT words MATCHES "^#define ${label}_x ")
    message(SEND_ERROR "the README's label of gfx/${stem}.tim, ${label}: "
                       "status ${status}\n${log}")
  endif()
else()
  message(SEND_ERROR "README.md shows no BORVEN_LABEL for a TIM:\n${per_file}")
endif()
# The vram target, as printed after the rule: the check of $(TIMS), each
# finding once in the gnu form; the areas given on the command line reach
# it.
readme_block("## Using it from a Makefile" "```make" vram_rule 2)
file(WRITE "${game}/vram.mk" "${vram_rule}\n")
if(NOT vram_rule MATCHES "\nTIMS := gfx/font-big.tim gfx/menu.tim\n")
  message(SEND_ERROR "README.md's vram target checks other TIMs:\n"
                     "${vram_rule}")
endif()
run_or_fail("${MAKE_TIM}" 8 256 1 "${game}/gfx/menu.tim" 19)
set(findings
    "gfx/font-big.tim:1:1: warning: CLUT 0,480 16x3 overlaps the CLUT of gfx/menu.tim at 0,480 16x1"
    "gfx/font-big.tim:1:1: warning: image 320,0 4x16 overlaps the image of gfx/menu.tim at 320,0 4x16")
set(fb1_findings
    "gfx/font-big.tim:1:1: warning: CLUT 0,480 16x3 overlaps the reserved area fb1 at 0,480 16x3"
    "gfx/menu.tim:1:1: warning: CLUT 0,480 256x1 overlaps the reserved area fb1 at 0,480 256x1")
foreach(areas IN ITEMS as_printed at_256)
  set(settings "BORVEN_VRAM=${PREFIX}/bin/borven-vram")
  set(expected ${findings})
  if(areas STREQUAL "at_256")
    list(APPEND settings
         "VRAM_RESERVE=--reserve=0,0,320,240,fb0 --reserve=0,256,320,240,fb1")
    list(APPEND expected ${fb1_findings})
  endif()
  run_make(status log -f Makefile -f vram.mk vram ${settings})
  string(REGEX MATCHALL "[^\n]*warning:[^\n]*" got "${log}")
  list(SORT got)
  list(SORT expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(SEND_ERROR "make vram, areas ${areas}: status ${status}, the "
                       "findings\n${got}\nnot\n${expected}\n${log}")
  endif()
endforeach()

# What make cannot take, said where the rule is.
string(FIND "${readme}" "## Using it from a Makefile" from)
string(SUBSTRING "${readme}" ${from} -1 section)
string(REGEX REPLACE "\n## .*" "" section "${section}")
string(REGEX REPLACE "[ \n]+" " " section "${section}")
if(NOT section MATCHES "make cannot take a space in a file name")
  message(SEND_ERROR "README.md's Makefile section does not say that make "
                     "cannot take a space in a file name")
endif()
