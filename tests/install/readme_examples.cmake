# The README's examples, taken from README.md itself so that there is no
# second copy to go stale, against the installed tool: its console text and
# header for the sample, its main CMake example and its Makefile, built as
# printed with only what they leave out supplied (a project() line, the C
# files, a TIM); and the man page's examples are the same code.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")
file(READ "${SOURCE_DIR}/README.md" readme)

# Sets `out_var` to the text of the first fenced block whose opening line is
# `fence` after the line `heading`, without the fences.
function(readme_block heading fence out_var)
  string(FIND "${readme}" "\n${heading}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no line \"${heading}\"")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "\n${fence}\n" open)
  if(open EQUAL -1)
    message(FATAL_ERROR "README.md has no ${fence} block after ${heading}")
  endif()
  string(LENGTH "\n${fence}\n" skip)
  math(EXPR open "${open} + ${skip}")
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n```\n" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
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

# Runs the game `program` and compares what it printed with the CLUT of `tim`.
function(expect_game program tim)
  execute_process(COMMAND "${program}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE got)
  expected_dump("${tim}" expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(SEND_ERROR "${program} (status ${status}) printed\n${got}\n"
                       "the TIM holds\n${expected}")
  endif()
endfunction()

set(strict "-Wall -Wextra -pedantic -Werror")

# The main CMake example.
readme_block("## Using it from a CMake build" "```cmake" cmake_example)
set(game "${WORK}/cmake")
file(WRITE "${game}/src/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
     "${cmake_example}\n")
file(MAKE_DIRECTORY "${game}/src/gfx")
run_or_fail("${MAKE_TIM}" 8 256 1 "${game}/src/gfx/font.tim" 11)
write_game_units("${game}/src" font.h font)
run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${game}/src"
            -B "${game}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}"
            "-DCMAKE_C_FLAGS=${strict}")
run_or_fail("${CMAKE_COMMAND}" --build "${game}/build")
expect_game("${game}/build/game" "${game}/src/gfx/font.tim")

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
run_or_fail("${MAKE_PROGRAM}" -C "${game}" "BORVEN=${PREFIX}/bin/borven"
            "CFLAGS=${strict}")
expect_game("${game}/game" "${game}/gfx/font-big.tim")
file(GLOB in_sources "${game}/gfx/*.h")
if(in_sources OR NOT EXISTS "${game}/build/gen/gfx/font-big.h")
  message(SEND_ERROR "headers in the sources: ${in_sources}; in build/gen: "
                     "${game}/build/gen/gfx/font-big.h")
endif()
