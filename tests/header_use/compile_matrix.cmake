# Makes headers from TIMs of every shape the text takes and compiles the two
# units with one compiler in each standard given; any diagnostic fails.
cmake_minimum_required(VERSION 3.25)
foreach(list IN ITEMS STANDARDS FLAGS NEWLINE_EOF)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()

# Found when the build was configured (tests/optional_tools.cmake).
if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()
set(compiler "${COMPILER_PATH}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# label, then the TIM: a sample in examples/ or make_tim's arguments
set(headers
    "sample4 sample4.tim"
    "sample8 sample8.tim"
    "odd_entries 4,15,1,2"     # 8 words, the last with a high half of 0
    "short_line 8,10,3,3"      # 15 words: three lines of four and one of three
    "one_entry 4,1,1,4")       # a single word on the array's only line
set(labels "")
foreach(row IN LISTS headers)
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 label)
  list(GET row 1 source)
  if(source MATCHES "[.]tim$")
    set(tim "${EXAMPLES_DIR}/${source}")
  else()
    set(tim "${WORK_DIR}/${label}.tim")
    string(REPLACE "," ";" make_tim_args "${source}")
    list(INSERT make_tim_args 3 "${tim}")
    execute_process(COMMAND "${MAKE_TIM}" ${make_tim_args}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND "${BORVEN}" "${tim}" "${WORK_DIR}/${label}.h" ${label}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND labels ${label})
endforeach()

# Compiles the units named in `units` for `label` in `standard`; sets
# `result`, `output` (stdout and stderr together) and `command` in the caller.
# The objects go to a directory of their own, never to -o /dev/null: tcc
# unlinks its output path first, and run as root that replaces the device.
function(compile standard label)
  set(dir "${WORK_DIR}/${standard}/${label}")
  file(MAKE_DIRECTORY "${dir}")
  set(args ${FLAGS} ${ARGN})
  if(NOT standard STREQUAL "default")
    list(APPEND args -std=${standard})
  endif()
  list(APPEND args -I "${WORK_DIR}" "-DBORVEN_HEADER=\"${label}.h\""
       -DBORVEN_LABEL=${label}
       -c ${units})
  execute_process(COMMAND "${compiler}" ${args} WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  list(JOIN args " " joined)
  set(result "${status}" PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
  set(command "${COMPILER} ${joined}" PARENT_SCOPE)
endfunction()

# Records the last compile as failed unless it passed without a word.
macro(expect_clean)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    string(APPEND failures "\n${command}\n  status ${result}\n${output}")
  endif()
endmacro()

set(pair "${UNITS_DIR}/includes_header.c" "${UNITS_DIR}/declares_extern.c")
set(failures "")
foreach(standard IN LISTS STANDARDS)
  set(failed "${failures}")
  set(extra "")
  if(standard IN_LIST NEWLINE_EOF)
    set(extra -Wno-newline-eof)
    # Without the flag the header's last line must be the one complaint, so
    # the flag hides nothing else and is added only where it is needed.
    set(units ${pair})
    compile(${standard} sample4)
    string(REGEX MATCHALL "(error|warning):[^\n]*" diagnostics "${output}")
    list(LENGTH diagnostics count)
    if(result EQUAL 0 OR NOT count EQUAL 1
       OR NOT diagnostics MATCHES "no newline at end of file.*-Wnewline-eof")
      string(APPEND failures "\n${command}\n  (expected only -Wnewline-eof)\n"
                             "  status ${result}\n${output}")
    endif()
  endif()
  set(units ${pair})
  foreach(label IN LISTS labels)
    compile(${standard} ${label} ${extra})
    expect_clean()
  endforeach()
  # The pragmas that README gives instead of the flag, which every other
  # compiler must pass over in silence.
  set(units "${UNITS_DIR}/includes_header_pragma.c")
  compile(${standard} sample4)
  expect_clean()
  if(failures STREQUAL failed)
    if(standard STREQUAL "default")
      set(mode "its default standard")
    else()
      set(mode "-std=${standard}")
    endif()
    if(extra)
      string(APPEND mode ", and without ${extra} only that warning")
    endif()
    list(JOIN labels " " names)
    message("${COMPILER} ${mode}: clean for ${names}, and sample4 with the pragmas")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "diagnostics from ${COMPILER}:${failures}")
endif()
