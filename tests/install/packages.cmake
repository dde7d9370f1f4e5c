# cpack's TGZ and DEB hold the installed files, byte for byte, and the DEB
# describes itself as a devel package of this version.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
file(REMOVE_RECURSE "${WORK}")
foreach(generator IN ITEMS TGZ DEB)
  run_or_fail("${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake"
              -G ${generator} -B "${WORK}")
endforeach()

# Unpacks `archive` into `into`; checks that below `root` it holds exactly
# the expected files, the same as the installed ones.
function(check_files archive into root)
  file(MAKE_DIRECTORY "${into}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}"
                  WORKING_DIRECTORY "${into}" RESULT_VARIABLE status)
  file(GLOB_RECURSE found RELATIVE "${into}/${root}" LIST_DIRECTORIES false
       "${into}/*")
  list(SORT found)
  if(NOT status EQUAL 0 OR NOT found STREQUAL expected)
    message(FATAL_ERROR "${archive} holds ${found}")
  endif()
  foreach(file IN LISTS expected)
    run_or_fail("${CMAKE_COMMAND}" -E compare_files
                "${into}/${root}/${file}" "${PREFIX}/${file}")
  endforeach()
endfunction()

file(GLOB tgz "${WORK}/borven-${VERSION}-*.tar.gz")
list(LENGTH tgz count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one TGZ, found: ${tgz}")
endif()
cmake_path(GET tgz STEM LAST_ONLY top)
cmake_path(GET top STEM LAST_ONLY top)
check_files("${tgz}" "${WORK}/tgz" "${top}")

file(GLOB deb "${WORK}/borven_${VERSION}_*.deb")
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one DEB named borven_${VERSION}_<arch>.deb: ${deb}")
endif()
# A .deb is an ar archive of the control and the data tarballs.
set(parts "${WORK}/deb")
file(MAKE_DIRECTORY "${parts}")
run_or_fail("${CMAKE_COMMAND}" -E chdir "${parts}"
            "${CMAKE_COMMAND}" -E tar xf "${deb}")
file(GLOB data "${parts}/data.tar.*")
file(GLOB control "${parts}/control.tar.*")
check_files("${data}" "${parts}/data" usr)
file(MAKE_DIRECTORY "${parts}/control")
run_or_fail("${CMAKE_COMMAND}" -E chdir "${parts}/control"
            "${CMAKE_COMMAND}" -E tar xf "${control}")
file(READ "${parts}/control/control" fields)
foreach(field IN ITEMS "Package: borven" "Version: ${VERSION}" "Section: devel"
                       "Description: PlayStation TIM CLUT to C source")
  string(FIND "${fields}" "\n${field}" at)
  if(at EQUAL -1 AND NOT fields MATCHES "^${field}")
    message(SEND_ERROR "the DEB's control lacks '${field}':\n${fields}")
  endif()
endforeach()
