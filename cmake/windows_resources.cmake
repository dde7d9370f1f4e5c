# borven.exe's application manifest and version resource, compiled by
# MinGW's windres: Explorer, installers and scanners read the version, and
# the manifest lets Windows 10 and 11 hand the tool paths over 260
# characters where long paths are enabled.
enable_language(RC)
file(STRINGS LICENSE borven_copyright REGEX "^Copyright " LIMIT_COUNT 1)
set(borven_manifest ${PROJECT_SOURCE_DIR}/src/borven.exe.manifest)
configure_file(src/borven.rc.in borven.rc @ONLY)
# An object library of its own: the compile options the tool's C++ takes
# mean nothing to windres.
add_library(borven_resources OBJECT ${PROJECT_BINARY_DIR}/borven.rc)
set_property(SOURCE ${PROJECT_BINARY_DIR}/borven.rc APPEND PROPERTY
             OBJECT_DEPENDS ${borven_manifest})
target_sources(borven PRIVATE $<TARGET_OBJECTS:borven_resources>)
