# The lists that several documents carry, against the programs' own text:
# every option and value that `borven --help` and `borven-vram --help` list
# is in each document that describes that program, and every option a
# document's options table names is one the program takes. A new option, or
# a value of one, that a document leaves out fails here, not in a reader's
# hands.
#   cmake -DBORVEN=<borven> -DVRAM=<borven-vram> -DSOURCE_DIR=<tree>
#         -P docs_agree.cmake
cmake_minimum_required(VERSION 3.25)

# The options of `program`'s --help: each "--name" or "--name=value" that
# starts a line of it.
function(help_options program out_var)
  execute_process(COMMAND "${program}" --help OUTPUT_VARIABLE help
                  ERROR_VARIABLE help)
  string(REGEX MATCHALL "\n  --[a-z-]+(=[A-Za-z0-9.,]+)?" found "${help}")
  set(options "")
  foreach(line IN LISTS found)
    string(STRIP "${line}" option)
    list(APPEND options "${option}")
  endforeach()
  if(options STREQUAL "")
    message(FATAL_ERROR "${program} --help lists no option:\n${help}")
  endif()
  set(${out_var} "${options}" PARENT_SCOPE)
endfunction()

# The text of `document` as a reader sees it: roff's escapes and fonts
# dropped from a man page.
function(read_document document out_var)
  file(READ "${SOURCE_DIR}/${document}" text)
  if(document MATCHES "\\.1\\.in$")
    string(REPLACE "\\-" "-" text "${text}")
    string(REGEX REPLACE "\\\\f[BIRP]" "" text "${text}")
    string(REGEX REPLACE "\n\\.(B|I|BR|BI|IR|RB|TP|IP)( |\n)" "\n" text
           "${text}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Each option of `options` in `document`: "--name=value" as it stands, or a
# line that holds "--name" and the value as a word of its own (a table row
# of `--format=svg\|json\|raw`, say, or "--type=ulong|uint32|uint16"); for
# a value the user gives (FILE.svg), "--name=" with any.
function(expect_options document options program)
  read_document("${document}" text)
  string(REPLACE ";" "," text "${text}")
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}\n")
  foreach(option IN LISTS options)
    string(FIND "${text}" "${option}" at)
    if(NOT at EQUAL -1)
      continue()
    endif()
    set(found OFF)
    if(option MATCHES "^(--[a-z-]+=)[A-Z]")
      # A value the user gives (FILE.svg, X,Y,W,H): any value will do.
      string(FIND "${text}" "${CMAKE_MATCH_1}" at)
      if(NOT at EQUAL -1)
        continue()
      endif()
    elseif(option MATCHES "^(--[a-z-]+)=(.+)$")
      set(name "${CMAKE_MATCH_1}")
      set(value "${CMAKE_MATCH_2}")
      foreach(line IN LISTS lines)
        string(FIND "${line}" "${name}" at_name)
        if(NOT at_name EQUAL -1 AND line MATCHES "(^|[^A-Za-z0-9])${value}([^A-Za-z0-9]|$)")
          set(found ON)
          break()
        endif()
      endforeach()
    endif()
    if(NOT found)
      message(SEND_ERROR "${document} does not give ${program}'s ${option}")
    endif()
  endforeach()
endfunction()

help_options("${BORVEN}" tool_options)
help_options("${VRAM}" vram_options)
foreach(document IN ITEMS README.md doc/reference.md doc/borven.1.in
                          doc/README-windows.txt)
  expect_options("${document}" "${tool_options}" borven)
endforeach()
foreach(document IN ITEMS README.md doc/reference.md doc/borven-vram.1.in
                          doc/README-windows.txt)
  expect_options("${document}" "${vram_options}" borven-vram)
endforeach()

# The README's options table names no option the tool does not take.
file(STRINGS "${SOURCE_DIR}/README.md" rows REGEX "^\\| `--")
set(known "")
foreach(option IN LISTS tool_options)
  string(REGEX REPLACE "=.*" "" name "${option}")
  list(APPEND known "${name}")
endforeach()
foreach(row IN LISTS rows)
  string(REGEX MATCHALL "--[a-z-]+" named "${row}")
  foreach(name IN LISTS named)
    if(NOT name IN_LIST known)
      message(SEND_ERROR "README.md's options table names ${name}, which "
                         "borven --help does not list: ${row}")
    endif()
  endforeach()
endforeach()
list(LENGTH tool_options tool_count)
list(LENGTH vram_options vram_count)
message("${tool_count} options of borven and ${vram_count} of borven-vram "
        "found in every document that describes them")
