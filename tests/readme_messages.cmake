# The README's "Messages and exit status" table holds the tool's own text:
# each error line of the table in src/run_control.h is a row and each row is
# one of them, and the usage lines it quotes are the ones the built tool
# prints, after too few arguments and after BAD OPTION. Every error line the
# other documents quote is one of the tool's too.
cmake_minimum_required(VERSION 3.25)

# A list element must not split at a semicolon of the text.
function(read_doc document out_var)
  file(READ "${SOURCE_DIR}/${document}" text)
  string(REPLACE ";" "@semicolon@" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The tool's lines, from its one table: each text_<name>'s literals joined,
# without their line ends.
read_doc(src/run_control.h header)
string(REGEX MATCHALL "constexpr char text_[a-z_]+\\[\\] =[^@]*@semicolon@"
       definitions "${header}")
set(tool_errors "")
foreach(definition IN LISTS definitions)
  string(REGEX MATCH "text_[a-z_]+" name "${definition}")
  string(REGEX MATCHALL "\"[^\"]*\"" literals "${definition}")
  list(JOIN literals "" line)
  string(REPLACE "\"" "" line "${line}")
  string(REPLACE "\\n" "" line "${line}")
  set(${name} "${line}")
  if(line MATCHES "^\\*\\*\\* ERROR: ")
    list(APPEND tool_errors "${line}")
  endif()
endforeach()
list(LENGTH tool_errors error_count)
if(error_count LESS 5 OR NOT DEFINED text_usage OR NOT DEFINED text_bad_option)
  message(FATAL_ERROR "run_control.h's table was not read: the pattern no "
                      "longer matches it (${error_count} error lines)")
endif()

# The tool's standard output for `args`, which must end with status 1.
function(failed_run out_var)
  execute_process(COMMAND "${BORVEN}" ${ARGN}
                  WORKING_DIRECTORY "${WORK_DIR}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "borven ${ARGN}: status ${status}:\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY "${WORK_DIR}")
failed_run(out)
string(REGEX REPLACE "^.*\n([^\n]+)\n$" "\\1" usage_alone "${out}")
if(NOT usage_alone STREQUAL text_usage)
  message(FATAL_ERROR "borven prints \"${usage_alone}\" for too few "
                      "arguments, run_control.h has \"${text_usage}\"")
endif()
failed_run(out --no-such-option in.tim out.h pal)
string(FIND "${out}" "\n${text_bad_option}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no line \"${text_bad_option}\" in:\n${out}")
endif()
string(SUBSTRING "${out}" ${at} -1 usage_after_bad_option)
string(REGEX REPLACE "^\n[^\n]*\n\n*" "" usage_after_bad_option
       "${usage_after_bad_option}")
string(REGEX REPLACE "\n+$" "" usage_after_bad_option
       "${usage_after_bad_option}")

read_doc(README.md readme)
string(FIND "${readme}" "\n## Messages and exit status\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"Messages and exit status\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
string(FIND "${section}" "\n## " end)
string(SUBSTRING "${section}" 0 ${end} section)
string(REGEX MATCHALL "\n\\| `[^`]+` \\|[^\n]*" rows "${section}")
set(readme_errors "")
set(usage_rows 0)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\n\\| `([^`]+)`" ignored "${row}")
  set(message "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "`BORVEN [^`]*`" quoted_usages "${row}")
  if(message MATCHES "^\\*\\*\\* ERROR: ")
    list(APPEND readme_errors "${message}")
    if(NOT message IN_LIST tool_errors)
      message(SEND_ERROR "README.md's table has \"${message}\", which "
                         "borven never prints")
    endif()
  elseif(message MATCHES "^BORVEN ")
    math(EXPR usage_rows "${usage_rows} + 1")
    list(REMOVE_AT quoted_usages 0)
    if(NOT message STREQUAL usage_alone)
      message(SEND_ERROR "README.md's table gives the usage line as "
                         "\"${message}\", borven prints \"${usage_alone}\"")
    endif()
  endif()
  # A usage line quoted in a row's text is the one printed after its message.
  foreach(quoted IN LISTS quoted_usages)
    string(REPLACE "`" "" quoted "${quoted}")
    if(NOT message STREQUAL text_bad_option)
      message(SEND_ERROR "README.md's row \"${message}\" quotes a usage line; "
                         "this test knows only BAD OPTION's")
    elseif(NOT quoted STREQUAL usage_after_bad_option)
      message(SEND_ERROR "README.md: after BAD OPTION \"${quoted}\" follows, "
                         "says the table; borven prints "
                         "\"${usage_after_bad_option}\"")
    endif()
  endforeach()
endforeach()
if(NOT usage_rows EQUAL 1)
  message(SEND_ERROR "README.md's table has ${usage_rows} usage rows, not 1")
endif()
foreach(line IN LISTS tool_errors)
  if(NOT line IN_LIST readme_errors)
    message(SEND_ERROR "README.md's table has no row for \"${line}\"")
  endif()
endforeach()

foreach(document IN ITEMS README.md doc/reference.md doc/borven.1.in
                          doc/README-windows.txt CONTRIBUTING.md)
  read_doc(${document} text)
  string(REPLACE "\\-" "-" text "${text}")  # the man page's hyphens
  string(REGEX MATCHALL "\\*\\*\\* ERROR: [^!\n]*!+" quoted "${text}")
  foreach(line IN LISTS quoted)
    if(NOT line IN_LIST tool_errors)
      message(SEND_ERROR "${document} quotes \"${line}\", which borven "
                         "never prints")
    endif()
  endforeach()
endforeach()
list(LENGTH rows row_count)
message(STATUS "${row_count} rows and ${error_count} error lines compared")
