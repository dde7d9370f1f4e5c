# Every warning the GPU checks print is in each document that lists them,
# as printed: a TIM for each check is made, borven's warnings about it are
# read, and each fixed part of each one (its words between the numbers) must
# stand in the reference, the man page and README.txt, which list them. A new
# check, or a reworded one, that a document does not give fails here.
#   cmake -DBORVEN=<borven> -DMAKE_TIM=<make_tim> -DSOURCE_DIR=<tree>
#         -DWORK=<dir> -P docs_gpu_checks.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# name | make_tim's depth, w and h | the bytes written at an offset: the
# CLUT's x at 12, y at 14, h at 18
set(cases
    "x_unit|4 16 1|12|\\003\\000"
    "past_width|4 16 1|12|\\370\\003"
    "outside_height|4 16 1|14|\\130\\002"
    "past_height|4 16 2|14|\\377\\001"
    "entries|4 16 2|18|\\001\\000"
    "narrow_row|4 8 2||")
set(warnings "")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 shape)
  list(GET row 2 offset)
  list(GET row 3 bytes)
  separate_arguments(shape)
  set(tim "${WORK}/${name}.tim")
  execute_process(COMMAND "${MAKE_TIM}" ${shape} "${tim}" 5 OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT offset STREQUAL "")
    execute_process(
      COMMAND sh -c "printf '${bytes}' | dd of='${tim}' bs=1 seek=${offset} conv=notrunc 2>/dev/null"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND "${BORVEN}" "${tim}" "${WORK}/out.h" pal
                  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX MATCHALL "warning: [^\n]*" found "${err}")
  if(NOT status EQUAL 0 OR found STREQUAL "")
    message(FATAL_ERROR "${name}: no warning (status ${status}):\n${err}")
  endif()
  list(APPEND warnings ${found})
endforeach()
list(REMOVE_DUPLICATES warnings)

foreach(document IN ITEMS doc/reference.md doc/borven.1.in
                          doc/README-windows.txt)
  file(READ "${SOURCE_DIR}/${document}" text)
  if(document MATCHES "\\.1\\.in$")
    string(REPLACE "\\-" "-" text "${text}")
    string(REPLACE "\\(mu" "x" text "${text}")
  endif()
  # Lines folded in the document read as one.
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  foreach(warning IN LISTS warnings)
    string(REGEX REPLACE "^warning: " "" warning "${warning}")
    string(REGEX MATCHALL "[^0-9]+" parts "${warning}")
    foreach(part IN LISTS parts)
      string(STRIP "${part}" part)
      string(LENGTH "${part}" length)
      if(length LESS 4)
        continue()
      endif()
      string(FIND "${text}" "${part}" at)
      if(at EQUAL -1)
        message(SEND_ERROR "${document} lacks \"${part}\" of the warning: "
                           "${warning}")
      endif()
    endforeach()
  endforeach()
endforeach()
list(LENGTH warnings count)
message("${count} GPU warnings, each in every document that lists them")
