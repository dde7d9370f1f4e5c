# Helpers shared by the scripts that install the tool and build against it.
# The optional tools and why any is missing come from the build's configure
# step (tests/optional_tools.cmake), as -D arguments.

# Runs a command and ends the test with its output when it fails.
function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
endfunction()

# What clut_dump prints for `tim`, worked out from the file's bytes: the CLUT
# block header at offsets 8 to 19, then (length - 12) / 2 entries, paired
# into words with the earlier entry in the low half.
function(expected_dump tim out_var)
  file(READ "${tim}" hex HEX)
  # Byte n is hex digits 2n and 2n+1; a field's most significant byte last.
  macro(field offset width var)
    set(${var} "")
    math(EXPR last "${offset} + ${width} - 1")
    foreach(byte RANGE ${last} ${offset} -1)
      math(EXPR at "${byte} * 2")
      string(SUBSTRING "${hex}" ${at} 2 digits)
      string(APPEND ${var} "${digits}")
    endforeach()
  endmacro()
  field(8 4 length)
  field(12 2 x)
  field(14 2 y)
  field(16 2 w)
  field(18 2 h)
  set(text "")
  foreach(name IN ITEMS x y w h)
    math(EXPR value "0x${${name}}")
    string(APPEND text "pal_${name} ${value}\n")
  endforeach()
  math(EXPR entries "(0x${length} - 12) / 2")
  math(EXPR last_word "(${entries} + 1) / 2 - 1")
  foreach(word RANGE 0 ${last_word})
    math(EXPR low "20 + 4 * ${word}")
    math(EXPR high "${low} + 2")
    math(EXPR high_index "2 * ${word} + 1")
    field(${low} 2 low_entry)
    if(high_index LESS entries)
      field(${high} 2 high_entry)
    else()
      set(high_entry 0000)
    endif()
    string(APPEND text "0x${high_entry}${low_entry}\n")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Copies the downstream project into `work`/src, ready for its pal.tim.
function(copy_downstream work)
  file(REMOVE_RECURSE "${work}")
  file(COPY "${DOWNSTREAM}/" DESTINATION "${work}/src")
endfunction()

# Puts borven's source tree into the game's at third_party/borven, as a
# submodule would be: without build trees, this build's above all.
function(vendor_borven work)
  set(vendored "${work}/src/third_party/borven")
  file(GLOB entries RELATIVE "${BORVEN_SOURCE}" "${BORVEN_SOURCE}/*")
  foreach(entry IN LISTS entries)
    set(path "${BORVEN_SOURCE}/${entry}")
    cmake_path(IS_PREFIX path "${BUILD_DIR}" NORMALIZE holds_build)
    if(NOT entry MATCHES "^(\\.|build)" AND NOT holds_build)
      file(COPY "${path}" DESTINATION "${vendored}")
    endif()
  endforeach()
endfunction()

# Configures `work`/src in `work`/build with the given cache settings.
function(configure_downstream work)
  run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${work}/src"
              -B "${work}/build" "-DBORVEN_WANTED=${SHORT_VERSION}" ${ARGN})
endfunction()

# Builds `work`/build; sets `status_var` and `log_var` to the build's status
# and its console text.
function(build_downstream work status_var log_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/build"
                          --parallel 4
                  RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${log_var} "${out}" PARENT_SCOPE)
endfunction()

# Builds `work`/build, which must succeed, and checks by its banner whether
# borven ran: only a changed TIM or tool may make it run.
function(expect_build work what runs)
  build_downstream("${work}" status log)
  string(FIND "${log}" "BORVEN --- TIM CLUT EXTRACTOR" at)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: the build failed\n${log}")
  elseif(runs AND at EQUAL -1)
    message(FATAL_ERROR "${what}: borven did not run\n${log}")
  elseif(NOT runs AND NOT at EQUAL -1)
    message(FATAL_ERROR "${what}: borven ran again\n${log}")
  endif()
endfunction()

# Runs the built program, through the emulator given after `work` if any,
# and compares its text with the CLUT of pal.tim.
function(check_dump work)
  execute_process(COMMAND ${ARGN} "${work}/build/clut_dump"
                  RESULT_VARIABLE status OUTPUT_VARIABLE got)
  expected_dump("${work}/src/pal.tim" expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(FATAL_ERROR "clut_dump (status ${status}) printed\n${got}\n"
                        "the TIM holds\n${expected}")
  endif()
endfunction()

# Sends an error for each message of the tool's one table of them that
# `text` lacks; `what` names the document.
function(expect_every_message text what)
  file(READ "${SOURCE_DIR}/src/run_control.h" header)
  string(REGEX MATCHALL "\"(\\\\n)?[^\"\\\\]+\\\\n\"" messages "${header}")
  if(messages STREQUAL "")
    message(FATAL_ERROR "no messages found in src/run_control.h")
  endif()
  foreach(quoted IN LISTS messages)
    string(REGEX REPLACE "^\"(\\\\n)?(.*)\\\\n\"$" "\\2" line "${quoted}")
    string(FIND "${text}" "${line}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${what} lacks the message: ${line}")
    endif()
  endforeach()
endfunction()

# Configures `work`/src with the given settings and expects it to fail for
# want of borven's package: the toolchain's root confines the search.
function(expect_package_not_found work)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${work}/src"
            -B "${work}/build" "-DBORVEN_WANTED=${SHORT_VERSION}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "borven-config.cmake")
    message(FATAL_ERROR "found inside the target's root:\n${err}")
  endif()
  file(REMOVE_RECURSE "${work}/build")
endfunction()
