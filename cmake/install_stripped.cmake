# The one way the tool is stripped, for `cmake --install` and every package
# (TGZ, DEB, ZIP) alike: as dh_strip strips a program, with no symbols and no
# compiler notes. A smaller file maps in fewer pages at every start; the
# build tree's keeps its symbols for debugging. -DCMAKE_INSTALL_DO_STRIP=0
# at install time leaves the installed file as built.

# borven_install_stripped(<path below the prefix> [COMPONENT <component>]),
# after the install() of the program there.
function(borven_install_stripped path)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(CODE "
    if(NOT DEFINED CMAKE_INSTALL_DO_STRIP OR CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" ${component})
endfunction()
