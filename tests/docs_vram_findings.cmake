# Every kind of finding borven-vram prints is in the documents that list
# them, as printed: TIMs placed to draw each one are checked, and each fixed
# part of each warning (its words between the numbers and names) must stand
# in the reference and the man page. A new or reworded finding that a
# document does not give fails here.
#   cmake -DVRAM=<borven-vram> -DMAKE_TIM=<make_tim> -DSOURCE_DIR=<tree>
#         -DWORK=<dir> -P docs_vram_findings.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# make_tim's 4-bit TIM of one 16-entry row puts the CLUT's x and y at 12
# and 14, the image's x, y, w and h at 56, 58, 60 and 62.
function(place tim seed)
  execute_process(COMMAND "${MAKE_TIM}" 4 16 1 "${WORK}/${tim}" ${seed}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  foreach(field IN LISTS ARGN)
    string(REPLACE "=" ";" field "${field}")
    list(GET field 0 offset)
    list(GET field 1 value)
    math(EXPR low "${value} % 256")
    math(EXPR high "${value} / 256")
    execute_process(
      COMMAND sh -c "printf \"\\\\$(printf %o ${low})\\\\$(printf %o ${high})\" | dd of='${WORK}/${tim}' bs=1 seek=${offset} conv=notrunc 2>/dev/null"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endfunction()
# a and b: one CLUT place, other entries, one image place; c's CLUT on
# their images; d's image past the width and of an odd size; e's CLUT on
# its own image; f's image past the height.
place(a.tim 1)
place(b.tim 2)
place(c.tim 3 12=320 14=0 56=768)
place(d.tim 4 12=512 56=1022 58=256 60=3 62=15)
place(e.tim 5 12=496 14=100 56=500 58=100)
place(f.tim 6 12=256 56=512 58=500)
execute_process(COMMAND "${VRAM}" --reserve=0,480,16,1,fb1 a.tim b.tim c.tim
                        d.tim e.tim f.tim
                WORKING_DIRECTORY "${WORK}" ERROR_VARIABLE err
                RESULT_VARIABLE status)
string(REGEX MATCHALL "warning: [^\n]*" warnings "${err}")
set(kinds "overlaps the CLUT of" "overlaps the image of" "overlaps its own image"
          "overlaps the reserved area" "ends past VRAM's width"
          "ends past VRAM's height" "odd number of 16-bit units")
foreach(kind IN LISTS kinds)
  string(FIND "${err}" "${kind}" at)
  if(NOT status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the TIMs drew no \"${kind}\" (status ${status}):\n${err}")
  endif()
endforeach()

foreach(document IN ITEMS doc/reference.md doc/borven-vram.1.in)
  file(READ "${SOURCE_DIR}/${document}" text)
  if(document MATCHES "\\.1\\.in$")
    string(REPLACE "\\-" "-" text "${text}")
    string(REGEX REPLACE "\\\\f[BIRP]" "" text "${text}")
  endif()
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  foreach(warning IN LISTS warnings)
    string(REGEX REPLACE "^warning: " "" warning "${warning}")
    # The words between the numbers and the names of TIMs and areas.
    string(REGEX REPLACE "[a-z]\\.tim|fb1" "0" warning "${warning}")
    string(REGEX MATCHALL "[^0-9]+" parts "${warning}")
    foreach(part IN LISTS parts)
      string(STRIP "${part}" part)
      string(REGEX REPLACE "^[,x]+|[,x]+$" "" part "${part}")
      string(STRIP "${part}" part)
      string(LENGTH "${part}" length)
      if(length LESS 4)
        continue()
      endif()
      string(FIND "${text}" "${part}" at)
      if(at EQUAL -1)
        message(SEND_ERROR "${document} lacks \"${part}\" of: ${warning}")
      endif()
    endforeach()
  endforeach()
endforeach()
list(LENGTH warnings count)
message("${count} findings of borven-vram, each in the documents that list them")
