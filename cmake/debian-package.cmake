# Run by `cpack -G DEB` once the files are staged (CPACK_PRE_BUILD_SCRIPTS):
# turns the plain install into what Debian's rules ask of a package, so that
# `cmake --install` stays as the README lists it. Every step gives the same
# bytes on every run, for packages that build reproducibly.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(source "${CPACK_BORVEN_SOURCE_DIR}")
find_program(gzip gzip REQUIRED)

# The umask must not reach the package: new files 0644, new directories 0755.
function(write_package_file path text)
  cmake_path(GET path PARENT_PATH dir)
  set(dirs "")
  while(NOT IS_DIRECTORY "${dir}")
    list(PREPEND dirs "${dir}")
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
  foreach(dir IN LISTS dirs)
    file(MAKE_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  file(WRITE "${path}" "${text}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# gzip -9n, as dh_compress: no name and no time in the header.
function(compress path)
  execute_process(COMMAND "${gzip}" -9nf "${path}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

compress("${root}/share/man/man1/borven.1")
compress("${root}/share/man/man1/borven-vram.1")

# The licence in Debian's machine-readable form, from LICENSE itself.
file(STRINGS "${source}/LICENSE" license_lines)
set(holders "")
set(terms "")
set(in_terms OFF)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holders "${CMAKE_MATCH_1}")
    set(in_terms ON)
  elseif(in_terms AND line STREQUAL "" AND terms STREQUAL "")
  elseif(in_terms AND line STREQUAL "")
    string(APPEND terms " .\n")
  elseif(in_terms)
    string(APPEND terms " ${line}\n")
  endif()
endforeach()
if(holders STREQUAL "" OR terms STREQUAL "")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line and terms")
endif()
write_package_file("${doc}/copyright" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holders}
License: Expat
Comment: The MIT licence of LICENSE in the source tree; Expat is its name
 in this format.

License: Expat
${terms}")

include(${CMAKE_CURRENT_LIST_DIR}/source_epoch.cmake)
borven_source_date(date "%a, %d %b %Y %H:%M:%S +0000" "${source}")
write_package_file("${doc}/changelog" "\
${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}; README.md describes the tool.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
compress("${doc}/changelog")

file(READ "${source}/cmake/debian/lintian-overrides" overrides)
# A dynamic build (a sanitized one, say) has no static link to explain.
if(CPACK_BORVEN_STATIC)
  file(READ "${source}/cmake/debian/lintian-overrides-static" static)
  string(APPEND overrides "${static}")
endif()
write_package_file("${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
                   "${overrides}")
