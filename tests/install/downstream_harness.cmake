# What the tests change in the example game, kept out of the game's own
# files (they ship as the installed example): included right after its
# project() through CMAKE_PROJECT_borven_downstream_INCLUDE.
option(BORVEN_VENDORED "Build borven from its source in third_party/borven")
option(BORVEN_NO_FIND_ROOT "Search for borven outside CMAKE_FIND_ROOT_PATH")
# The version under test: a release edits nothing in the game.
set(BORVEN_WANTED "" CACHE STRING "The borven version to find_package")
# target: gfx/ puts the header on the program's target;
# interface: gfx/ puts it on an INTERFACE library that src/ links;
# header: gfx/ makes the header, src/ depends on its custom target.
set(BORVEN_FORM target CACHE STRING "How gfx/ hands the header to src/")
# A warning in the game's code fails the tests, not a user's build.
set(CMAKE_COMPILE_WARNING_AS_ERROR ON)

if(BORVEN_VENDORED)
  add_subdirectory(third_party/borven)
elseif(BORVEN_NO_FIND_ROOT)
  find_package(borven ${BORVEN_WANTED} CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
else()
  find_package(borven ${BORVEN_WANTED} CONFIG REQUIRED)
endif()
