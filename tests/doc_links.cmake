# Every link between the project's documents leads somewhere: the file
# exists, and a #fragment names one of its headings as the forge spells
# anchors (lower case, punctuation dropped, spaces as hyphens). Sections
# move between the guide and the reference; this catches a link left behind.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/heading_anchors.cmake)

set(checked 0)
foreach(document IN ITEMS README.md CONTRIBUTING.md doc/reference.md
                          doc/performance.md)
  set(path "${SOURCE_DIR}/${document}")
  file(READ "${path}" text)
  get_filename_component(base "${path}" DIRECTORY)
  # Marked first: a list element holding a bracket would not split.
  string(REGEX REPLACE "\\]\\(([^)# ]*(#[^) ]*)?)\\)" "@link<\\1>" text
         "${text}")
  string(REGEX MATCHALL "@link<[^>]*>" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^@link<([^>#]*).*$" "\\1" target "${link}")
    set(fragment "")
    if(link MATCHES "#([^>]*)>$")
      set(fragment "${CMAKE_MATCH_1}")
    endif()
    if(target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(target STREQUAL "")
      set(file "${path}")
    else()
      set(file "${base}/${target}")
    endif()
    if(NOT EXISTS "${file}")
      message(SEND_ERROR "${document}: ${link} leads to no file")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT fragment STREQUAL "")
      heading_anchors("${file}" anchors)
      if(NOT fragment IN_LIST anchors)
        message(SEND_ERROR "${document}: ${link}: ${target} has no heading "
                           "with the anchor #${fragment}")
      endif()
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no links found: the pattern no longer matches them")
endif()
message(STATUS "${checked} links checked")
