# Builds programs of two units (three with --extern's definition) that share
# one generated header's array, links and runs them with one toolchain, and
# compares what both units print with the TIM's CLUT read here. Where
# OBJDUMP is given, the defining object must hold a const array in .rodata
# and any other in .data; with CONSOLE_FLAGS too when compiled for the
# console.
cmake_minimum_required(VERSION 3.25)
foreach(list IN ITEMS FLAGS LINK_FLAGS LEGACY_FLAGS CONSOLE_FLAGS)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()

if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()
include("${UNITS_DIR}/clut_of_tim.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Each combination of linkage, const and languages (the definition's, then
# the user's) once; --type and --lf vary so that every pair of values of any
# two of the five meets in some row. The first three rows are the header
# without options, today's form. Then make_tim's depth, CLUT width, height
# and seed: odd and single entries show the padding word, and a 2-byte
# uint16 array is where its 4-byte alignment cannot come by chance.
set(rows
  # linkage const   languages type   lf   TIM
  "one      mutable c,c       ulong  crlf 4,16,1,1"
  "one      mutable c++,c++   ulong  crlf 4,15,1,2"
  "one      mutable c,c++     ulong  crlf 8,10,3,3"
  "one      const   c,c       uint16 lf   4,1,1,4"
  "one      const   c++,c++   uint32 crlf 4,15,1,5"
  "one      const   c,c++     uint16 crlf 4,15,1,6"
  "static   mutable c,c       uint32 lf   8,10,3,7"
  "static   mutable c++,c++   uint16 crlf 4,1,1,8"
  "static   mutable c,c++     ulong  lf   4,16,1,9"
  "static   const   c,c       uint16 crlf 4,16,1,10"
  "static   const   c++,c++   ulong  lf   4,1,1,11"
  "static   const   c,c++     uint32 crlf 4,15,1,12"
  "extern   mutable c,c       uint16 crlf 4,15,1,13"
  "extern   mutable c++,c++   ulong  lf   8,10,3,14"
  "extern   mutable c,c++     uint32 lf   4,1,1,15"
  "extern   const   c,c       uint32 crlf 4,16,1,16"
  "extern   const   c++,c++   uint16 lf   8,256,1,17"
  "extern   const   c,c++     ulong  crlf 4,15,1,18")

# Runs a command of the build; a failure or any word of output is recorded
# in `failures`, and `ok` says whether it passed.
macro(run_clean)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0 AND out STREQUAL "")
    set(ok ON)
  else()
    set(ok OFF)
    set(command ${ARGN})
    list(JOIN command " " joined)
    string(APPEND failures "\n[${name}] ${joined}\n  status ${status}\n${out}")
  endif()
endmacro()

# Compiles `source` as `language` into `object` with the row's flags.
macro(compile language source object)
  if(${language} STREQUAL "c++")
    set(driver "${CXX_PATH}")
    set(standard ${cxx_standard})
  else()
    set(driver "${CC_PATH}")
    set(standard ${c_standard})
  endif()
  run_clean("${driver}" -std=${standard} ${FLAGS} ${row_flags} ${ARGN}
            -I "${UNITS_DIR}" -I "${dir}" -c -x ${language} "${source}"
            -o "${object}")
endmacro()

# The section of `object`'s symbol pal (a static one's name mangled in C++),
# against the one a const or a mutable array belongs in.
macro(check_section object what)
  execute_process(COMMAND "${OBJDUMP}" -t "${object}"
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  set(section "(none)")
  if(symbols MATCHES "[ \t](\\.[a-z.]+)[ \t]+[0-9a-f]+[ \t]+(_ZL3)?pal\n")
    set(section "${CMAKE_MATCH_1}")
  endif()
  if(NOT status EQUAL 0 OR NOT section STREQUAL "${wanted_section}")
    string(APPEND failures "\n[${name}] ${what}: pal in ${section}, "
                           "not ${wanted_section}\n${symbols}")
  endif()
  list(APPEND sections_seen "${name} ${what}: ${section}")
endmacro()

set(failures "")
set(passed "")
set(sections_seen "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE " +" ";" row "${row}")
  list(GET row 0 linkage)
  if(NOT linkage STREQUAL LINKAGE)
    continue()
  endif()
  list(GET row 1 constness)
  list(GET row 2 languages)
  list(GET row 3 type)
  list(GET row 4 line_ends)
  list(GET row 5 tim_args)
  string(REPLACE "," ";" languages "${languages}")
  list(GET languages 0 definition_language)
  list(GET languages 1 user_language)
  set(name "${linkage}_${constness}_${definition_language}_${user_language}_${type}_${line_ends}")
  set(dir "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")

  string(REPLACE "," ";" tim_args "${tim_args}")
  list(INSERT tim_args 3 "${dir}/pal.tim")
  execute_process(COMMAND "${MAKE_TIM}" ${tim_args} COMMAND_ERROR_IS_FATAL ANY)

  set(options --type=${type})
  if(constness STREQUAL "const")
    list(APPEND options --const)
  endif()
  if(line_ends STREQUAL "lf")
    list(APPEND options --lf)
  endif()
  set(legacy OFF)
  if(options STREQUAL "--type=ulong" AND linkage STREQUAL "one")
    set(legacy ON)
    set(options "")    # no option at all, as headers are made today
  endif()
  set(header_options ${options})
  if(linkage STREQUAL "static")
    list(APPEND header_options --static)
  elseif(linkage STREQUAL "extern")
    list(APPEND header_options --extern)
    # The definition: the same run without --extern, into the game's .c.
    execute_process(COMMAND "${BORVEN}" ${options} pal.tim pal_definition.c pal
                    WORKING_DIRECTORY "${dir}" OUTPUT_QUIET ERROR_QUIET
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND "${BORVEN}" ${header_options} pal.tim pal.h pal
                  WORKING_DIRECTORY "${dir}" OUTPUT_QUIET ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)

  # uint*_t needs C99's <stdint.h>; unsigned long is taken in C89.
  if(type STREQUAL "ulong")
    set(c_standard c89)
    set(cxx_standard c++98)
  else()
    set(c_standard c99)
    set(cxx_standard c++11)
  endif()
  set(row_flags "")
  if(legacy)
    set(row_flags ${LEGACY_FLAGS})
  endif()
  if(constness STREQUAL "const")
    set(wanted_section .rodata)
  else()
    set(wanted_section .data)
  endif()

  set(failed "${failures}")
  set(header_define "-DBORVEN_HEADER=\"pal.h\"")
  set(objects "")
  if(linkage STREQUAL "extern")
    compile(${definition_language} "${dir}/pal_definition.c" definition.o)
    list(APPEND objects definition.o)
    if(ok AND OBJDUMP)
      check_section("${dir}/definition.o" "definition")
    endif()
    if(ok AND OBJDUMP AND CONSOLE_FLAGS)
      compile(${definition_language} "${dir}/pal_definition.c" console.o
              ${CONSOLE_FLAGS})
      if(ok)
        check_section("${dir}/console.o" "definition, console flags")
      endif()
    endif()
    compile(${definition_language} "${UNITS_DIR}/link_includes.c" includes.o
            ${header_define} -DBORVEN_DECLARATIONS_ONLY)
  else()
    compile(${definition_language} "${UNITS_DIR}/link_includes.c" includes.o
            ${header_define})
    if(ok AND OBJDUMP)
      check_section("${dir}/includes.o" "including unit")
    endif()
    if(ok AND OBJDUMP AND CONSOLE_FLAGS AND linkage STREQUAL "one")
      # The console has no C library: a unit without <stdio.h>.
      compile(${definition_language} "${UNITS_DIR}/includes_only.c" console.o
              ${header_define} ${CONSOLE_FLAGS})
      if(ok)
        check_section("${dir}/console.o" "including unit, console flags")
      endif()
    endif()
  endif()
  list(APPEND objects includes.o)

  if(linkage STREQUAL "one")
    # The other unit declares the array as a user would.
    if(type STREQUAL "ulong")
      set(element "unsigned long")
    else()
      set(element "${type}_t")
    endif()
    if(constness STREQUAL "const")
      set(element "const ${element}")
    endif()
    set(user_defines "-DBORVEN_ELEMENT=${element}")
    if(NOT type STREQUAL "ulong")
      list(APPEND user_defines -DBORVEN_STDINT)
    endif()
    # Only today's form gives a C++ definition C++ linkage.
    if(legacy AND definition_language STREQUAL "c++")
      list(APPEND user_defines -DBORVEN_CXX_DEFINITION)
    endif()
  else()
    set(user_defines ${header_define})
  endif()
  compile(${user_language} "${UNITS_DIR}/link_main.c" main.o ${user_defines})
  list(APPEND objects main.o)
  if(linkage STREQUAL "static")
    compile(${user_language} "${UNITS_DIR}/includes_only.c" unused.o
            ${header_define})
    list(APPEND objects unused.o)
    # clang, and gcc for a const array, report an unused static only in the
    # main file: the header on its own, in both languages of the row.
    set(header_languages ${definition_language} ${user_language})
    list(REMOVE_DUPLICATES header_languages)
    foreach(language IN LISTS header_languages)
      compile(${language} "${dir}/pal.h" alone_${language}.o)
    endforeach()
  endif()

  if(failures STREQUAL failed)
    if(definition_language STREQUAL "c++" OR user_language STREQUAL "c++")
      set(linker "${CXX_PATH}")
    else()
      set(linker "${CC_PATH}")
    endif()
    run_clean("${linker}" ${LINK_FLAGS} ${objects} -o program)
  endif()

  if(failures STREQUAL failed)
    execute_process(COMMAND ${EMULATOR} "${dir}/program"
                    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    borven_clut_of_tim("${dir}/pal.tim" clut)
    if(type STREQUAL "uint16")
      set(values ${clut_entries})
    else()
      set(values ${clut_words})
    endif()
    list(LENGTH values count)
    list(JOIN values " " values)
    set(view "${count} entries: ${values}")
    if(linkage STREQUAL "static")
      set(arrays "two arrays")
    else()
      set(arrays "one array")
    endif()
    string(CONCAT expected
           "header: x ${clut_x} y ${clut_y} w ${clut_w} h ${clut_h}\n"
           "header: ${view}\nheader: aligned\n"
           "user: ${view}\nuser: aligned\n${arrays}\n")
    if(NOT status EQUAL 0 OR NOT errors STREQUAL ""
       OR NOT output STREQUAL expected)
      string(APPEND failures "\n[${name}] the program, status ${status}:\n"
                             "${output}${errors}expected:\n${expected}")
    endif()
  endif()
  if(failures STREQUAL failed)
    list(APPEND passed ${name})
  endif()
endforeach()

list(LENGTH passed count)
list(JOIN passed " " names)
message("${CC} and ${CXX}, ${LINKAGE}: clean for ${count} programs, linked and "
        "run right: ${names}")
foreach(line IN LISTS sections_seen)
  message("  section: ${line}")
endforeach()
if(failures)
  message(FATAL_ERROR "the linked programs with ${CC} and ${CXX}:${failures}")
endif()
