# borven_clut_header makes a header a C compiler can take, or stops the
# configure step with a message that names the label, what is wrong and a
# valid form: one small project per call below, built against the prefix.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

# Writes a project around `calls` with a TIM at each path they name; sets
# `status_var` and `log_var` to the configure step's status and messages,
# whitespace folded since CMake wraps long messages.
function(configure_calls name calls status_var log_var)
  set(src "${WORK}/${name}/src")
  file(WRITE "${src}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(labels LANGUAGES NONE)\n"
       "find_package(borven CONFIG REQUIRED)\n"
       "${calls}\n")
  string(REGEX MATCHALL "TIM (\"[^\"]+\"|[^ )]+)" tims "${calls}")
  foreach(tim IN LISTS tims)
    string(REGEX REPLACE "^TIM \"?([^\"]+)\"?$" "\\1" tim "${tim}")
    cmake_path(GET tim PARENT_PATH dir)
    file(MAKE_DIRECTORY "${src}/${dir}")
    run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/${tim}" 3)
  endforeach()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${src}"
            -B "${WORK}/${name}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " log "${out}${err}")
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${log_var} "${log}" PARENT_SCOPE)
endfunction()

# `calls` configure and build; each further argument `header=label` names a
# header in the build directory that must open with that label's #define.
function(expect_headers name calls)
  set(headers "")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 header)
    list(APPEND headers "\${CMAKE_CURRENT_BINARY_DIR}/${header}")
  endforeach()
  list(JOIN headers " " headers)
  configure_calls("${name}"
                  "${calls}\nadd_custom_target(headers ALL DEPENDS ${headers})"
                  status log)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${name}: the configure step failed: ${log}")
    return()
  endif()
  run_or_fail("${CMAKE_COMMAND}" --build "${WORK}/${name}/build")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 header)
    list(GET pair 1 label)
    set(path "${WORK}/${name}/build/${header}")
    if(NOT EXISTS "${path}")
      message(SEND_ERROR "${name}: no ${header}")
      continue()
    endif()
    # As bytes: a text read would drop the CRs.
    file(READ "${path}" got HEX)
    string(HEX "#define ${label}_x 0\r\n" first_line)
    string(FIND "${got}" "${first_line}" at)
    if(NOT at EQUAL 0)
      file(READ "${path}" text)
      message(SEND_ERROR "${name}: ${header} does not use the label ${label}:\n"
                         "${text}")
    endif()
  endforeach()
endfunction()

# `calls` stop the configure step with `message`.
function(expect_refusal name calls message)
  configure_calls("${name}" "${calls}" status log)
  string(FIND "${log}" "borven_clut_header: ${message}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "${name}: status ${status}, not refused with\n"
                       "  ${message}\n${log}")
  endif()
endfunction()

expect_headers(stem_names_label_and_header
  "borven_clut_header(TIM gfx/font.tim)" "font.h=font")
expect_headers(dash_and_dot_become_underscore
  "borven_clut_header(TIM gfx/font-big.v2.tim)" "font-big.v2.h=font_big_v2")
expect_headers(given_output_and_label_are_kept
  "borven_clut_header(TIM gfx/font.tim OUTPUT inc/pal.h LABEL Font_Pal9)"
  "inc/pal.h=Font_Pal9")
expect_headers(one_stem_twice_with_an_output
  "borven_clut_header(TIM gfx/font.tim)
   borven_clut_header(TIM ui/font.tim OUTPUT ui/font.h)"
  "font.h=font" "ui/font.h=font")

expect_refusal(empty_label
  "borven_clut_header(TIM gfx/font.tim LABEL \"\")"
  "LABEL \"\" is empty; give a C identifier such as LABEL font")
expect_refusal(label_starts_with_a_digit
  "borven_clut_header(TIM gfx/font.tim LABEL 1font)"
  "LABEL \"1font\" starts with a digit, which a C identifier cannot; give a C identifier such as LABEL pal_1font")
expect_refusal(label_holds_a_space
  "borven_clut_header(TIM gfx/font.tim LABEL \"font pal\")"
  "LABEL \"font pal\" holds \" \", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABEL font_pal")
expect_refusal(label_holds_a_dash
  "borven_clut_header(TIM gfx/font.tim LABEL font-big)"
  "LABEL \"font-big\" holds \"-\", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABEL font_big")
expect_refusal(label_is_not_ascii
  "borven_clut_header(TIM gfx/font.tim LABEL fönt)"
  "LABEL \"fönt\" holds \"ö\", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABEL f__nt")
expect_refusal(label_is_a_keyword
  "borven_clut_header(TIM gfx/int.tim LABEL int)"
  "LABEL \"int\" is a C keyword; give a C identifier such as LABEL int_pal")
expect_refusal(stem_is_a_keyword
  "borven_clut_header(TIM gfx/static.tim)"
  "the label \"static\" made from the name of gfx/static.tim is a C keyword; give a C identifier such as LABEL static_pal")
expect_refusal(stem_starts_with_a_digit
  "borven_clut_header(TIM gfx/1font.tim)"
  "the label \"1font\" made from the name of gfx/1font.tim starts with a digit, which a C identifier cannot; give a C identifier such as LABEL pal_1font")
expect_refusal(stem_holds_a_space
  "borven_clut_header(TIM \"gfx/big font.tim\")"
  "the label \"big font\" made from the name of gfx/big font.tim holds \" \", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABEL big_font")
expect_refusal(one_stem_twice_by_default
  "borven_clut_header(TIM gfx/font.tim)
   borven_clut_header(TIM ui/font.tim)"
  "${WORK}/one_stem_twice_by_default/src/gfx/font.tim and ${WORK}/one_stem_twice_by_default/src/ui/font.tim would both write ${WORK}/one_stem_twice_by_default/build/font.h; both are named font.h by default: give one an OUTPUT")
