# The shipped borven.exe carries its manifest (long-path aware, run as its
# caller) and a version resource of project(VERSION), read back by windres.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_unzipped_zip()
if(SKIP_WINDOWS_RESOURCES)
  message("SKIPPED: ${SKIP_WINDOWS_RESOURCES}")
  return()
endif()
run_or_fail("${WINDRES}" --input "${exe}" --output "${WORK}.rc"
            --output-format rc)
file(READ "${WORK}.rc" resources)

string(REPLACE "." ", " numbers "${VERSION}")
string(REPLACE "." "\\." version_pattern "${VERSION}")
set(manifest_pattern
    "<ws2:longPathAware>true</ws2:longPathAware>"
    "<requestedExecutionLevel level=\"\"asInvoker\"\"")
foreach(pattern IN ITEMS
        "\n1 VERSIONINFO\n FILEVERSION ${numbers}, 0\n PRODUCTVERSION ${numbers}, 0\n"
        "VALUE \"FileVersion\", \"${version_pattern}\"\n"
        "VALUE \"ProductVersion\", \"${version_pattern}\"\n"
        "VALUE \"OriginalFilename\", \"borven\\.exe\"\n"
        "\n1 24 /\\* RT_MANIFEST \\*/\n"
        ${manifest_pattern})
  if(NOT resources MATCHES "${pattern}")
    message(SEND_ERROR "borven.exe's resources lack ${pattern}:\n${resources}")
  endif()
endforeach()
