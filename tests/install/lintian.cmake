# lintian finds no error and no warning in the DEB; the one tag kept by
# design, the static link, is overridden, and the override is in use (a
# dynamic build has neither).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(SKIP_LINTIAN)
  message("SKIPPED: ${SKIP_LINTIAN}")
  return()
endif()
set(lintian "${LINTIAN}")
file(GLOB deb "${WORK}/borven_${VERSION}_*.deb")
if(deb STREQUAL "")
  message(FATAL_ERROR "no borven_${VERSION}_<arch>.deb in ${WORK}")
endif()
# Information tags do not count.
execute_process(COMMAND "${lintian}" --fail-on error,warning ${deb}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
  message(SEND_ERROR "lintian ${deb}: status ${status}\n${out}${err}")
endif()
if(NOT STATIC)
  return()
endif()
# Shown, an overridden tag would count as failing.
execute_process(COMMAND "${lintian}" --fail-on none --show-overrides ${deb}
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(program IN ITEMS usr/bin/borven usr/bin/borven-vram
                         usr/libexec/borven/borven-quiet)
  string(FIND "${out}" "O: borven: statically-linked-binary [${program}]" at)
  if(at EQUAL -1)
    message(SEND_ERROR "lintian did not use the override for ${program}:\n"
                       "${out}${err}")
  endif()
endforeach()
