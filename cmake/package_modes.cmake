# Run by cpack before and after it packs (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS), so that the packages do not depend on the
# builder's umask: mkdir and a new file take it whatever mode CMake asks for.

if(NOT DEFINED CPACK_PACKAGE_FILES)
  # Staged directories 0755 (files already get fixed modes from install()):
  # under umask 077 the DEB would create a /usr/lib/cmake/borven that only
  # root can read.
  file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  return()
endif()

# A .deb is an ar archive whose member headers carry the modes that its
# three members got on disk; dpkg-deb writes 100644 for each. A header is 60
# bytes of text, the mode 8 octal digits at 40, the size 10 decimal at 48.
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_file}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(READ "${package}" magic LIMIT 8 HEX)
  if(NOT magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  file(SIZE "${package}" size)
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 length)
    if(NOT mode MATCHES "^[0-7]+ *$" OR NOT length MATCHES "^[0-9]+ *$")
      message(FATAL_ERROR "${package}: no ar member header at ${offset}")
    endif()
    if(NOT mode STREQUAL "100644  ")
      math(EXPR at "${offset} + 40")
      execute_process(
        COMMAND dd "of=${package}" bs=1 seek=${at} conv=notrunc status=none
        INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
    string(STRIP "${length}" length)
    math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
