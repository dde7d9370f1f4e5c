# The anchors of a Markdown file's headings as the forge spells them (lower
# case, punctuation dropped, spaces as hyphens), for the link tests.
function(heading_anchors file out_var)
  file(STRINGS "${file}" headings REGEX "^#+ ")
  set(anchors "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^#+ " "" text "${heading}")
    string(TOLOWER "${text}" text)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" text "${text}")
    string(REPLACE " " "-" text "${text}")
    list(APPEND anchors "${text}")
  endforeach()
  set(${out_var} "${anchors}" PARENT_SCOPE)
endfunction()
