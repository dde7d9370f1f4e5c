# The build step that checks the TIMs in VRAM together with borven-vram,
# borven::vram: one resident set per call.
#
# borven_vram_check(<name> [TARGETS <target>...] [TIMS <file.tim>...]
#                   [RESERVE "<x,y,w,h[,name]>"...] [STRICT]
#                   [MAP <file.svg>] [JSON <file.json>])
#   Checks the resident set <name>: every TIM that borven_target_clut_headers
#   hands to one of TARGETS (from any directory, before or after this call),
#   and TIMS, the file form's or any others, relative to the current source
#   directory. A step of the default build, held by the custom target
#   borven_vram_<name>: it runs again when a TIM of the set, the set's
#   options or borven-vram change, and its findings are the build's
#   warnings, shown once; STRICT makes them errors that fail the build.
#   RESERVE gives the areas the game keeps for itself, in 16-bit units (its
#   frame buffers, say); BORVEN_VRAM_RESERVE gives them to the calls that
#   give none (RESERVE replaces it, an empty RESERVE too).
#   MAP (by default <name>_vram.svg) and JSON, relative to the current
#   binary directory, are the set's map and report, names in them relative
#   to the source tree or as <build>/... for a TIM the build makes; both are
#   left as they were when the check finds a TIM it cannot read, or fails
#   under STRICT. The set, with the same areas and TIMs, is on the build's
#   page too (borven_palettes, in borven-clut-header.cmake).
#
# BORVEN_VRAM_HEIGHT, 512 or 1024, is VRAM's height for the check and for
# every header step (the programs' --vram-height).
include_guard(GLOBAL)

# Sets `out_var` to the --vram-height option that BORVEN_VRAM_HEIGHT asks
# for, or to "" when it is unset or `options` give the same one already;
# `problem_var` to the message that refuses it (for `whence`), or to "".
function(_borven_vram_height whence options out_var problem_var)
  set(option "")
  set(problem "")
  if(NOT "${BORVEN_VRAM_HEIGHT}" STREQUAL "")
    if(NOT BORVEN_VRAM_HEIGHT MATCHES "^(512|1024)$")
      string(CONCAT problem "BORVEN_VRAM_HEIGHT is \"${BORVEN_VRAM_HEIGHT}\"; "
                    "VRAM has 512 rows, or 1024 on the boards with "
                    "2 MiB: give 512 or 1024")
    endif()
    set(option "--vram-height=${BORVEN_VRAM_HEIGHT}")
    foreach(given IN LISTS options)
      if(given STREQUAL option)
        set(option "")
      elseif(given MATCHES "^--vram-height=" AND problem STREQUAL "")
        # The tool refuses an option given twice.
        string(CONCAT problem "${whence}: ${given} and BORVEN_VRAM_HEIGHT "
                      "${BORVEN_VRAM_HEIGHT} are both given; leave one out")
      endif()
    endforeach()
  endif()
  set(${out_var} "${option}" PARENT_SCOPE)
  set(${problem_var} "${problem}" PARENT_SCOPE)
endfunction()

# _borven_vram_height's option in `out_var`, or its message, which stops
# configuring.
function(_borven_vram_height_option whence options out_var)
  _borven_vram_height("${whence}" "${options}" option problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "${problem}")
  endif()
  set(${out_var} "${option}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to `file`, given for `keyword`, as a full path below the
# current binary directory when relative; its directory is made, as the
# program makes none.
function(_borven_vram_output keyword file example out_var)
  if(file STREQUAL "")
    message(FATAL_ERROR "borven_vram_check: ${keyword} names no file; give "
                        "one, such as ${keyword} ${example}")
  endif()
  cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE)
  cmake_path(GET file PARENT_PATH directory)
  file(MAKE_DIRECTORY "${directory}")
  set(${out_var} "${file}" PARENT_SCOPE)
endfunction()

function(borven_vram_check name)
  set(caller borven_vram_check)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRICT" "MAP;JSON"
                        "TARGETS;TIMS;RESERVE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "${caller}: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # The name is the set's in the program's lines and part of a target's.
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$")
    message(FATAL_ERROR "${caller}: the set's name \"${name}\" names the "
                        "target borven_vram_<name> too: give ASCII letters, "
                        "digits and _ . + - only")
  endif()
  if(NOT arg_TARGETS AND NOT arg_TIMS)
    message(FATAL_ERROR "${caller}: TARGETS <target>... or TIMS "
                        "<file.tim>... is required")
  endif()
  if(NOT TARGET borven::vram)
    message(FATAL_ERROR "${caller}: the target borven::vram is missing; "
                        "find_package(borven) or add the source tree")
  endif()
  set(holder "borven_vram_${name}")
  get_property(other GLOBAL PROPERTY "_borven_vram_check:${name}")
  if(other)
    message(FATAL_ERROR "${caller}: ${other} and ${CMAKE_CURRENT_LIST_FILE} "
                        "both check the set ${name}; give each set its own "
                        "name")
  elseif(TARGET "${holder}")
    message(FATAL_ERROR "${caller}: the set ${name} needs the target "
                        "${holder}, which exists already; give the set "
                        "another name")
  endif()
  set_property(GLOBAL PROPERTY "_borven_vram_check:${name}"
               "${CMAKE_CURRENT_LIST_FILE}")

  if("RESERVE" IN_LIST ARGN)
    set(areas "${arg_RESERVE}")
    set(whence RESERVE)
  else()
    set(areas "${BORVEN_VRAM_RESERVE}")
    set(whence BORVEN_VRAM_RESERVE)
  endif()
  set(options --diagnostics=gnu)
  _borven_vram_height_option("${caller}" "" height_option)
  list(APPEND options ${height_option})
  foreach(area IN LISTS areas)
    # The program checks the edges; a word that is no area at all would
    # stop the build with its usage, so it stops configuring here.
    if(NOT area MATCHES "^[0-9]+,[0-9]+,[0-9]+,[0-9]+(,.+)?$")
      message(FATAL_ERROR "${caller}: ${whence} holds \"${area}\", which is "
                          "no area: give x,y,w,h[,name] in 16-bit units, "
                          "such as \"0,256,320,240,fb1\"")
    endif()
    list(APPEND options "--reserve=${area}")
  endforeach()
  if(arg_STRICT)
    list(APPEND options --strict)
  endif()
  # The map and the report are the step's byproducts beside its stamp: the
  # Makefiles CMake writes delete a failed rule's output (.DELETE_ON_ERROR),
  # and a check that fails must leave the last map as it was.
  set(map "${name}_vram.svg")
  if("MAP" IN_LIST ARGN)
    set(map "${arg_MAP}")
  endif()
  _borven_vram_output(MAP "${map}" "${name}_vram.svg" map)
  list(APPEND options "--map=${map}")
  set(byproducts "${map}")
  if("JSON" IN_LIST ARGN)
    _borven_vram_output(JSON "${arg_JSON}" "${name}_vram.json" json)
    list(APPEND options "--json=${json}")
    list(APPEND byproducts "${json}")
  endif()
  list(APPEND options "--root=${CMAKE_SOURCE_DIR}"
       "--build-root=${CMAKE_BINARY_DIR}" "--set=${name}" --)

  set(tims "")
  foreach(given IN LISTS arg_TIMS)
    cmake_path(ABSOLUTE_PATH given BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               NORMALIZE OUTPUT_VARIABLE tim)
    if(NOT EXISTS "${tim}")
      cmake_language(EVAL CODE "
        cmake_language(DEFER CALL _borven_check_tim [[${caller}]] [[${given}]]
                       [[${tim}]])")
    endif()
    list(APPEND tims "${tim}")
  endforeach()
  # The target form attaches its TIMs to each target when the top directory
  # ends, so they are read from the target when the build is generated.
  set(target_tims "")
  foreach(target IN LISTS arg_TARGETS)
    list(APPEND target_tims "$<TARGET_PROPERTY:${target},_borven_tims>")
    cmake_language(EVAL CODE "
      cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
        CALL _borven_vram_check_target [[${target}]] [[${name}]]
             [[${CMAKE_CURRENT_LIST_FILE}]])")
  endforeach()

  # Every argument in one file, one a line: cmd.exe, which runs a custom
  # command on Windows, ends a line at 8191 characters. file(GENERATE)
  # rewrites it only when it changes, and the step depends on it: the
  # Makefile generators would not run a rule again for its command alone.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${holder}.args")
  set(lines ${options} ${tims})
  list(JOIN lines "\n" content)
  foreach(property IN LISTS target_tims)
    string(APPEND content "\n$<JOIN:${property},\n>")
  endforeach()
  file(GENERATE OUTPUT "${list_file}" CONTENT "${content}\n")

  # The set on the build's page (borven_palettes), with the same areas and
  # TIMs; its findings are this check's to tell.
  set(page_lines "--set=${name}")
  foreach(area IN LISTS areas)
    list(APPEND page_lines "--reserve=${area}")
  endforeach()
  list(APPEND page_lines ${tims})
  list(JOIN page_lines "\n" page_set)
  foreach(property IN LISTS target_tims)
    string(APPEND page_set "\n$<JOIN:${property},\n>")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY _borven_page_sets "${page_set}\n")
  _borven_page_defer()
  _borven_page_tims("${tims}")

  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${holder}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${byproducts}
    COMMAND borven::vram "@${list_file}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${list_file}" ${tims} ${target_tims} borven::vram
    COMMENT "Checking the VRAM of the set ${name}"
    VERBATIM)
  add_custom_target("${holder}" ALL DEPENDS "${stamp}")
  _borven_page_waits("${holder}")
endfunction()

# At the end of the top directory: `target`, one of the TARGETS of the check
# of the set `name` in `list_file`, must exist for its TIMs to be read.
function(_borven_vram_check_target target name list_file)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "borven_vram_check: ${target} is not a target (the "
                        "set ${name}, in ${list_file}); no directory of the "
                        "build defines it")
  endif()
endfunction()
