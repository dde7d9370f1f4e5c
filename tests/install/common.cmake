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

# Copies the downstream project into `work`/src, ready for its gfx/pal.tim.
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
              -B "${work}/build" "-DBORVEN_WANTED=${SHORT_VERSION}"
              "-DCMAKE_PROJECT_borven_downstream_INCLUDE=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/downstream_harness.cmake"
              ${ARGN})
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

# Builds the tree `build` with two jobs, started through the command given
# after `log_var` if any (a shell that sets a limit, say); sets `status_var`
# and `log_var` to the build's status and its console text.
function(build_tree build status_var log_var)
  execute_process(COMMAND ${ARGN} "${CMAKE_COMMAND}" --build "${build}"
                          --parallel 2
                  RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${log_var} "${out}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the number of header rules that ran in a build's `log`:
# each prints its "Generating <header> from <file.tim>" line.
function(count_header_runs log out_var)
  string(REGEX MATCHALL "Generating [^\n]* from [^\n]*\\.tim" runs "${log}")
  list(LENGTH runs count)
  set(${out_var} ${count} PARENT_SCOPE)
endfunction()

# Builds `work`/build, which must succeed, and checks by the rules' lines
# whether borven ran: only a changed TIM or tool may make it run. A build that
# succeeds shows none of borven's own text. Sets `log_var`, if given, to the
# build's console text.
function(expect_build work what runs)
  build_downstream("${work}" status log)
  count_header_runs("${log}" count)
  string(FIND "${log}" "BORVEN --- TIM CLUT EXTRACTOR" at)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: the build failed\n${log}")
  elseif(runs AND count EQUAL 0)
    message(FATAL_ERROR "${what}: borven did not run\n${log}")
  elseif(NOT runs AND NOT count EQUAL 0)
    message(FATAL_ERROR "${what}: borven ran again\n${log}")
  elseif(NOT at EQUAL -1)
    message(FATAL_ERROR "${what}: the log holds borven's banner\n${log}")
  endif()
  if(ARGC GREATER 3)
    set(${ARGV3} "${log}" PARENT_SCOPE)
  endif()
endfunction()

# Runs the built program, through the emulator given after `work` if any,
# and compares its text with the CLUT of gfx/pal.tim.
function(check_dump work)
  execute_process(COMMAND ${ARGN} "${work}/build/src/clut_dump"
                  RESULT_VARIABLE status OUTPUT_VARIABLE got)
  expected_dump("${work}/src/gfx/pal.tim" expected)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected)
    message(FATAL_ERROR "clut_dump (status ${status}) printed\n${got}\n"
                        "the TIM holds\n${expected}")
  endif()
endfunction()

# Copies the example game that `root` holds in share/borven/examples to
# `work`/src and builds it as a user would, with nothing added: found through
# CMAKE_PREFIX_PATH for the host, and for mipsel with the example's own
# toolchain file and borven_DIR; each program prints its gfx/pal.tim.
function(build_installed_example root work)
  file(REMOVE_RECURSE "${work}")
  file(COPY "${root}/share/borven/examples/" DESTINATION "${work}/src")
  run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${work}/src"
              -B "${work}/build" "-DCMAKE_PREFIX_PATH=${root}")
  expect_build("${work}" "the example from ${root}" ON)
  check_dump("${work}")
  if(SKIP_CROSS_TOOLS)
    message("SKIPPED: the mipsel build of ${root}'s example, ${SKIP_CROSS_TOOLS}")
    return()
  endif()
  file(REMOVE_RECURSE "${work}/build")
  run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${work}/src"
              -B "${work}/build"
              "-DCMAKE_TOOLCHAIN_FILE=${work}/src/mipsel-linux-gnu.cmake"
              "-Dborven_DIR=${root}/lib/cmake/borven")
  expect_build("${work}" "the mipsel example from ${root}" ON)
  check_dump("${work}" "${CROSS_RUN}")
endfunction()

# Sets `emulator` to the one that runs mipsel programs when CROSS is on;
# ends the script as skipped when the cross tools are missing.
macro(cross_emulator_or_skip)
  set(emulator "")
  if(CROSS)
    if(SKIP_CROSS_TOOLS)
      message("SKIPPED: ${SKIP_CROSS_TOOLS}")
      return()
    endif()
    set(emulator "${CROSS_RUN}")
  endif()
endmacro()

# Sets `out_var` to the time `path` was last modified, to the nanosecond.
function(modified_time path out_var)
  execute_process(COMMAND stat -c %y "${path}" OUTPUT_VARIABLE time
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${out_var} "${time}" PARENT_SCOPE)
endfunction()

# Writes `bytes`, spelt as printf's octal escapes ("\\010"), over `file`
# at `offset`.
function(write_bytes_at file offset bytes)
  # File times come from the kernel's coarse clock, a tick of up to 10 ms:
  # an edit in the tick of the last build's outputs would look no newer
  # than them, and a build would rightly skip the step it should run.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.02)
  execute_process(
    COMMAND sh -c "printf '${bytes}' | dd of='${file}' bs=1 seek=${offset} conv=notrunc 2>/dev/null"
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Sets `out_var` to the lines of `log` that hold `text`.
function(log_lines log text out_var)
  string(REPLACE ";" "," flat "${log}")
  string(REGEX MATCHALL "[^\n]*\n" lines "${flat}")
  set(found "")
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${text}" at)
    if(NOT at EQUAL -1)
      list(APPEND found "${line}")
    endif()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# Sends an error unless `log` holds `count` lines with `text`; `what` names
# the build.
function(expect_lines log text count what)
  log_lines("${log}" "${text}" found)
  list(LENGTH found got)
  if(NOT got EQUAL count)
    message(SEND_ERROR "${what}: ${got} lines hold \"${text}\", not "
                       "${count}:\n${log}")
  endif()
endfunction()

# Writes the 16-bit `value` at `offset` of `tim`, as the TIM stores it.
function(write_u16_at tim offset value)
  math(EXPR low "${value} % 256" OUTPUT_FORMAT DECIMAL)
  math(EXPR high "${value} / 256" OUTPUT_FORMAT DECIMAL)
  set(bytes "")
  foreach(byte IN ITEMS ${low} ${high})
    math(EXPR a "${byte} / 64")
    math(EXPR b "${byte} / 8 % 8")
    math(EXPR c "${byte} % 8")
    string(APPEND bytes "\\${a}${b}${c}")
  endforeach()
  write_bytes_at("${tim}" ${offset} "${bytes}")
endfunction()
# Writes new bytes into `tim` at `offset`, among its pixels, so that its
# CLUT stays as it was; fails if the file did not change.
function(edit_pixels tim offset)
  file(SHA256 "${tim}" before)
  write_bytes_at("${tim}" ${offset} "\\125\\252\\125\\252")
  file(SHA256 "${tim}" after)
  if(before STREQUAL after)
    message(FATAL_ERROR "the pixel edit changed nothing in ${tim}")
  endif()
endfunction()

# Breaks `tim` and builds `work`/build, which must fail with all of borven's
# text, banner and error line, under the TIM's name.
function(expect_broken_tim_named work tim)
  file(WRITE "${tim}" "not a TIM")
  build_downstream("${work}" status log)
  string(REPLACE "\r\n" "\n" log "${log}")
  string(FIND "${log}" "borven-quiet: borven failed on ${tim} (exit status 1):\n\nBORVEN --- TIM CLUT EXTRACTOR\n" at_name)
  string(FIND "${log}" "\n*** ERROR: NOT A TIM FILE!!!\n" at_error)
  if(status EQUAL 0 OR at_name EQUAL -1 OR at_error EQUAL -1)
    message(SEND_ERROR "broken TIM: status ${status}, the log lacks the TIM's "
                       "name, the banner or the error line\n${log}")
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

# Sets `out_var` to the generator under test, then Ninja and Unix Makefiles
# where they are at hand and not that one.
function(generators_at_hand out_var)
  set(generators "${GENERATOR}")
  foreach(other IN ITEMS Ninja "Unix Makefiles")
    if(NOT other STREQUAL GENERATOR
       AND NOT (other STREQUAL "Ninja" AND SKIP_NINJA))
      list(APPEND generators "${other}")
    endif()
  endforeach()
  set(${out_var} "${generators}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the command that compiles the source whose path ends in
# `name`, from compile_commands.json of the build `build`; ends the test if
# none or several do.
function(compile_command build name out_var)
  file(READ "${build}/compile_commands.json" json)
  string(JSON count LENGTH "${json}")
  set(found "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    if(file MATCHES "(^|/)${name}$")
      string(JSON command GET "${json}" ${i} command)
      list(APPEND found "${command}")
    endif()
  endforeach()
  list(LENGTH found matches)
  if(NOT matches EQUAL 1)
    message(FATAL_ERROR "${build}/compile_commands.json compiles ${name} "
                        "${matches} times:\n${json}")
  endif()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()
