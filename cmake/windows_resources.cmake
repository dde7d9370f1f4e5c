# The programs' application manifest and version resource, compiled by
# MinGW's windres: Explorer, installers and scanners read the version, and
# the manifest lets Windows 10 and 11 hand the tool paths over 260
# characters where long paths are enabled (the quiet step runs the tool's
# entry in a start of its own, so it needs the manifest as much).
enable_language(RC)
file(STRINGS LICENSE borven_copyright REGEX "^Copyright " LIMIT_COUNT 1)
set(borven_manifest ${PROJECT_SOURCE_DIR}/src/borven.exe.manifest)

# borven_windows_resources(<target> <description>): the resources for the
# program <target> builds, named after its output file.
function(borven_windows_resources target description)
  get_target_property(borven_program ${target} OUTPUT_NAME)
  if(NOT borven_program)
    set(borven_program ${target})
  endif()
  set(borven_description "${description}")
  set(rc ${PROJECT_BINARY_DIR}/${borven_program}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/borven.rc.in ${rc} @ONLY)
  # An object library of its own: the compile options the tool's C++ takes
  # mean nothing to windres.
  add_library(${target}_resources OBJECT ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${borven_manifest})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
endfunction()
