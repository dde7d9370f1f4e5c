# Every toolchain file the documents name builds a C++ unit for its target:
# a game in C++, or in C and C++, links with the cross compilers alone, and
# runs under the emulator where there is one. A document naming a toolchain
# file that no row below covers fails the test, so the table stays whole.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

# The file as the documents name it | where it is | the languages of the
# game it is for | its C++ compiler | the ELF machine (or PE) it makes | the
# emulator that runs a static build | the Debian package of the compiler.
set(toolchains
    "mipsel-linux-gnu.cmake|${PREFIX}/share/borven/examples/mipsel-linux-gnu.cmake|C CXX|mipsel-linux-gnu-g++|8|qemu-mipsel-static|g++-mipsel-linux-gnu"
    "cmake/mipsel-linux-gnu.cmake|${SOURCE_DIR}/cmake/mipsel-linux-gnu.cmake|CXX|mipsel-linux-gnu-g++|8|qemu-mipsel-static|g++-mipsel-linux-gnu"
    "cmake/aarch64-linux-gnu.cmake|${SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake|CXX|aarch64-linux-gnu-g++|183|qemu-aarch64-static|g++-aarch64-linux-gnu"
    "cmake/s390x-linux-gnu.cmake|${SOURCE_DIR}/cmake/s390x-linux-gnu.cmake|CXX|s390x-linux-gnu-g++|22|qemu-s390x-static|g++-s390x-linux-gnu"
    "cmake/mingw-w64-x86_64.cmake|${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake|C CXX|x86_64-w64-mingw32-g++|PE||g++-mingw-w64-x86-64")
# A console SDK's own file, which the Windows guide names as the user's.
set(not_shipped psx.cmake)

# What the documents name: -DCMAKE_TOOLCHAIN_FILE=<file>, and the toolchain
# files `cmake/<arch>-linux-gnu.cmake` of CONTRIBUTING.md, one per arch.
set(named "")
foreach(document IN ITEMS README.md doc/reference.md doc/README-windows.txt
                          CONTRIBUTING.md)
  file(READ "${SOURCE_DIR}/${document}" text)
  string(REGEX MATCHALL "CMAKE_TOOLCHAIN_FILE=[^ `\n]+\\.cmake" found "${text}")
  foreach(name IN LISTS found)
    string(REPLACE "CMAKE_TOOLCHAIN_FILE=" "" name "${name}")
    list(APPEND named "${name}")
  endforeach()
  if(text MATCHES "toolchain files `cmake/<arch>-linux-gnu\\.cmake`")
    file(GLOB arches RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/cmake/*-linux-gnu.cmake")
    list(APPEND named ${arches})
  endif()
endforeach()
list(REMOVE_DUPLICATES named)
list(REMOVE_ITEM named ${not_shipped})
set(covered "")
foreach(row IN LISTS toolchains)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(APPEND covered "${name}")
endforeach()
foreach(name IN LISTS named)
  if(NOT name IN_LIST covered)
    message(SEND_ERROR "the documents name the toolchain file ${name}, which "
                       "no row of tests/install/toolchains.cmake covers")
  endif()
endforeach()
if(NOT "mipsel-linux-gnu.cmake" IN_LIST named)
  message(SEND_ERROR "no document names the installed mipsel-linux-gnu.cmake: "
                     "${named}")
endif()

# The game: a C++ unit that the C unit, where there is one, calls, and that
# calls back into C, so that both compilers' objects meet in one link.
set(cxx_unit "#include <string>
extern \"C\" int c_side(int);
extern \"C\" int cxx_side(int n)
{
  return static_cast<int>(std::string(static_cast<std::size_t>(n), 'x').size());
}
#ifndef WITH_C
extern \"C\" int c_side(int n) { return n; }
#endif
#include <cstdio>
int main()
{
  std::printf(\"C++ %d\\n\", c_side(cxx_side(3)));
  return 0;
}
")
set(c_unit "int cxx_side(int n);
int c_side(int n) { return cxx_side(n) + 1; }
")

set(ran 0)
foreach(row IN LISTS toolchains)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 file)
  list(GET row 2 languages)
  list(GET row 3 compiler)
  list(GET row 4 machine)
  list(GET row 5 emulator)
  list(GET row 6 package)
  # A variable that holds a find already stops the next one.
  unset(found_compiler)
  unset(found_emulator)
  find_program(found_compiler "${compiler}" NO_CACHE)
  if(NOT found_compiler)
    message("SKIPPED: the C++ unit with ${name}, no ${compiler} (Debian: "
            "apt-get install ${package})")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${name}" dir)
  set(game "${WORK}/${dir}")
  string(REPLACE " " ";" languages "${languages}")
  set(sources main.cpp)
  set(expected "C++ 3\n")
  if("C" IN_LIST languages)
    list(APPEND sources c_side.c)
    file(WRITE "${game}/src/c_side.c" "${c_unit}")
    set(expected "C++ 4\n")
  endif()
  list(JOIN sources " " sources)
  file(WRITE "${game}/src/main.cpp" "${cxx_unit}")
  list(JOIN languages " " project_languages)
  file(WRITE "${game}/src/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(game LANGUAGES ${project_languages})\n"
       "add_executable(game ${sources})\n"
       "if(CMAKE_C_COMPILER_LOADED)\n"
       "  target_compile_definitions(game PRIVATE WITH_C)\n"
       "endif()\n")
  set(static "")
  if(NOT machine STREQUAL "PE")
    set(static "-DCMAKE_EXE_LINKER_FLAGS=-static")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${game}/src"
            -B "${game}/build" "-DCMAKE_TOOLCHAIN_FILE=${file}" ${static}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${game}/build"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
  endif()
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${name}: the C++ game did not build:\n${out}")
    continue()
  endif()
  math(EXPR ran "${ran} + 1")
  set(program "${game}/build/game")
  if(machine STREQUAL "PE")
    string(APPEND program ".exe")
  endif()
  # What the program was built for, from its header: ELF's e_machine at
  # byte 18, in the file's byte order (byte 5: 1 little, 2 big), or PE's MZ.
  file(READ "${program}" head LIMIT 20 HEX)
  if(machine STREQUAL "PE")
    set(made "not PE")
    if(head MATCHES "^4d5a")
      set(made PE)
    endif()
  else()
    string(SUBSTRING "${head}" 10 2 order)
    string(SUBSTRING "${head}" 36 2 first)
    string(SUBSTRING "${head}" 38 2 second)
    if(order STREQUAL "01")
      math(EXPR made "0x${second}${first}")
    else()
      math(EXPR made "0x${first}${second}")
    endif()
  endif()
  if(NOT made STREQUAL machine)
    message(SEND_ERROR "${name}: the game is built for ${made}, not ${machine}")
    continue()
  endif()
  if(emulator STREQUAL "")
    continue()
  endif()
  find_program(found_emulator "${emulator}" NO_CACHE)
  if(NOT found_emulator)
    message("SKIPPED: running the C++ unit built with ${name}, no ${emulator} "
            "(Debian: apt-get install qemu-user-static)")
    continue()
  endif()
  execute_process(COMMAND "${found_emulator}" "${program}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE printed)
  if(NOT status EQUAL 0 OR NOT printed STREQUAL expected)
    message(SEND_ERROR "${name}: the game (status ${status}) printed "
                       "\"${printed}\", not \"${expected}\"")
  endif()
endforeach()
if(ran EQUAL 0)
  message("SKIPPED: no toolchain's compilers are installed")
endif()
