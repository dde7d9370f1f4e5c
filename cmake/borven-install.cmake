# Install layout, the CMake package that game builds find the tool through,
# and the packages of the same files: TGZ and DEB, or on Windows the ZIP.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package describes a host program, not a library of one architecture:
# it stays in lib/ where GNUInstallDirs would pick a multiarch directory.
set(borven_package_dir lib/cmake/borven)

include(cmake/install_stripped.cmake)
install(TARGETS borven EXPORT borven-targets)
borven_install_stripped(${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:borven>)
install(TARGETS borven_vram EXPORT borven-targets)
borven_install_stripped(${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:borven_vram>)
# Run by the CMake helpers, not by users: where helper programs belong, off
# the PATH.
install(TARGETS borven_quiet EXPORT borven-targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/borven)
borven_install_stripped(
  ${CMAKE_INSTALL_LIBEXECDIR}/borven/$<TARGET_FILE_NAME:borven_quiet>)
if(WIN32)
  # A Windows user's README and the licence at the top of the unzipped
  # folder, with CR LF: Notepad before Windows 10 1809 shows LF text as one
  # line.
  configure_file(doc/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
else()
  # The page is dated as the packages are, from the source epoch.
  include(cmake/source_epoch.cmake)
  borven_source_date(borven_man_date "%Y-%m-%d" "${PROJECT_SOURCE_DIR}")
  # A commit moves that date: configure again after one.
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" rev-parse
                          --path-format=absolute --git-path logs/HEAD
                  OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(head_log AND EXISTS "${head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
  endif()
  configure_file(doc/borven.1.in doc/borven.1 @ONLY)
  configure_file(doc/borven-vram.1.in doc/borven-vram.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/doc/borven.1
                ${PROJECT_BINARY_DIR}/doc/borven-vram.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The user's documents; the reference keeps its place below the README,
# where the README's links find it. The ZIP is all a Windows user has: its
# guide and reference are rendered in Windows' terms, with links only to
# what the ZIP holds (cmake/render_guide.cmake), and README.txt points at
# them.
if(WIN32)
  set(borven_windows_docs ${PROJECT_BINARY_DIR}/windows-docs)
  add_custom_command(
    OUTPUT ${borven_windows_docs}/README.md ${borven_windows_docs}/doc/reference.md
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DOUTPUT_DIR=${borven_windows_docs}
            -DPROJECT_VERSION=${PROJECT_VERSION}
            -Dborven_short_version=${borven_short_version}
            -P ${PROJECT_SOURCE_DIR}/cmake/render_guide.cmake
    DEPENDS cmake/render_guide.cmake README.md doc/reference.md
            doc/windows/README.md doc/windows/reference.md
            doc/windows/words.cmake
    COMMENT "Rendering the guide and the reference for Windows" VERBATIM)
  add_custom_target(borven_windows_docs ALL
    DEPENDS ${borven_windows_docs}/README.md ${borven_windows_docs}/doc/reference.md)
  install(FILES ${borven_windows_docs}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${borven_windows_docs}/doc/reference.md doc/sample8.svg doc/vram-map.svg
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
else()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES doc/reference.md doc/sample8.svg doc/vram-map.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
endif()
# A small game to start from, with a TIM so that it builds as installed, a
# toolchain file for Debian's mipsel gcc, and the samples the README runs.
set(borven_examples_dir ${CMAKE_INSTALL_DATADIR}/borven/examples)
install(FILES tests/downstream/CMakeLists.txt
              tests/downstream/.gitattributes
              tests/downstream/mipsel-linux-gnu.cmake
              examples/sample4.tim examples/sample8.tim
        DESTINATION ${borven_examples_dir})
install(FILES tests/downstream/gfx/CMakeLists.txt
        DESTINATION ${borven_examples_dir}/gfx)
# The README's sample, so the game prints the words "Output" shows.
install(FILES examples/sample4.tim DESTINATION ${borven_examples_dir}/gfx
        RENAME pal.tim)
install(FILES tests/downstream/src/CMakeLists.txt
              tests/downstream/src/clut_dump.c
        DESTINATION ${borven_examples_dir}/src)
install(EXPORT borven-targets NAMESPACE borven::
        DESTINATION ${borven_package_dir})
configure_package_config_file(cmake/borven-config.cmake.in
  ${PROJECT_BINARY_DIR}/borven-config.cmake
  INSTALL_DESTINATION ${borven_package_dir})
# A game cross-compiled for a 32-bit target must accept this 64-bit tool.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/borven-config-version.cmake
  COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES
  ${PROJECT_BINARY_DIR}/borven-config.cmake
  ${PROJECT_BINARY_DIR}/borven-config-version.cmake
  cmake/borven-clut-header.cmake
  cmake/borven-vram-check.cmake
  DESTINATION ${borven_package_dir})

if(WIN32)
  include(cmake/windows_package.cmake)
  return()
endif()
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_NAME borven)
# No mailing list yet: an address under the reserved .invalid domain says so.
set(CPACK_PACKAGE_CONTACT "BORVEN developers <borven@borven.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines as they stand in the package's description, none over 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
borven reads a 4-bit or 8-bit PlayStation TIM image and writes its colour
look-up table as C source: four #defines and an array of 32-bit words. It
is meant to run from Makefiles and CMake builds of PlayStation programs,
and ships a CMake package with a helper for such builds.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# A static tool needs no shared library; a dynamic one gets its dependencies
# worked out by dpkg-shlibdeps.
if(NOT BORVEN_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# What Debian's rules ask of the DEB beyond the installed files: copyright,
# changelog, compressed pages, a lintian override.
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-package.cmake)
set(CPACK_BORVEN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BORVEN_STATIC ${BORVEN_STATIC})
include(CPack)
