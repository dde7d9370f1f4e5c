# borven_clut_header(OUTPUT <header> TIM <file.tim> LABEL <name>): the build
# rule that turns a TIM into a CLUT header with borven::borven.
include_guard(GLOBAL)

function(borven_clut_header)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;TIM;LABEL" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "borven_clut_header: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(keyword IN ITEMS OUTPUT TIM LABEL)
    if("${arg_${keyword}}" STREQUAL "")
      message(FATAL_ERROR "borven_clut_header: ${keyword} <value> is required")
    endif()
  endforeach()
  if(NOT TARGET borven::borven)
    message(FATAL_ERROR "borven_clut_header: the target borven::borven is "
                        "missing; find_package(borven) or add the source tree")
  endif()

  cmake_path(ABSOLUTE_PATH arg_TIM BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             NORMALIZE OUTPUT_VARIABLE tim)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT
             BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE header)
  # The tool refuses an output in a missing directory.
  cmake_path(GET header PARENT_PATH header_dir)
  file(MAKE_DIRECTORY "${header_dir}")

  # Naming the tool's target in DEPENDS makes a new build of the tool, or a
  # newly installed one, regenerate the header as an edited TIM does.
  add_custom_command(
    OUTPUT "${header}"
    COMMAND borven::borven "${tim}" "${header}" "${arg_LABEL}"
    DEPENDS "${tim}" borven::borven
    COMMENT "Generating ${arg_OUTPUT} from ${arg_TIM}"
    VERBATIM)
endfunction()
