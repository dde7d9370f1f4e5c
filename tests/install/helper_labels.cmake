# borven_clut_header makes a header a C compiler can take, or stops the
# configure step with a message that names the label, what is wrong and a
# valid form: one small project per call below, built against the prefix.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

# Writes a project around `calls` with a TIM at each path they name after
# TIM or TIMS, or first in a pair of LABELS or HEADERS, except for names that
# start with "missing"; sets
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
  string(REGEX MATCHALL "TIMS [^)]+" lists "${calls}")
  foreach(list IN LISTS lists)
    string(REGEX REPLACE "^TIMS[ \n]+" "" list "${list}")
    string(REGEX REPLACE "[ \n]*(LABELS|HEADERS|OPTIONS|SPLIT).*" "" list "${list}")
    string(REGEX REPLACE "[ \n]+" ";TIM " list "TIM ${list}")
    list(APPEND tims ${list})
  endforeach()
  # And the first of each pair after LABELS or HEADERS, up to the next
  # keyword.
  set(lists "")
  foreach(keyword IN ITEMS LABELS HEADERS)
    string(REGEX MATCHALL "${keyword} [^)]+" found "${calls}")
    list(APPEND lists ${found})
  endforeach()
  foreach(list IN LISTS lists)
    string(REGEX REPLACE "^(LABELS|HEADERS)[ \n]+" "" list "${list}")
    string(REGEX REPLACE "[ \n]+(TIMS|LABELS|HEADERS|OPTIONS|SPLIT)([ \n].*)?$" ""
           list "${list}")
    separate_arguments(words UNIX_COMMAND "${list}")
    set(first ON)
    foreach(word IN LISTS words)
      if(first)
        list(APPEND tims "TIM \"${word}\"")
        set(first OFF)
      else()
        set(first ON)
      endif()
    endforeach()
  endforeach()
  foreach(tim IN LISTS tims)
    string(REGEX REPLACE "^TIM \"?([^\"]+)\"?$" "\\1" tim "${tim}")
    if(tim MATCHES "(^|/)missing")
      continue()
    endif()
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
    list(APPEND headers "\"\${CMAKE_CURRENT_BINARY_DIR}/${header}\"")
  endforeach()
  list(JOIN headers " " headers)
  configure_calls("${name}"
                  "${calls}\nadd_custom_target(headers ALL DEPENDS ${headers})"
                  status log)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${name}: the configure step failed: ${log}")
    return()
  endif()
  string(FIND "${log}" "CMake Warning" warned)
  if(NOT warned EQUAL -1)
    message(SEND_ERROR "${name}: a warning while configuring: ${log}")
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

# `calls` stop the configure step with `message`, from borven_clut_header or
# from the function named after it.
function(expect_refusal name calls message)
  set(caller borven_clut_header)
  if(ARGC GREATER 3)
    set(caller "${ARGV3}")
  endif()
  configure_calls("${name}" "${calls}" status log)
  string(FIND "${log}" "${caller}: ${message}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "${name}: status ${status}, not refused with\n"
                       "  ${message}\n${log}")
  endif()
endfunction()

# `calls`, with "@FIX@" where a fix goes, stop the configure step with
# `message` from `caller`, which ends in "such as <fix>"; with the fix pasted
# as printed in place of "@FIX@" they configure and build, each further
# `header=label` as expect_headers() takes it.
function(expect_pasted_fix name calls message caller)
  string(REPLACE "@FIX@" "" refused "${calls}")
  expect_refusal(${name} "${refused}" "${message}" ${caller})
  string(FIND "${message}" "such as " at REVERSE)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the message names no fix: ${message}")
  endif()
  # The fix as the log prints it, from after "such as " to the call stack.
  configure_calls(${name} "${refused}" status log)
  string(FIND "${log}" "${caller}: ${message}" start)
  if(start EQUAL -1)
    return()  # expect_refusal() said so
  endif()
  string(LENGTH "${caller}: such as " skipped)
  math(EXPR start "${start} + ${at} + ${skipped}")
  string(SUBSTRING "${log}" ${start} -1 rest)
  string(FIND "${rest}" " Call Stack" end)
  string(SUBSTRING "${rest}" 0 ${end} fix)
  string(REPLACE "@FIX@" " ${fix}" fixed "${calls}")
  expect_headers(${name}_fixed "${fixed}" ${ARGN})
endfunction()

# `calls` configure with a warning from `caller` (borven_clut_header unless
# given) that holds `message`; the build goes on.
function(expect_warning name calls message)
  set(caller borven_clut_header)
  if(ARGC GREATER 3)
    set(caller "${ARGV3}")
  endif()
  configure_calls("${name}" "${calls}" status log)
  string(FIND "${log}" "CMake Warning" warned)
  string(FIND "${log}" "${caller}: ${message}" at)
  if(NOT status EQUAL 0 OR warned EQUAL -1 OR at EQUAL -1)
    message(SEND_ERROR "${name}: status ${status}, no warning\n"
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
   borven_clut_header(TIM ui/font.tim OUTPUT ui/font.h TARGET ui_font)"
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
  "LABEL \"fönt\" holds \"ö\", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABEL f_nt")
expect_refusal(label_is_a_keyword
  "borven_clut_header(TIM gfx/int.tim LABEL int)"
  "LABEL \"int\" is a C keyword; give a C identifier such as LABEL int_pal")
# A label must name the array in C and in C++ alike, and so must the names
# made from it (<label>_x, ..., BORVEN_<label>_CLUT_H).
foreach(row IN ITEMS
        "cxx_keyword|new|is a C++ keyword|new_pal"
        "cxx23_keyword|char8_t|is a C++ keyword|char8_t_pal"
        "cxx_alternative_token|and|is a C++ alternative token (an operator's other spelling)|and_pal"
        "cxx_alternative_token_xor|xor|is a C++ alternative token (an operator's other spelling)|xor_pal"
        "c23_keyword|typeof|is a C keyword|typeof_pal"
        "leading_underscore|_font|starts with _, which C and C++ reserve at file scope|font"
        "leading_underscores_and_digit|__1font|starts with _, which C and C++ reserve at file scope|pal_1font"
        "trailing_underscore|font_|ends in _, which makes font__x, with the double underscore that C++ reserves|font"
        "double_underscore|font__big|holds __, which C++ reserves|font_big")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 case)
  list(GET row 1 label)
  list(GET row 2 problem)
  list(GET row 3 valid)
  expect_refusal(label_${case}
    "borven_clut_header(TIM gfx/font.tim LABEL ${label})"
    "LABEL \"${label}\" ${problem}; give a C identifier such as LABEL ${valid}")
endforeach()
expect_refusal(stem_is_a_cxx_keyword
  "borven_clut_header(TIM gfx/new.tim)"
  "the label \"new\" made from the name of gfx/new.tim is a C++ keyword; give a C identifier such as LABEL new_pal")
expect_refusal(stem_ends_in_underscore
  "borven_clut_header(TIM gfx/font-.tim)"
  "the label \"font_\" made from the name of gfx/font-.tim ends in _, which makes font__x, with the double underscore that C++ reserves; give a C identifier such as LABEL font")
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

# Two calls of one label need a TARGET for one of them.
set(clash "${WORK}/default_targets_clash/src")
expect_refusal(default_targets_clash
  "borven_clut_header(TIM gfx/font.tim)
   borven_clut_header(TIM ui/font.tim OUTPUT ui/font.h)"
  "borven_clut_header(TIM gfx/font.tim) in ${clash}/CMakeLists.txt and borven_clut_header(TIM ui/font.tim) in ${clash}/CMakeLists.txt both name the target borven_font; give one a TARGET <name>")
set(taken "${WORK}/target_exists/src")
expect_refusal(target_exists
  "add_custom_target(borven_font)
   borven_clut_header(TIM gfx/font.tim)"
  "borven_clut_header(TIM gfx/font.tim) in ${taken}/CMakeLists.txt names the target borven_font, which exists already; give it a TARGET <name>")
expect_headers(given_target_is_used
  "add_custom_target(borven_font)
   borven_clut_header(TIM gfx/font.tim TARGET font_pal)
   if(NOT TARGET font_pal)
     message(FATAL_ERROR \"no target font_pal\")
   endif()"
  "font.h=font")
# The header's path as the helper made it, not as a caller would guess it
# (NAME_WE gives font for font.big.tim).
expect_headers(output_variable_is_the_header
  "borven_clut_header(TIM gfx/font.big.tim OUTPUT_VARIABLE made)
   if(NOT made STREQUAL \"\${CMAKE_CURRENT_BINARY_DIR}/font.big.h\")
     message(FATAL_ERROR \"OUTPUT_VARIABLE gave \${made}\")
   endif()"
  "font.big.h=font_big")

# A TIM that the build makes is no missing TIM.
expect_headers(generated_tim_is_accepted
  "add_custom_command(OUTPUT made.tim COMMAND \"${MAKE_TIM}\" 4 16 1 made.tim 5)
   borven_clut_header(TIM \${CMAKE_CURRENT_BINARY_DIR}/made.tim)"
  "made.h=made")
set(src "${WORK}/missing_tim/src")
expect_refusal(missing_tim
  "borven_clut_header(TIM gfx/missing.tim)"
  "the TIM gfx/missing.tim does not exist (${src}/gfx/missing.tim); a TIM made by the build needs its rule, or the GENERATED property, in this directory")

# The target form: the same defaults, the same checks.
expect_headers(target_form_makes_every_header
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/font.tim gfx/font-big.v2.tim)"
  "font.h=font" "font-big.v2.h=font_big_v2")
expect_headers(target_form_shares_a_header_between_targets
  "add_library(menu INTERFACE)
   add_library(game INTERFACE)
   borven_target_clut_headers(menu INTERFACE TIMS gfx/font.tim)
   borven_target_clut_headers(game INTERFACE TIMS gfx/font.tim)"
  "font.h=font")
set(src "${WORK}/target_form_label_clash/src")
expect_pasted_fix(target_form_label_clash
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/font-big.tim ui/font_big.tim@FIX@)"
  "${src}/gfx/font-big.tim and ${src}/ui/font_big.tim both give game the label font_big; rename one, or give one a label of its own, such as LABELS ui/font_big.tim ui_font_big"
  borven_target_clut_headers "font-big.h=font_big" "font_big.h=ui_font_big")
set(src "${WORK}/target_form_missing_tim/src")
expect_refusal(target_form_missing_tim
  "add_library(game INTERFACE)
   borven_target_clut_headers(game PRIVATE TIMS gfx/font.tim gfx/missing.tim)"
  "the TIM gfx/missing.tim does not exist (${src}/gfx/missing.tim)"
  borven_target_clut_headers)
# Each form's message names the fix that form takes: LABELS for the target
# form, LABEL for borven_clut_header (above).
expect_refusal(target_form_bad_label
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/1font.tim)"
  "the label \"1font\" made from the name of gfx/1font.tim starts with a digit, which a C identifier cannot; give a C identifier such as LABELS gfx/1font.tim pal_1font"
  borven_target_clut_headers)
expect_refusal(target_form_keyword_stem
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/int.tim)"
  "the label \"int\" made from the name of gfx/int.tim is a C keyword; give a C identifier such as LABELS gfx/int.tim int_pal"
  borven_target_clut_headers)
expect_refusal(target_form_cxx_keyword_stem
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/new.tim)"
  "the label \"new\" made from the name of gfx/new.tim is a C++ keyword; give a C identifier such as LABELS gfx/new.tim new_pal"
  borven_target_clut_headers)
# The fix is a line to paste: a name CMake would split is quoted.
expect_refusal(target_form_fix_is_quoted
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS \"gfx/big font.tim\")"
  "the label \"big font\" made from the name of gfx/big font.tim holds \" \", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABELS \"gfx/big font.tim\" big_font"
  borven_target_clut_headers)
expect_refusal(target_form_bad_label_in_labels
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE LABELS gfx/font.tim 2font)"
  "LABEL \"2font\" starts with a digit, which a C identifier cannot; give a C identifier such as LABELS gfx/font.tim pal_2font"
  borven_target_clut_headers)
expect_refusal(target_form_labels_need_pairs
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE LABELS gfx/font.tim)"
  "LABELS takes pairs, <file.tim> <label>"
  borven_target_clut_headers)
# LABELS names TIMs whose names are no C identifiers, alone or beside TIMS,
# and gives its label to a TIM that TIMS names too.
expect_headers(target_form_labels
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/menu.tim gfx/int.tim
                              LABELS gfx/1-font.tim font_1 \"gfx/my font.tim\" my_font
                                     gfx/int.tim int_pal)"
  "menu.h=menu" "1-font.h=font_1" "my font.h=my_font" "int.h=int_pal")

# HEADERS names a TIM's header, relative to the call's build directory: two
# TIMs of one name in two directories, a header out of the way of a game's
# own font.h. A TIM named there alone is made as one in TIMS is; one named
# in TIMS too gets the header given here.
expect_headers(target_form_headers_of_one_name
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE
                              LABELS l1/tiles.tim l1_tiles l2/tiles.tim l2_tiles
                              HEADERS l1/tiles.tim l1/tiles.h l2/tiles.tim l2/tiles.h)"
  "l1/tiles.h=l1_tiles" "l2/tiles.h=l2_tiles")
expect_headers(target_form_header_out_of_the_way
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/menu.tim gfx/font.tim
                              HEADERS gfx/font.tim clut/font.h \"gfx/my font.tim\" clut/my_font.h
                              LABELS \"gfx/my font.tim\" my_font)"
  "menu.h=menu" "clut/font.h=font" "clut/my_font.h=my_font")
expect_refusal(target_form_headers_need_pairs
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE HEADERS gfx/font.tim)"
  "HEADERS takes pairs, <file.tim> <header>"
  borven_target_clut_headers)
# The target's include path holds the call's build directory alone, which a
# header outside it cannot be found from by the path given.
foreach(row IN ITEMS "header_is_absolute|/tmp/font.h" "header_leaves_the_build|../font.h")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 header)
  expect_refusal(target_form_${name}
    "add_library(game INTERFACE)
     borven_target_clut_headers(game INTERFACE HEADERS gfx/font.tim ${header})"
    "HEADERS gives gfx/font.tim the header ${header}, which is not inside the call's build directory ${WORK}/target_form_${name}/build; give a relative path below it, such as HEADERS gfx/font.tim font.h"
    borven_target_clut_headers)
endforeach()
# The other form's keywords are pointed to this form's.
expect_refusal(target_form_takes_no_output
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/font.tim OUTPUT font_pal.h)"
  "OUTPUT is a keyword of borven_clut_header; this form gives a TIM its header with HEADERS <file.tim> <header>"
  borven_target_clut_headers)

# Every fix printed works pasted as printed: the header of one of two TIMs
# of one name, a path quoted where it holds a space, a header asked for with
# other options.
set(src "${WORK}/target_form_one_stem_twice_by_default/src")
set(build "${WORK}/target_form_one_stem_twice_by_default/build")
expect_pasted_fix(target_form_one_stem_twice_by_default
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE LABELS l1/tiles.tim l1_tiles l2/tiles.tim l2_tiles@FIX@)"
  "${src}/l1/tiles.tim and ${src}/l2/tiles.tim would both write ${build}/tiles.h; both are named tiles.h by default: give one a header of its own, such as HEADERS l2/tiles.tim l2/tiles.h"
  borven_target_clut_headers "tiles.h=l1_tiles" "l2/tiles.h=l2_tiles")
set(src "${WORK}/target_form_one_header_twice/src")
set(build "${WORK}/target_form_one_header_twice/build")
expect_pasted_fix(target_form_one_header_twice
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE LABELS l1/tiles.tim l1_tiles l2/tiles.tim l2_tiles
                              HEADERS l1/tiles.tim tiles.h l2/tiles.tim tiles.h@FIX@)"
  "${src}/l1/tiles.tim and ${src}/l2/tiles.tim would both write ${build}/tiles.h; give each a header of its own, such as HEADERS l2/tiles.tim l2/tiles.h"
  borven_target_clut_headers "tiles.h=l1_tiles" "l2/tiles.h=l2_tiles")
expect_pasted_fix(target_form_stem_holds_a_space
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS \"gfx/boss fight.tim\"@FIX@)"
  "the label \"boss fight\" made from the name of gfx/boss fight.tim holds \" \", which a C identifier cannot (only ASCII letters, digits and _); give a C identifier such as LABELS \"gfx/boss fight.tim\" boss_fight"
  borven_target_clut_headers "boss fight.h=boss_fight")
set(lists "${WORK}/target_form_options_differ/src/CMakeLists.txt")
set(build "${WORK}/target_form_options_differ/build")
expect_pasted_fix(target_form_options_differ
  "add_library(menu INTERFACE)
   add_library(game INTERFACE)
   borven_target_clut_headers(menu INTERFACE TIMS gfx/font.tim)
   borven_target_clut_headers(game INTERFACE TIMS gfx/font.tim OPTIONS --type=ulong@FIX@)"
  "${lists}:6 asks for ${build}/font.h with no options and ${lists}:7 with --type=ulong; a TIM makes one header per build: give both calls the same options, or one a header of its own, such as HEADERS gfx/font.tim gfx/font.h"
  borven_target_clut_headers "font.h=font" "gfx/font.h=font")

# A name that the C library, POSIX or glibc declares is a valid label, but
# its array clashes with the declaration where both are seen: a warning
# that says whose name it is.
expect_warning(stem_is_an_iso_c_name
  "borven_clut_header(TIM gfx/exit.tim)"
  "the label \"exit\" made from the name of gfx/exit.tim is declared by the ISO C17 library; an array of that name clashes with it wherever both are seen: consider LABEL exit_pal")
expect_warning(label_is_a_posix_name
  "borven_clut_header(TIM gfx/font.tim LABEL read)"
  "LABEL \"read\" is declared by POSIX.1-2017; an array of that name clashes with it wherever both are seen: consider LABEL read_pal")
expect_warning(target_form_glibc_name
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/index.tim)"
  "the label \"index\" made from the name of gfx/index.tim is declared by glibc by default (beyond POSIX.1-2017); an array of that name clashes with it wherever both are seen: consider LABELS gfx/index.tim index_pal"
  borven_target_clut_headers)

# A header that takes a name Windows reserves for a device, which borven and
# its quiet step refuse there: a warning on this host (on a Windows host the
# configure step stops), with a name that pastes as the fix.
expect_warning(header_takes_a_device_name
  "borven_clut_header(TIM gfx/aux.tim)"
  "the header aux.h names the device AUX (a reserved name on Windows), which borven refuses there; give it another name, such as OUTPUT aux_clut.h")
expect_warning(target_form_header_takes_a_device_name
  "add_library(game INTERFACE)
   borven_target_clut_headers(game INTERFACE TIMS gfx/Com1.tim)"
  "the header Com1.h names the device COM1 (a reserved name on Windows), which borven refuses there; give it another name, such as HEADERS gfx/Com1.tim Com1_clut.h"
  borven_target_clut_headers)

# Two broken TIMs in one build that keeps going: the log names each, each
# with borven's text.
configure_calls(two_broken_tims
  "borven_clut_header(TIM gfx/font.tim)
   borven_clut_header(TIM gfx/menu.tim)
   add_custom_target(headers ALL)
   add_dependencies(headers borven_font borven_menu)"
  status log)
set(src "${WORK}/two_broken_tims/src")
file(WRITE "${src}/gfx/font.tim" "not a TIM")
file(WRITE "${src}/gfx/menu.tim" "nor this")
if(GENERATOR MATCHES "Ninja")
  set(keep_going -k 0)
else()
  set(keep_going -k)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/two_broken_tims/build"
                        --parallel 4 -- ${keep_going}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
foreach(tim IN ITEMS font menu)
  string(FIND "${log}" "borven-quiet: borven failed on ${src}/gfx/${tim}.tim (exit status 1):\n\nBORVEN --- TIM CLUT EXTRACTOR\n" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "two broken TIMs: status ${status}, ${tim}.tim not "
                       "named with borven's text:\n${log}")
  endif()
endforeach()

# BORVEN_VERBOSE brings borven's whole text back into a build that succeeds.
configure_calls(verbose
  "set(BORVEN_VERBOSE ON)
   borven_clut_header(TIM gfx/font.tim)
   add_custom_target(headers ALL)
   add_dependencies(headers borven_font)"
  status log)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/verbose/build"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT log MATCHES
   "\nBORVEN --- TIM CLUT EXTRACTOR\n[^\n]*\n\nClut size: 44\n")
  message(SEND_ERROR "BORVEN_VERBOSE: status ${status}, no banner and "
                     "report:\n${log}")
endif()
