# The shipped programs, borven.exe, borven-vram.exe and the quiet step's
# borven-quiet.exe, carry their manifest (long-path aware, run as their
# caller) and a version resource of project(VERSION) under their own name,
# read back by windres.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_unzipped_zip()
if(SKIP_WINDOWS_RESOURCES)
  message("SKIPPED: ${SKIP_WINDOWS_RESOURCES}")
  return()
endif()

string(REPLACE "." ", " numbers "${VERSION}")
string(REPLACE "." "\\." version_pattern "${VERSION}")
set(manifest_pattern
    "<ws2:longPathAware>true</ws2:longPathAware>"
    "<requestedExecutionLevel level=\"\"asInvoker\"\"")
foreach(program IN ITEMS bin/borven bin/borven-vram libexec/borven/borven-quiet)
  cmake_path(GET program FILENAME name)
  run_or_fail("${WINDRES}" --input "${root}/${program}.exe"
              --output "${WORK}-${name}.rc" --output-format rc)
  file(READ "${WORK}-${name}.rc" resources)
  string(REPLACE "." "\\." name_pattern "${name}.exe")
  foreach(pattern IN ITEMS
          "\n1 VERSIONINFO\n FILEVERSION ${numbers}, 0\n PRODUCTVERSION ${numbers}, 0\n"
          "VALUE \"FileVersion\", \"${version_pattern}\"\n"
          "VALUE \"ProductVersion\", \"${version_pattern}\"\n"
          "VALUE \"OriginalFilename\", \"${name_pattern}\"\n"
          "\n1 24 /\\* RT_MANIFEST \\*/\n"
          ${manifest_pattern})
    if(NOT resources MATCHES "${pattern}")
      message(SEND_ERROR "${name}.exe's resources lack ${pattern}:\n"
                         "${resources}")
    endif()
  endforeach()
endforeach()
