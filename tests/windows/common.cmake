# What the Windows tests share: the unzipped ZIP under test, and the install
# tests' helpers.
include(${CMAKE_CURRENT_LIST_DIR}/../install/common.cmake)

# Sets `root` to the unzipped folder that holds $ENV{BORVEN_TEST_EXE} as
# bin/borven.exe, or ends the test SKIPPED when none is under test.
macro(find_unzipped_zip)
  set(exe "$ENV{BORVEN_TEST_EXE}")
  if(NOT exe MATCHES "/bin/borven\\.exe$" OR NOT EXISTS "${exe}")
    message("SKIPPED: no unzipped Windows ZIP under test (BORVEN_TEST_EXE "
            "names its bin/borven.exe; .ci/run's windows step sets it)")
    return()
  endif()
  cmake_path(GET exe PARENT_PATH bin)
  cmake_path(GET bin PARENT_PATH root)
  set(emulator "$ENV{BORVEN_TEST_EMULATOR}")
endmacro()
