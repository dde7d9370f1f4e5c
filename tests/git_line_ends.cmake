# Headers kept in Git, through a round trip: committed under one
# core.autocrlf, cloned under another. Without an attribute, Git's line-end
# conversion changes today's form (CR LF) and flags a --lf header as changed
# once it is made again; with the line the docs give, both come back byte for
# byte under every setting, and neither is ever flagged.
#   cmake -DBORVEN=<borven> -DGIT=<git> -DSOURCE_DIR=<tree> -DWORK=<dir>
#         -P git_line_ends.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT GIT)
  message("SKIPPED: ${SKIP_GIT}")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(tim "${SOURCE_DIR}/examples/sample4.tim")
foreach(form IN ITEMS crlf lf)
  set(option "")
  if(form STREQUAL "lf")
    set(option --lf)
  endif()
  execute_process(COMMAND "${BORVEN}" ${option} "${tim}" "${WORK}/${form}.h"
                          "${form}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The line the docs give: README-windows.txt and the reference carry it, and
# the example game ships it.
file(READ "${SOURCE_DIR}/tests/downstream/.gitattributes" example_attributes)
if(NOT example_attributes MATCHES "(^|\n)\\*\\.h -text -whitespace\n")
  message(FATAL_ERROR "the example game's .gitattributes lacks "
                      "\"*.h -text -whitespace\":\n${example_attributes}")
endif()
foreach(document IN ITEMS doc/reference.md doc/README-windows.txt)
  file(READ "${SOURCE_DIR}/${document}" text)
  if(NOT text MATCHES "\\*\\.h -text -whitespace")
    message(SEND_ERROR "${document} does not give \"*.h -text -whitespace\"")
  endif()
endforeach()

function(git dir)
  execute_process(COMMAND "${GIT}" -c user.name=borven -c user.email=b@b.invalid
                          -c init.defaultBranch=main ${ARGN}
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} in ${dir}: ${status}\n${out}${err}")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()

# Commits both headers under `committed`, clones under `cloned`; sets
# `changed_var` to the headers that do not come back as the tool wrote them,
# and `flagged_var` to those `git status` shows changed after the tool makes
# them again in the clone (a build regenerating them).
function(round_trip name attributes committed cloned changed_var flagged_var)
  set(origin "${WORK}/${name}/origin")
  set(clone "${WORK}/${name}/clone")
  file(MAKE_DIRECTORY "${origin}")
  git("${origin}" init -q)
  git("${origin}" config core.autocrlf ${committed})
  file(COPY "${WORK}/crlf.h" "${WORK}/lf.h" DESTINATION "${origin}")
  if(attributes)
    file(COPY "${SOURCE_DIR}/tests/downstream/.gitattributes"
         DESTINATION "${origin}")
  endif()
  git("${origin}" add -A)
  git("${origin}" commit -q -m headers)
  git("${WORK}/${name}" -c core.autocrlf=${cloned} clone -q origin clone)
  git("${clone}" config core.autocrlf ${cloned})
  set(changed "")
  set(flagged "")
  foreach(form IN ITEMS crlf lf)
    file(READ "${WORK}/${form}.h" made HEX)
    file(READ "${clone}/${form}.h" came HEX)
    if(NOT made STREQUAL came)
      list(APPEND changed ${form})
    endif()
    # Made again by a build: a new file, not one with the old time stamp.
    file(COPY_FILE "${WORK}/${form}.h" "${clone}/${form}.h")
  endforeach()
  git("${clone}" status --porcelain)
  foreach(form IN ITEMS crlf lf)
    if(git_out MATCHES "(^|[ \n])${form}\\.h")
      list(APPEND flagged ${form})
    endif()
  endforeach()
  set(${changed_var} "${changed}" PARENT_SCOPE)
  set(${flagged_var} "${flagged}" PARENT_SCOPE)
endfunction()

# Without the line: a Windows developer's Git (autocrlf true) commits CR LF
# as LF, so the Linux side (false) gets LF and a final TAB; a fresh clone on
# Windows gets the --lf header with CR LF, and a build's new one is flagged.
round_trip(plain_to_linux OFF true false changed flagged)
if(NOT changed STREQUAL "crlf")
  message(SEND_ERROR "without .gitattributes, true to false: expected the CR "
                     "LF header changed, got: ${changed}")
endif()
round_trip(plain_on_windows OFF true true changed flagged)
if(NOT changed STREQUAL "lf" OR NOT flagged STREQUAL "lf")
  message(SEND_ERROR "without .gitattributes, true to true: expected the --lf "
                     "header changed and flagged, got ${changed} and ${flagged}")
endif()

# With it, every setting on either side keeps both.
foreach(committed IN ITEMS true false input)
  foreach(cloned IN ITEMS true false input)
    round_trip(kept_${committed}_${cloned} ON ${committed} ${cloned}
               changed flagged)
    if(changed OR flagged)
      message(SEND_ERROR "with .gitattributes, ${committed} to ${cloned}: "
                         "changed ${changed}, flagged ${flagged}")
    endif()
  endforeach()
endforeach()
