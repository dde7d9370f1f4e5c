# The --lf headers of every form, const or not, of every type, are clean text:
# with COMPILER, under strict flags and -Wnewline-eof in each of STANDARDS
# (C89 and C++98 for unsigned long only: uint*_t needs C99's <stdint.h>),
# included and as a unit of their own; with GIT, under `git diff --check`.
# A header without --lf must fail each check, so that it can fail.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" STANDARDS "${STANDARDS}")

if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/lf" "${WORK_DIR}/crlf")
set(tim "${WORK_DIR}/pal.tim")
execute_process(COMMAND "${MAKE_TIM}" 4 16 1 "${tim}" COMMAND_ERROR_IS_FATAL ANY)

# Makes <dir>/<name>.h from the options.
function(make_header dir name)
  execute_process(COMMAND "${BORVEN}" ${ARGN} "${tim}"
                          "${WORK_DIR}/${dir}/${name}.h" pal
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(names "")
foreach(form IN ITEMS definition static extern)
  set(form_options "")
  if(NOT form STREQUAL "definition")
    set(form_options --${form})
  endif()
  foreach(constness IN ITEMS mutable const)
    set(options ${form_options})
    if(constness STREQUAL "const")
      list(APPEND options --const)
    endif()
    foreach(type IN ITEMS ulong uint32 uint16)
      set(name ${form}_${constness}_${type})
      make_header(lf ${name} ${options} --type=${type} --lf)
      make_header(crlf ${name} ${options} --type=${type})
      list(APPEND names ${name})
    endforeach()
  endforeach()
endforeach()
make_header(crlf default)   # no option at all: ends in CR LF TAB

set(failures "")
if(COMPILER)
  set(flags -Wall -Wextra -pedantic -Werror -Wnewline-eof -fsyntax-only)
  if(COMPILER MATCHES "[+][+]")
    set(language c++)
  else()
    set(language c)
  endif()
  # Sets `status` and `output` from compiling `source` in `standard`.
  macro(compile source)
    execute_process(COMMAND "${COMPILER_PATH}" -std=${standard} ${flags}
                            -I "${WORK_DIR}/${dir}" ${ARGN} -x ${language}
                            "${source}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    set(command "${COMPILER} -std=${standard} ${flags} ${ARGN} ${source}")
  endmacro()
  foreach(standard IN LISTS STANDARDS)
    set(failed "${failures}")
    set(checked 0)
    set(dir lf)
    foreach(name IN LISTS names)
      if(standard MATCHES "^(c89|c[+][+]98)$" AND NOT name MATCHES "_ulong$")
        continue()
      endif()
      compile("${UNITS_DIR}/includes_only.c" "-DBORVEN_HEADER=\"${name}.h\"")
      set(included "${output}")
      set(included_status ${status})
      compile("${WORK_DIR}/lf/${name}.h")
      if(NOT included_status EQUAL 0 OR NOT included STREQUAL ""
         OR NOT status EQUAL 0 OR NOT output STREQUAL "")
        string(APPEND failures "\n${name}.h, -std=${standard}:\n"
                               "${included}${output}")
      endif()
      math(EXPR checked "${checked} + 1")
    endforeach()
    # The TAB at the end of the header without options is the one complaint.
    set(dir crlf)
    compile("${UNITS_DIR}/includes_only.c" "-DBORVEN_HEADER=\"default.h\"")
    string(REGEX MATCHALL "(error|warning):[^\n]*" diagnostics "${output}")
    list(LENGTH diagnostics count)
    if(status EQUAL 0 OR NOT count EQUAL 1
       OR NOT diagnostics MATCHES "no newline at end of file.*-Wnewline-eof")
      string(APPEND failures "\n${command}\n  (expected only -Wnewline-eof)\n"
                             "  status ${status}\n${output}")
    endif()
    if(failures STREQUAL failed)
      message("${COMPILER} -std=${standard}: clean for ${checked} --lf headers, "
              "included and alone; the header without options reported by "
              "-Wnewline-eof")
    endif()
  endforeach()
else()
  # A repository of its own, so no configuration or attributes but git's
  # defaults apply: not the tree this runs in, nor the user's.
  set(git "${CMAKE_COMMAND}" -E env GIT_CONFIG_NOSYSTEM=1
      GIT_CONFIG_GLOBAL=/dev/null "HOME=${WORK_DIR}"
      "XDG_CONFIG_HOME=${WORK_DIR}" "${GIT}")
  execute_process(COMMAND ${git} init -q WORKING_DIRECTORY "${WORK_DIR}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${git} add lf crlf WORKING_DIRECTORY "${WORK_DIR}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${git} mktree INPUT_FILE /dev/null
                  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE empty_tree
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  foreach(dir IN ITEMS lf crlf)
    execute_process(COMMAND ${git} diff --cached --check ${empty_tree} -- ${dir}
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${dir}_status ${status})
    set(${dir}_output "${output}")
  endforeach()
  if(NOT lf_status EQUAL 0 OR NOT lf_output STREQUAL "")
    string(APPEND failures "\nthe --lf headers, status ${lf_status}:\n"
                           "${lf_output}")
  endif()
  # Every line of a CR LF header ends in whitespace for git, the first too.
  set(unreported "")
  foreach(name IN LISTS names ITEMS default)
    string(FIND "${crlf_output}" "crlf/${name}.h:1: trailing whitespace." at)
    if(at EQUAL -1)
      list(APPEND unreported ${name})
    endif()
  endforeach()
  if(crlf_status EQUAL 0 OR unreported)
    string(APPEND failures "\nthe CR LF headers passed (status ${crlf_status}"
                           ", unreported: ${unreported}):\n${crlf_output}")
  endif()
  if(NOT failures)
    list(LENGTH names count)
    message("git diff --check: clean for ${count} --lf headers; the same "
            "without --lf and the header without options reported")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "--lf headers:${failures}")
endif()
