# Writes the page of the borven_palettes target: every preview of the build
# with its TIM's path, geometry and warnings, grouped by directory; plain
# HTML with relative links, so that it works offline from file://.
#   cmake -DLIST=<list.cmake> -DPAGE=<page.html> -P borven-palettes.cmake
# The list, written by the helper when configuring, calls borven_palette once
# per preview, sorted by directory.
cmake_minimum_required(VERSION 3.25)

# Sets `out_var` to `text` fit for HTML text and quoted attributes.
function(_borven_html text out_var)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "'" "&#39;" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the relative URL of `path`: every byte but letters,
# digits, / and -._~ percent-encoded, so that a # or ? in a name stays part
# of the path and the link needs no HTML escape.
function(_borven_url path out_var)
  string(HEX "${path}" hex)
  string(LENGTH "${hex}" length)
  set(url "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "0x${byte}")
    if((value GREATER_EQUAL 48 AND value LESS_EQUAL 57)       # 0-9
       OR (value GREATER_EQUAL 65 AND value LESS_EQUAL 90)    # A-Z
       OR (value GREATER_EQUAL 97 AND value LESS_EQUAL 122)   # a-z
       OR value EQUAL 45 OR value EQUAL 46 OR value EQUAL 47  # - . /
       OR value EQUAL 95 OR value EQUAL 126)                  # _ ~
      string(ASCII ${value} char)
      string(APPEND url "${char}")
    else()
      string(TOUPPER "${byte}" byte)
      string(APPEND url "%${byte}")
    endif()
    math(EXPR at "${at} + 2")
  endwhile()
  set(${out_var} "${url}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the unsigned little-endian field of `width` bytes at
# `offset` of the file's first bytes, `hex`.
function(_borven_field hex offset width out_var)
  set(digits "")
  math(EXPR last "${offset} + ${width} - 1")
  foreach(byte RANGE ${last} ${offset} -1)
    math(EXPR at "${byte} * 2")
    string(SUBSTRING "${hex}" ${at} 2 pair)
    string(APPEND digits "${pair}")
  endforeach()
  math(EXPR value "0x${digits}")
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()

# Sets `out_var` to the warnings the picture `svg` shows, as HTML list
# items: the tool writes them as the text lines after the name and the
# geometry, each starting "warning: ".
function(_borven_warnings svg out_var)
  file(READ "${svg}" text)
  # A ; would split the list of matches.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX MATCHALL "<text[^>]*>[^<]*</text>" lines "${text}")
  set(items "")
  set(i 0)
  foreach(line IN LISTS lines)
    math(EXPR i "${i} + 1")
    if(i LESS_EQUAL 2)
      continue()
    endif()
    string(REGEX REPLACE "^<text[^>]*>([^<]*)</text>$" "\\1" line "${line}")
    if(NOT line MATCHES "^warning: ")
      break()
    endif()
    string(REPLACE "${semicolon}" ";" line "${line}")
    string(REGEX REPLACE "^warning: " "" line "${line}")
    foreach(entity IN ITEMS "lt;<" "gt;>" "quot;\"" "apos;'" "#39;'")
      string(REGEX MATCH "^[^;]*;" name "${entity}")
      string(LENGTH "${name}" length)
      string(SUBSTRING "${entity}" ${length} -1 char)
      string(REPLACE "&${name}" "${char}" line "${line}")
    endforeach()
    string(REPLACE "&amp;" "&" line "${line}")
    _borven_html("${line}" line)
    string(APPEND items "<li>${line}</li>\n")
  endforeach()
  set(${out_var} "${items}" PARENT_SCOPE)
endfunction()

set(body "")
set(group "")
set(clut_count 0)
set(group_count 0)
cmake_path(GET PAGE PARENT_PATH page_dir)

# One preview: the section of its directory, opened when it changes, and a
# figure with the picture and what the TIM's header and the picture say.
function(borven_palette directory shown tim svg label)
  if(NOT directory STREQUAL group)
    if(NOT group STREQUAL "")
      string(APPEND body "</section>\n")
    endif()
    _borven_html("${directory}" heading)
    string(APPEND body "<section>\n<h2>${heading}</h2>\n")
    set(group "${directory}" PARENT_SCOPE)
    math(EXPR group_count "${group_count} + 1")
    set(group_count ${group_count} PARENT_SCOPE)
  endif()
  file(READ "${tim}" hex LIMIT 20 HEX)
  string(LENGTH "${hex}" length)
  if(length LESS 40)
    message(FATAL_ERROR "borven_palettes: ${tim} ends inside its header")
  endif()
  _borven_field("${hex}" 4 4 flags)
  _borven_field("${hex}" 8 4 size)
  foreach(field IN ITEMS "x;12" "y;14" "w;16" "h;18")
    list(GET field 0 name)
    list(GET field 1 offset)
    _borven_field("${hex}" ${offset} 2 ${name})
  endforeach()
  math(EXPR mode "${flags} & 7")
  set(depth 8)
  if(mode EQUAL 0)
    set(depth 4)
  endif()
  math(EXPR entries "(${size} - 12) / 2")
  _borven_warnings("${svg}" warnings)
  cmake_path(RELATIVE_PATH svg BASE_DIRECTORY "${page_dir}" OUTPUT_VARIABLE link)
  _borven_url("${link}" link)
  _borven_html("${shown}" shown)
  _borven_html("${label}" label)
  string(APPEND body "<figure>\n<figcaption><code>${shown}</code><br>"
         "label <code>${label}</code>; CLUT x ${x}, y ${y}, w ${w}, h ${h}; "
         "${entries} entries, ${depth}-bit</figcaption>\n"
         "<img src=\"${link}\" alt=\"${label}\">\n")
  if(warnings STREQUAL "")
    string(APPEND body "<p class=\"fine\">no warnings</p>\n")
  else()
    string(APPEND body "<ul class=\"warnings\">\n${warnings}</ul>\n")
  endif()
  string(APPEND body "</figure>\n")
  math(EXPR clut_count "${clut_count} + 1")
  set(clut_count ${clut_count} PARENT_SCOPE)
  set(body "${body}" PARENT_SCOPE)
endfunction()

include("${LIST}")
if(NOT group STREQUAL "")
  string(APPEND body "</section>\n")
endif()

set(page "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>CLUTs of the build</title>
<style>
body { background: #202020; color: #e0e0e0; font-family: sans-serif; margin: 16px; }
h2 { font-family: monospace; border-bottom: 1px solid #606060; }
figure { display: inline-block; vertical-align: top; margin: 0 16px 16px 0; }
img { display: block; margin-top: 4px; }
.warnings { color: #ffc040; }
.fine { color: #a0a0a0; }
</style>
</head>
<body>
<h1>CLUTs of the build</h1>
<p>${clut_count} CLUTs in ${group_count} directories.</p>
${body}</body>
</html>
")
# Written whole beside the page and renamed over it: a browser or a build
# stopped meanwhile sees the old page or the new one.
string(RANDOM LENGTH 8 tag)
set(temporary "${PAGE}.${tag}.tmp")
file(WRITE "${temporary}" "${page}")
file(RENAME "${temporary}" "${PAGE}")
