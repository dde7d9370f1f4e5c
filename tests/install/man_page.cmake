# The man pages render without a warning from groff or mandoc, and borven's
# lists every message the tool can print.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(SKIP_MAN_LINTER)
  message("SKIPPED: ${SKIP_MAN_LINTER}")
  return()
endif()
set(groff "${GROFF}")
set(mandoc "${MANDOC}")

set(page "${BUILD_DIR}/doc/borven.1")
function(lint)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    list(JOIN ARGN " " command)
    message(SEND_ERROR "${command}: status ${status}\n${out}${err}")
  endif()
endfunction()
foreach(each IN ITEMS "${page}" "${BUILD_DIR}/doc/borven-vram.1")
  if(groff)
    lint("${groff}" -man -ww -z "${each}")
  endif()
  if(mandoc)
    lint("${mandoc}" -Tlint -Wall "${each}")
  endif()
endforeach()

if(groff)
  execute_process(COMMAND "${groff}" -man -Tascii -P-cbou -rLL=200n "${page}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
else()
  execute_process(COMMAND "${mandoc}" -Tascii -Owidth=200 "${page}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
endif()
expect_every_message("${text}" "the man page")

# Dated as the packages are: the day of the last commit, or SOURCE_DATE_EPOCH.
include(${SOURCE_DIR}/cmake/source_epoch.cmake)
borven_source_epoch(epoch "${SOURCE_DIR}")
execute_process(COMMAND date -u +%F -d "@${epoch}" OUTPUT_VARIABLE day
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS "${page}" title REGEX "^\\.TH ")
if(NOT title MATCHES "^\\.TH BORVEN 1 ${day} \"borven ")
  message(SEND_ERROR "the man page is not dated ${day}: ${title}")
endif()
