# The CMake helpers' reserved names answer as the tool's table does: every
# row of tests/reserved_names.txt that is a plain file name (the helpers see
# no \\?\ or \\.\ names, nor \ as a separator on this host) names the same
# device, or none, by _borven_device_of. NUL, CON and CONOUT$ count as
# devices there: the quiet step refuses them all. The pattern the helpers
# look at first, _borven_device_hint, matches every name that names one.
cmake_policy(SET CMP0007 NEW)  # the device field may be empty
include("${SOURCE_DIR}/cmake/borven-clut-header.cmake")
get_property(hint GLOBAL PROPERTY _borven_device_hint)
file(STRINGS "${SOURCE_DIR}/tests/reserved_names.txt" lines ENCODING UTF-8)
set(checked 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line MATCHES "\\\\")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 3)
    message(SEND_ERROR "not three fields: ${line}")
    continue()
  endif()
  list(GET fields 0 path)
  list(GET fields 2 device)
  # Nor a drive-relative C:name, which has no drive on this host.
  if(path MATCHES "^(//|[A-Za-z]:)" OR path MATCHES "/$" OR path STREQUAL "")
    continue()
  endif()
  cmake_path(GET path FILENAME name)
  _borven_device_of("${name}" found)
  if(NOT found STREQUAL device)
    message(SEND_ERROR "\"${path}\": the helpers say \"${found}\", the tool "
                       "\"${device}\"")
  endif()
  if(NOT found STREQUAL "" AND NOT path MATCHES "${hint}")
    message(SEND_ERROR "\"${path}\" names the device ${found}, which "
                       "_borven_device_hint does not match")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked LESS 30)
  message(SEND_ERROR "only ${checked} rows checked")
endif()
message(STATUS "${checked} names checked")
