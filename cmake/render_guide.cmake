# The guide and the reference as the Windows ZIP carries them, made from
# README.md and doc/reference.md: every section as it stands, but those
# doc/windows/ gives in Windows' terms, and the words of shared sections
# that doc/windows/words.cmake puts otherwise. One source for the lists
# (options, messages, rules); only what differs between hosts is Windows'
# own. Run as
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT_DIR=<dir> -DPROJECT_VERSION=<v>
#         -Dborven_short_version=<v> -P render_guide.cmake
# which writes <dir>/README.md and <dir>/doc/reference.md. A section or a
# phrase the Windows side names that the documents no longer have stops the
# run: the rendering would otherwise fall back to Linux without a word.
cmake_minimum_required(VERSION 3.25)

# List-safe text: a ; or a bracket inside a line, or a \ ending one, would
# split or join the lines that the sections are made of.
string(ASCII 1 borven_semicolon)
string(ASCII 2 borven_open_bracket)
string(ASCII 3 borven_close_bracket)
string(ASCII 4 borven_backslash)
function(borven_encode text out_var)
  string(REPLACE "\\" "${borven_backslash}" text "${text}")
  string(REPLACE ";" "${borven_semicolon}" text "${text}")
  string(REPLACE "[" "${borven_open_bracket}" text "${text}")
  string(REPLACE "]" "${borven_close_bracket}" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
function(borven_decode text out_var)
  string(REPLACE "${borven_semicolon}" ";" text "${text}")
  string(REPLACE "${borven_open_bracket}" "[" text "${text}")
  string(REPLACE "${borven_close_bracket}" "]" text "${text}")
  string(REPLACE "${borven_backslash}" "\\" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Cuts encoded Markdown at every heading outside a code fence (a `# ...`
# line in a cmake block is a comment): <prefix>_count sections, each with
# <prefix>_heading_<i> (empty for the text before the first heading) and
# <prefix>_body_<i>, the lines up to the next heading.
function(borven_split_sections text prefix)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(index 0)
  set(heading "")
  set(body "")
  set(fence OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(```|~~~)")
      if(fence)
        set(fence OFF)
      else()
        set(fence ON)
      endif()
    elseif(NOT fence AND line MATCHES "^#+ ")
      set(${prefix}_heading_${index} "${heading}" PARENT_SCOPE)
      set(${prefix}_body_${index} "${body}" PARENT_SCOPE)
      math(EXPR index "${index} + 1")
      set(heading "${line}")
      set(body "")
      continue()
    endif()
    string(APPEND body "${line}\n")
  endforeach()
  set(${prefix}_heading_${index} "${heading}" PARENT_SCOPE)
  set(${prefix}_body_${index} "${body}" PARENT_SCOPE)
  math(EXPR index "${index} + 1")
  set(${prefix}_count ${index} PARENT_SCOPE)
endfunction()

# The lines of `body` from the first that starts with `from` (or the first
# line) up to, not including, the first after it that starts with `up_to`
# (or the end), without the blank lines around them: the Windows text
# spaces them.
function(borven_body_part body from up_to what out_var)
  string(REGEX REPLACE "\n$" "" body "${body}")
  string(REPLACE "\n" ";" lines "${body}")
  set(part "")
  set(taking OFF)
  set(ended OFF)
  if(from STREQUAL "")
    set(taking ON)
  endif()
  foreach(line IN LISTS lines)
    if(NOT taking)
      string(FIND "${line}" "${from}" at)
      if(at EQUAL 0)
        set(taking ON)
      endif()
    elseif(NOT up_to STREQUAL "")
      string(FIND "${line}" "${up_to}" at)
      if(at EQUAL 0)
        set(ended ON)
        break()
      endif()
    endif()
    if(taking)
      string(APPEND part "${line}\n")
    endif()
  endforeach()
  borven_decode("${from}" from)
  borven_decode("${up_to}" up_to)
  if(NOT taking)
    message(FATAL_ERROR "${what} has no line starting \"${from}\"")
  endif()
  if(NOT up_to STREQUAL "" AND NOT ended)
    message(FATAL_ERROR "${what} has no line starting \"${up_to}\" after "
                        "\"${from}\"")
  endif()
  string(REGEX REPLACE "^\n+" "" part "${part}")
  string(REGEX REPLACE "\n+$" "\n" part "${part}")
  set(${out_var} "${part}" PARENT_SCOPE)
endfunction()

# `document` (README.md or doc/reference.md) with the sections of
# doc/windows/<its file name> in place of its own. In a Windows section, a line
#   <!-- the section's own text[ from: <start>][ up to: <start>] -->
# stands for the document's own text of that section, or the lines from
# one that begins with the first <start> up to one that begins with the
# second.
function(borven_render document text out_var)
  cmake_path(GET document FILENAME name)
  set(source "doc/windows/${name}")
  file(READ "${SOURCE_DIR}/${source}" windows)
  string(CONFIGURE "${windows}" windows @ONLY)
  borven_encode("${text}" text)
  borven_encode("${windows}" windows)
  borven_split_sections("${text}" own)
  borven_split_sections("${windows}" win)
  math(EXPR last_own "${own_count} - 1")
  math(EXPR last_win "${win_count} - 1")
  # The text before the Windows file's first heading says what the file is
  # for; it is not part of the rendering.
  foreach(j RANGE 1 ${last_win})
    set(found 0)
    foreach(i RANGE 0 ${last_own})
      if(own_heading_${i} STREQUAL win_heading_${j})
        set(own_of_${j} ${i})
        math(EXPR found "${found} + 1")
      endif()
    endforeach()
    borven_decode("${win_heading_${j}}" heading)
    if(NOT found EQUAL 1)
      message(FATAL_ERROR "${document} has ${found} sections \"${heading}\", "
                          "which ${source} gives for Windows")
    endif()
    set(i ${own_of_${j}})
    set(body "")
    string(REGEX REPLACE "\n$" "" win_lines "${win_body_${j}}")
    string(REPLACE "\n" ";" win_lines "${win_lines}")
    foreach(line IN LISTS win_lines)
      if(line MATCHES "^<!-- the section's own text(.*) -->$")
        set(range "${CMAKE_MATCH_1}")
        set(from "")
        set(up_to "")
        if(range MATCHES "^ from: (.*) up to: (.*)$")
          set(from "${CMAKE_MATCH_1}")
          set(up_to "${CMAKE_MATCH_2}")
        elseif(range MATCHES "^ from: (.*)$")
          set(from "${CMAKE_MATCH_1}")
        elseif(range MATCHES "^ up to: (.*)$")
          set(up_to "${CMAKE_MATCH_1}")
        elseif(NOT range STREQUAL "")
          message(FATAL_ERROR "${source}: \"${range}\" is not "
                              "\" from: <start>\" or \" up to: <start>\"")
        endif()
        borven_body_part("${own_body_${i}}" "${from}" "${up_to}"
                         "${document}'s section \"${heading}\"" part)
        string(APPEND body "${part}")
      else()
        string(APPEND body "${line}\n")
      endif()
    endforeach()
    # As many blank lines before the next heading as the document has there.
    string(REGEX REPLACE "\n+$" "\n" body "${body}")
    if(own_body_${i} MATCHES "\n\n$")
      string(APPEND body "\n")
    endif()
    set(own_body_${i} "${body}")
  endforeach()
  set(rendered "")
  foreach(i RANGE 0 ${last_own})
    if(NOT own_heading_${i} STREQUAL "")
      string(APPEND rendered "${own_heading_${i}}\n")
    endif()
    string(APPEND rendered "${own_body_${i}}")
  endforeach()
  borven_decode("${rendered}" rendered)
  set(${out_var} "${rendered}" PARENT_SCOPE)
endfunction()

# Called by doc/windows/words.cmake: in `document`'s text, every `from`
# becomes `to` (after @PROJECT_VERSION@ and the like are filled in). A
# phrase no longer there stops the run.
function(windows_words document from to)
  string(CONFIGURE "${to}" to @ONLY)
  string(FIND "${text_${document}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${document} no longer says \"${from}\", which "
                        "doc/windows/words.cmake puts in Windows' terms")
  endif()
  string(REPLACE "${from}" "${to}" text "${text_${document}}")
  set(text_${document} "${text}" PARENT_SCOPE)
endfunction()

foreach(variable IN ITEMS SOURCE_DIR OUTPUT_DIR PROJECT_VERSION
                          borven_short_version)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "render_guide.cmake needs -D${variable}=")
  endif()
endforeach()
file(READ "${SOURCE_DIR}/README.md" text_README.md)
file(READ "${SOURCE_DIR}/doc/reference.md" text_doc/reference.md)
include("${SOURCE_DIR}/doc/windows/words.cmake")
foreach(document IN ITEMS README.md doc/reference.md)
  borven_render(${document} "${text_${document}}" rendered)
  file(WRITE "${OUTPUT_DIR}/${document}" "${rendered}")
endforeach()
