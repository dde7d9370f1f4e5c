# Compiler flags, each behind the compilers that take it, so the tree
# configures with any compiler and a target asks for a flag by linking an
# INTERFACE target PRIVATE: nothing here reaches a consumer of borven_core.
# Only GCC (native, cross and MinGW-w64) and Clang are built and tested here;
# with another compiler, MSVC say, these add nothing, and that build is
# untested.

# Both languages: the floors of the benchmark are C.
set(borven_gnu_like
    "$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>,$<COMPILE_LANG_AND_ID:C,GNU,Clang>>")
set(borven_gnu_like_link
    "$<OR:$<LINK_LANG_AND_ID:CXX,GNU,Clang>,$<LINK_LANG_AND_ID:C,GNU,Clang>>")

# The project's warnings, for its own targets only.
add_library(borven_warnings INTERFACE)
target_compile_options(borven_warnings INTERFACE
  "$<${borven_gnu_like}:-Wall;-Wextra;-Wpedantic>")

# A fully static link (the tool, by BORVEN_STATIC; the test helpers).
add_library(borven_static_link INTERFACE)
target_link_options(borven_static_link INTERFACE
  "$<${borven_gnu_like_link}:-static>")

# Each function and object in a section of its own, and the unused ones
# dropped at the link: a static binary that maps and faults in fewer pages
# per start, which a build pays hundreds of times. ELF hosts only.
add_library(borven_lean_code INTERFACE)
set(borven_elf_gnu_like
    "$<AND:$<NOT:$<PLATFORM_ID:Windows>>,${borven_gnu_like}>")
target_compile_options(borven_lean_code INTERFACE
  "$<${borven_elf_gnu_like}:-ffunction-sections;-fdata-sections>")
target_link_options(borven_lean_code INTERFACE
  "$<$<AND:$<NOT:$<PLATFORM_ID:Windows>>,${borven_gnu_like_link}>:LINKER:--gc-sections>")

# A Windows program whose entry is wmain: MinGW's driver wants -municode.
add_library(borven_wide_main INTERFACE)
target_link_options(borven_wide_main INTERFACE
  "$<$<AND:$<PLATFORM_ID:Windows>,${borven_gnu_like_link}>:-municode>")

# borven_instruction_set(<source>... FLAGS <flag>...): compiles these
# sources with instruction-set flags (-mssse3, say) where the compiler takes
# them; the code in them must still choose at run time whether to use it.
function(borven_instruction_set)
  cmake_parse_arguments(arg "" "" "FLAGS" ${ARGN})
  set(options "")
  foreach(flag IN LISTS arg_FLAGS)
    list(APPEND options "$<${borven_gnu_like}:${flag}>")
  endforeach()
  set_source_files_properties(${arg_UNPARSED_ARGUMENTS}
    DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
