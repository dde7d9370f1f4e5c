# borven_clut_header(TIM <file.tim> [OUTPUT <header>] [LABEL <name>]): the
# build rule that turns a TIM into a CLUT header with borven::borven.
# LABEL defaults to the TIM's stem with - and . made _, OUTPUT to <stem>.h in
# the current binary directory.
include_guard(GLOBAL)

# Sets `problem_var` to what keeps `label` from being a C identifier, or to
# "", and `valid_var` to one that would do, `fallback` for an empty label.
function(_borven_check_label label fallback problem_var valid_var)
  # Every C keyword up to C23: a label among them cannot name the array.
  set(keywords
      auto break case char const continue default do double else enum extern
      float for goto if inline int long register restrict return short signed
      sizeof static struct switch typedef union unsigned void volatile while
      _Alignas _Alignof _Atomic _Bool _Complex _Generic _Imaginary _Noreturn
      _Static_assert _Thread_local alignas alignof bool constexpr false nullptr
      static_assert thread_local true typeof typeof_unqual _BitInt _Decimal32
      _Decimal64 _Decimal128)
  set(problem "")
  if(label STREQUAL "")
    set(problem "is empty")
    set(label "${fallback}")
  elseif(label MATCHES "[^A-Za-z0-9_]+")
    set(problem "holds \"${CMAKE_MATCH_0}\", which a C identifier cannot "
                "(only ASCII letters, digits and _)")
    string(CONCAT problem ${problem})
  elseif(label MATCHES "^[0-9]")
    set(problem "starts with a digit, which a C identifier cannot")
  elseif(label IN_LIST keywords)
    set(problem "is a C keyword")
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" valid "${label}")
  if(valid STREQUAL "")
    set(valid "pal")
  elseif(valid MATCHES "^[0-9]")
    set(valid "pal_${valid}")
  elseif(valid IN_LIST keywords)
    set(valid "${valid}_pal")
  endif()
  set(${problem_var} "${problem}" PARENT_SCOPE)
  set(${valid_var} "${valid}" PARENT_SCOPE)
endfunction()

function(borven_clut_header)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;TIM;LABEL" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "borven_clut_header: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # An empty value given (LABEL "") is not one left out: only the latter
  # gets the default.
  set(given "")
  foreach(i RANGE ${ARGC})
    if(i LESS ARGC AND "${ARGV${i}}" MATCHES "^(OUTPUT|TIM|LABEL)$")
      list(APPEND given "${ARGV${i}}")
    endif()
  endforeach()
  if("${arg_TIM}" STREQUAL "")
    message(FATAL_ERROR "borven_clut_header: TIM <file.tim> is required")
  endif()
  if("OUTPUT" IN_LIST given AND "${arg_OUTPUT}" STREQUAL "")
    message(FATAL_ERROR "borven_clut_header: OUTPUT is empty; give a header "
                        "file or leave OUTPUT out")
  endif()
  if(NOT TARGET borven::borven)
    message(FATAL_ERROR "borven_clut_header: the target borven::borven is "
                        "missing; find_package(borven) or add the source tree")
  endif()

  cmake_path(GET arg_TIM STEM LAST_ONLY stem)
  string(REGEX REPLACE "[-.]" "_" stem_label "${stem}")
  if("LABEL" IN_LIST given)
    set(label "${arg_LABEL}")
    set(whose "LABEL \"${label}\"")
  else()
    set(label "${stem_label}")
    set(whose "the label \"${label}\" made from the name of ${arg_TIM}")
  endif()
  _borven_check_label("${label}" "${stem_label}" problem valid)
  if(problem)
    message(FATAL_ERROR "borven_clut_header: ${whose} ${problem}; "
                        "give a C identifier such as LABEL ${valid}")
  endif()

  cmake_path(ABSOLUTE_PATH arg_TIM BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             NORMALIZE OUTPUT_VARIABLE tim)
  if("OUTPUT" IN_LIST given)
    set(output "${arg_OUTPUT}")
  else()
    set(output "${stem}.h")
  endif()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE header)

  # Two TIMs of one stem in different directories would get one default
  # header; say so here rather than let one rule silently win.
  get_property(made_from GLOBAL PROPERTY "_borven_header:${header}")
  if(made_from)
    if("OUTPUT" IN_LIST given)
      set(advice "give each its own OUTPUT")
    else()
      set(advice "both are named ${stem}.h by default: give one an OUTPUT")
    endif()
    message(FATAL_ERROR "borven_clut_header: ${made_from} and ${tim} would "
                        "both write ${header}; ${advice}")
  endif()
  set_property(GLOBAL PROPERTY "_borven_header:${header}" "${tim}")

  # The tool refuses an output in a missing directory.
  cmake_path(GET header PARENT_PATH header_dir)
  file(MAKE_DIRECTORY "${header_dir}")

  # Naming the tool's target in DEPENDS makes a new build of the tool, or a
  # newly installed one, regenerate the header as an edited TIM does.
  add_custom_command(
    OUTPUT "${header}"
    COMMAND borven::borven "${tim}" "${header}" "${label}"
    DEPENDS "${tim}" borven::borven
    COMMENT "Generating ${output} from ${arg_TIM}"
    VERBATIM)
endfunction()
