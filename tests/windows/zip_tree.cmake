# The unzipped ZIP holds exactly the install, and its documents are a
# Windows user's: CR LF line ends, every message the tool prints, and no
# file named that the ZIP does not hold.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
find_unzipped_zip()

string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
file(GLOB_RECURSE found RELATIVE "${root}" LIST_DIRECTORIES false "${root}/*")
list(SORT found)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " found_lines)
  list(JOIN expected "\n  " expected_lines)
  message(FATAL_ERROR "unzipped:\n  ${found_lines}\nexpected:\n  ${expected_lines}")
endif()
cmake_path(GET root FILENAME folder)
if(NOT folder STREQUAL "borven-${VERSION}-win64")
  message(FATAL_ERROR "the ZIP's folder is ${folder}")
endif()

# A file's bytes as "4d 49 54 ...", each followed by a space, so that a
# match of whole bytes cannot start inside one: file(READ) without HEX drops
# every CR.
function(spaced_bytes path out_var)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " spaced "${hex}")
  set(${out_var} "${spaced}" PARENT_SCOPE)
endfunction()

# CR LF on every line, a final one included, and no other line end.
foreach(document IN ITEMS README.txt LICENSE.txt)
  spaced_bytes("${root}/${document}" bytes)
  string(REPLACE "0d 0a " "" bare "${bytes}")
  if(bare MATCHES "(^| )0[ad] " OR NOT bytes MATCHES "0d 0a $")
    message(SEND_ERROR "${document} has a line end other than CR LF")
  endif()
endforeach()
# The licence is LICENSE itself.
spaced_bytes("${SOURCE_DIR}/LICENSE" licence)
string(REPLACE "0a " "0d 0a " licence "${licence}")
spaced_bytes("${root}/LICENSE.txt" zipped_licence)
if(NOT zipped_licence STREQUAL licence)
  message(SEND_ERROR "LICENSE.txt is not LICENSE with CR LF")
endif()

# The README is the Windows one, of this version, and lists every message
# as the tool's own table spells it.
file(READ "${root}/README.txt" readme)
foreach(wanted IN ITEMS "BORVEN ${VERSION} for Windows"
                        "find_package(borven ${SHORT_VERSION} CONFIG REQUIRED)"
                        "if errorlevel 1" "$LASTEXITCODE" "-Dborven_DIR="
                        "for %f in (*.tim) do borven"
                        "for %%f in (*.tim) do ("
                        "if errorlevel 1 goto :failed"
                        "Get-ChildItem *.tim | ForEach-Object" "chcp 65001")
  string(FIND "${readme}" "${wanted}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "README.txt lacks: ${wanted}")
  endif()
endforeach()
if(readme MATCHES "\\./build/borven|man borven")
  message(SEND_ERROR "README.txt speaks to Linux users: ${CMAKE_MATCH_0}")
endif()
expect_every_message("${readme}" "README.txt")

# "What the ZIP holds" lists exactly what is there: each entry is a file or
# folder of the ZIP, and each file of the ZIP is an entry or lies in one.
string(FIND "${readme}" "\nWhat the ZIP holds\n" at)
string(SUBSTRING "${readme}" ${at} -1 section)
string(FIND "${section}" "\n\n\n" end)
string(SUBSTRING "${section}" 0 ${end} section)
# A backslash before a list's ; would join two entries.
string(REPLACE "\\" "/" section "${section}")
string(REGEX MATCHALL "\n  [^ \n][^ \n]*" entries "${section}")
set(listed "")
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" entry)
  string(REGEX REPLACE "/$" "" entry "${entry}")
  list(APPEND listed "${entry}")
  if(NOT EXISTS "${root}/${entry}")
    message(SEND_ERROR "README.txt lists ${entry}, which the ZIP lacks")
  endif()
endforeach()
foreach(file IN LISTS found)
  set(covered OFF)
  foreach(entry IN LISTS listed)
    if(file STREQUAL entry OR file MATCHES "^${entry}/")
      set(covered ON)
    endif()
  endforeach()
  if(NOT covered)
    message(SEND_ERROR "README.txt's list lacks ${file}")
  endif()
endforeach()
# Any path into the folder, anywhere in the text, names what is there; and
# nothing points outside the ZIP for what it describes.
string(REPLACE "\\" "/" slashed "${readme}")
string(REGEX MATCHALL "(bin|lib|libexec|share)(/[A-Za-z0-9_-]+(\\.[A-Za-z0-9]+)?)+"
       paths "${slashed}")
foreach(path IN LISTS paths)
  if(NOT EXISTS "${root}/${path}")
    message(SEND_ERROR "README.txt names ${path}, which the ZIP lacks")
  endif()
endforeach()
if(readme MATCHES "project's (page|README|site)|https?:|www\\.")
  message(SEND_ERROR "README.txt points outside the ZIP: ${CMAKE_MATCH_0}")
endif()
