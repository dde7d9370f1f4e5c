# cpack's TGZ holds the installed files byte for byte. The DEB holds them as
# Debian's rules ask, and differs from the plain install exactly there:
# - bin/borven, bin/borven-vram and libexec/borven/borven-quiet are the
#   installed ones, stripped as every install is, and smaller than the build
#   tree's;
# - the man pages are share/man/man1/borven.1.gz and borven-vram.1.gz (gzip
#   -9n of the installed);
# - share/doc/borven/copyright, Debian's machine-readable form of LICENSE;
# - share/doc/borven/changelog.gz (gzip -9n), this version, dated from the
#   last commit or SOURCE_DATE_EPOCH;
# - share/lintian/overrides/borven, the example's .gitattributes and the
#   static link kept with their reasons (a dynamic build, a sanitized one
#   say, has no static link to explain).
# Its control describes a devel package of this version with a maintainer
# address. The example game of each builds and runs as it is unpacked.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
file(REMOVE_RECURSE "${WORK}")
foreach(generator IN ITEMS TGZ DEB)
  run_or_fail("${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake"
              -G ${generator} -B "${WORK}")
endforeach()

# Unpacks `archive` into `into`; fails unless below `root` it holds exactly
# the files of `listed`.
function(unpack_and_list archive into root listed)
  file(MAKE_DIRECTORY "${into}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}"
                  WORKING_DIRECTORY "${into}" RESULT_VARIABLE status)
  file(GLOB_RECURSE found RELATIVE "${into}/${root}" LIST_DIRECTORIES false
       "${into}/*")
  list(SORT found)
  list(SORT listed)
  if(NOT status EQUAL 0 OR NOT found STREQUAL listed)
    message(FATAL_ERROR "${archive} holds ${found}\nexpected ${listed}")
  endif()
endfunction()

function(expect_same_file packed installed)
  run_or_fail("${CMAKE_COMMAND}" -E compare_files "${packed}" "${installed}")
endfunction()

file(GLOB tgz "${WORK}/borven-${VERSION}-*.tar.gz")
list(LENGTH tgz count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one TGZ, found: ${tgz}")
endif()
cmake_path(GET tgz STEM LAST_ONLY top)
cmake_path(GET top STEM LAST_ONLY top)
unpack_and_list("${tgz}" "${WORK}/tgz" "${top}" "${expected}")
foreach(file IN LISTS expected)
  expect_same_file("${WORK}/tgz/${top}/${file}" "${PREFIX}/${file}")
endforeach()
build_installed_example("${WORK}/tgz/${top}" "${WORK}/tgz-example")
# The README's line that unpacks the TGZ, run as printed beside it, puts the
# installed files straight under the prefix, ~/psx.
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "\n## Install and packages\n" at)
string(SUBSTRING "${readme}" ${at} -1 section)
string(REGEX REPLACE "\n## Windows\n.*" "" section "${section}")
if(NOT section MATCHES "\n```sh\n([^`]*tar [^`\n]*[.]tar[.]gz[^`\n]*)\n```\n")
  message(SEND_ERROR "README.md's \"Install and packages\" gives no line that "
                     "unpacks the TGZ")
else()
  set(unpack "${CMAKE_MATCH_1}")
  set(home "${WORK}/tgz-home")
  file(MAKE_DIRECTORY "${home}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}"
                          sh -e -c "${unpack}"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                  ERROR_VARIABLE err)
  file(GLOB_RECURSE found RELATIVE "${home}/psx" LIST_DIRECTORIES false
       "${home}/psx/*")
  list(SORT found)
  if(NOT status EQUAL 0 OR NOT found STREQUAL expected)
    message(SEND_ERROR "README's `${unpack}` (status ${status}) put under "
                       "~/psx: ${found}\nexpected ${expected}\n${err}")
  endif()
endif()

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

set(man share/man/man1/borven.1 share/man/man1/borven-vram.1)
set(doc share/doc/borven)
set(overrides share/lintian/overrides/borven)
set(in_deb ${expected})
list(REMOVE_ITEM in_deb ${man})
list(TRANSFORM man APPEND .gz OUTPUT_VARIABLE man_gz)
list(APPEND in_deb ${man_gz} ${doc}/copyright ${doc}/changelog.gz
     ${overrides})
set(data_dir "${parts}/data/usr")
unpack_and_list("${data}" "${parts}/data" usr "${in_deb}")

set(programs bin/borven bin/borven-vram libexec/borven/borven-quiet)
set(unchanged ${expected})
list(REMOVE_ITEM unchanged ${man})
foreach(file IN LISTS unchanged)
  expect_same_file("${data_dir}/${file}" "${PREFIX}/${file}")
endforeach()
build_installed_example("${data_dir}" "${WORK}/deb-example")

# Program in the DEB, and the build tree's file it was installed from.
foreach(pair IN ITEMS "bin/borven;${BUILT}" "bin/borven-vram;${BUILT_VRAM}"
                      "libexec/borven/borven-quiet;${BUILT_QUIET}")
  list(GET pair 0 program)
  list(GET pair 1 built)
  file(SIZE "${data_dir}/${program}" stripped_size)
  file(SIZE "${built}" built_size)
  if(NOT stripped_size LESS built_size)
    message(SEND_ERROR "the DEB's ${program} is as large as the build "
                       "tree's: not stripped")
  endif()
endforeach()

# Compressed with -9 and without a name or time, so that two builds agree:
# the flags byte has no FNAME bit, MTIME is 0 and XFL says "best".
function(expect_gzip_n path unpacked_var)
  file(READ "${path}" head LIMIT 10 HEX)
  string(SUBSTRING "${head}" 0 6 magic)
  string(SUBSTRING "${head}" 6 2 flags)
  string(SUBSTRING "${head}" 8 8 mtime)
  string(SUBSTRING "${head}" 16 2 xfl)
  math(EXPR name_bit "0x${flags} & 8")
  if(NOT magic STREQUAL "1f8b08" OR NOT name_bit EQUAL 0
     OR NOT mtime STREQUAL "00000000" OR NOT xfl STREQUAL "02")
    message(SEND_ERROR "${path} is not gzip -9n: header ${head}")
  endif()
  cmake_path(GET path STEM LAST_ONLY name)
  set(out "${WORK}/gunzip/${name}")
  file(MAKE_DIRECTORY "${WORK}/gunzip")
  execute_process(COMMAND gzip -dc "${path}" OUTPUT_FILE "${out}"
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${unpacked_var} "${out}" PARENT_SCOPE)
endfunction()

foreach(page_path IN LISTS man)
  expect_gzip_n("${data_dir}/${page_path}.gz" page)
  expect_same_file("${page}" "${PREFIX}/${page_path}")
endforeach()

expect_gzip_n("${data_dir}/${doc}/changelog.gz" changelog)
file(READ "${changelog}" changelog)
include(${SOURCE_DIR}/cmake/source_epoch.cmake)
borven_source_epoch(epoch "${SOURCE_DIR}")
execute_process(COMMAND date -u -R -d "@${epoch}" OUTPUT_VARIABLE date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(maintainer "BORVEN developers <borven@borven.invalid>")
if(NOT changelog STREQUAL "borven (${VERSION}) unstable; urgency=medium\n\n  * Release ${VERSION}; README.md describes the tool.\n\n -- ${maintainer}  ${date}\n")
  message(SEND_ERROR "the changelog is not this version's, dated ${date}:\n"
                     "${changelog}")
endif()

# The copyright file is the machine-readable form of LICENSE: its holder
# and every line of its terms.
file(READ "${data_dir}/${doc}/copyright" copyright)
file(STRINGS "${SOURCE_DIR}/LICENSE" license_lines)
set(format "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
string(FIND "${copyright}" "Format: ${format}\n" at_format)
set(holder "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(holder AND NOT line STREQUAL "")
    string(FIND "${copyright}" "\n ${line}\n" at)
    if(at EQUAL -1)
      message(SEND_ERROR "copyright lacks the licence's line: ${line}")
    endif()
  endif()
endforeach()
string(FIND "${copyright}" "\nFiles: *\nCopyright: ${holder}\nLicense: Expat\n"
       at_files)
if(NOT at_format EQUAL 0 OR at_files EQUAL -1 OR holder STREQUAL "")
  message(SEND_ERROR "copyright lacks its header or the paragraph for all "
                     "files by ${holder}:\n${copyright}")
endif()

# The overrides of every build, and a static one's for its static links.
file(READ "${SOURCE_DIR}/cmake/debian/lintian-overrides" wanted)
if(STATIC)
  file(READ "${SOURCE_DIR}/cmake/debian/lintian-overrides-static" static)
  string(APPEND wanted "${static}")
endif()
file(READ "${data_dir}/${overrides}" shipped)
if(NOT shipped STREQUAL wanted)
  message(SEND_ERROR "the DEB's lintian overrides:\n${shipped}\nnot:\n${wanted}")
endif()

file(MAKE_DIRECTORY "${parts}/control")
run_or_fail("${CMAKE_COMMAND}" -E chdir "${parts}/control"
            "${CMAKE_COMMAND}" -E tar xf "${control}")
file(READ "${parts}/control/control" fields)
foreach(field IN ITEMS "Package: borven" "Version: ${VERSION}" "Section: devel"
                       "Maintainer: ${maintainer}"
                       "Description: PlayStation TIM CLUT to C source")
  string(FIND "${fields}" "\n${field}" at)
  if(at EQUAL -1 AND NOT fields MATCHES "^${field}")
    message(SEND_ERROR "the DEB's control lacks '${field}':\n${fields}")
  endif()
endforeach()
