# For a cross-compiling game that vendors this tree: builds the tool and its
# quiet build step, and the VRAM check, with the host's compiler in a build of
# its own and offers them as borven::borven, borven::quiet and borven::vram.
include(ExternalProject)

# Found outside the target's root, and named explicitly, so that neither the
# toolchain file nor a CC/CXX set for the game reaches the host build.
find_program(BORVEN_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
             DOC "C++ compiler for building borven for the host")
set(host_args
    -DCMAKE_TOOLCHAIN_FILE=
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=<BINARY_DIR>/bin)
if(BORVEN_HOST_CXX)
  list(APPEND host_args -DCMAKE_CXX_COMPILER=${BORVEN_HOST_CXX})
endif()
set(host_suffix "")
if(CMAKE_HOST_WIN32)
  set(host_suffix .exe)
endif()
set(host_dir "${CMAKE_CURRENT_BINARY_DIR}/host")
set(host_tool "${host_dir}/bin/borven${host_suffix}")
set(host_quiet "${host_dir}/bin/borven-quiet${host_suffix}")
set(host_vram "${host_dir}/bin/borven-vram${host_suffix}")

# Built every time so edits to the vendored sources reach the tool; the inner
# build is a no-op when nothing changed, and leaves the binary's time alone.
ExternalProject_Add(borven_host
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${host_dir}"
  CMAKE_ARGS ${host_args}
  BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --config Release
                --target borven borven_quiet borven_vram
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${host_tool}" "${host_quiet}" "${host_vram}"
  INSTALL_COMMAND "")

add_executable(borven::borven IMPORTED GLOBAL)
set_target_properties(borven::borven PROPERTIES IMPORTED_LOCATION "${host_tool}")
add_dependencies(borven::borven borven_host)
add_executable(borven::quiet IMPORTED GLOBAL)
set_target_properties(borven::quiet PROPERTIES IMPORTED_LOCATION "${host_quiet}")
add_dependencies(borven::quiet borven_host)
add_executable(borven::vram IMPORTED GLOBAL)
set_target_properties(borven::vram PROPERTIES IMPORTED_LOCATION "${host_vram}")
add_dependencies(borven::vram borven_host)
include("${CMAKE_CURRENT_LIST_DIR}/borven-clut-header.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/borven-vram-check.cmake")
