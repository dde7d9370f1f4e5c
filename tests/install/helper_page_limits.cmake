# borven_palettes' page where it cannot be written, with each generator at
# hand: CASE=size runs the build under a file-size limit smaller than the
# page (`ulimit -f`), CASE=disk on a small tmpfs that the build has filled,
# in a mount namespace of its own (as root, or `unshare -rm` as another
# user; skipped with the reason when neither can mount). The build fails,
# the last page stays as it was, nothing is left beside it (no
# .borven-*.tmp, src/temp_name.h), and with room again the next build writes
# the new page.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# Six 8-bit TIMs make a page of some hundred kilobytes; the header steps'
# outputs, outside the default build, are never written here.
function(write_game src)
  file(REMOVE_RECURSE "${src}")
  file(MAKE_DIRECTORY "${src}/gfx")
  set(calls "")
  foreach(i RANGE 1 6)
    math(EXPR seed "90 + ${i}")
    run_or_fail("${MAKE_TIM}" 8 256 1 "${src}/gfx/tile${i}.tim" ${seed})
    string(APPEND calls "borven_clut_header(TIM gfx/tile${i}.tim)\n")
  endforeach()
  file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(limits LANGUAGES NONE)
find_package(borven CONFIG REQUIRED)
${calls}")
endfunction()

# Sets `out_var` to the names in `dir`, hidden ones too, sorted.
function(entries_of dir out_var)
  file(GLOB names LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*"
       "${dir}/.*")
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# With each generator: a build of the game at `build` writes its page,
# which must be larger than `least` bytes; then after an edit of a TIM,
# `fill` (a command, or empty) takes the room and the build as `runner`
# starts it must fail and leave the page as it was, and nothing beside it;
# `free` (a command, or empty) gives the room back and the next build
# writes the new page.
function(expect_page_kept what src build least runner fill free)
  generators_at_hand(generators)
  foreach(generator IN LISTS generators)
    set(what_here "${what}, ${generator}")
    write_game("${src}")
    file(REMOVE_RECURSE "${build}")
    run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${src}" -B "${build}"
                "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_PAGE=ON)
    build_tree("${build}" status log)
    set(page "${build}/borven_palettes.html")
    if(NOT status EQUAL 0 OR NOT EXISTS "${page}")
      message(SEND_ERROR "${what_here}: status ${status}, or no page\n${log}")
      continue()
    endif()
    file(SIZE "${page}" size)
    if(size LESS_EQUAL least)
      message(SEND_ERROR "${what_here}: the page has ${size} bytes, no more "
                         "than the ${least} that the build may write")
    endif()
    file(SHA256 "${page}" before)
    entries_of("${build}" entries_before)

    write_u16_at("${src}/gfx/tile1.tim" 12 32)
    if(fill)
      execute_process(COMMAND ${fill} OUTPUT_QUIET ERROR_QUIET)
    endif()
    build_tree("${build}" status log ${runner})
    set(after "(none)")
    if(EXISTS "${page}")
      file(SHA256 "${page}" after)
    endif()
    entries_of("${build}" entries_after)
    string(FIND "${log}" "borven_palettes.html" told)
    if(status EQUAL 0 OR told EQUAL -1)
      message(SEND_ERROR "${what_here}: status ${status}, or the page's "
                         "failure untold\n${log}")
    endif()
    if(NOT after STREQUAL before)
      message(SEND_ERROR "${what_here}: the last page was not kept")
    endif()
    if(NOT entries_after STREQUAL entries_before)
      message(SEND_ERROR "${what_here}: the build tree held\n"
                         "${entries_before}\nand holds\n${entries_after}")
    endif()
    file(GLOB_RECURSE temporaries "${build}/.borven-*.tmp")
    if(temporaries)
      message(SEND_ERROR "${what_here}: left ${temporaries}")
    endif()

    if(free)
      execute_process(COMMAND ${free} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    build_tree("${build}" status log)
    file(READ "${page}" html)
    string(FIND "${html}" "<p class=\"caption\">8-bit; CLUT 32,480 256x1;" moved)
    if(NOT status EQUAL 0 OR moved EQUAL -1)
      message(SEND_ERROR "${what_here}, with room again: status ${status}, "
                         "or the page lacks the new CLUT\n${log}")
    endif()
  endforeach()
endfunction()

if(CASE STREQUAL "size")
  file(REMOVE_RECURSE "${WORK}")
  # POSIX counts ulimit -f in 512-byte blocks, bash in 1024: at most
  # 64 KiB, either way.
  expect_page_kept("a file-size limit" "${WORK}/src" "${WORK}/build" 65536
                   "sh;-c;ulimit -f 64 && exec \"$0\" \"$@\"" "" "")
elseif(CASE STREQUAL "disk" AND NOT STAGE STREQUAL "inside")
  file(REMOVE_RECURSE "${WORK}")
  set(disk "${WORK}/disk")
  file(MAKE_DIRECTORY "${disk}")
  # A mount namespace of its own, which ends with the run and takes the
  # tmpfs with it.
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(unshare unshare -m)
  if(NOT uid STREQUAL "0")
    set(unshare unshare -rm)
  endif()
  set(mount_then "mount -t tmpfs -o size=4m tmpfs \"$0\" && exec \"$@\"")
  execute_process(COMMAND ${unshare} sh -c "${mount_then}" "${disk}" true
                  RESULT_VARIABLE status ERROR_VARIABLE why)
  if(NOT status EQUAL 0)
    string(STRIP "${why}" why)
    message("SKIPPED: no tmpfs can be mounted here (${unshare}: ${why})")
    return()
  endif()
  execute_process(
    COMMAND ${unshare} sh -c "${mount_then}" "${disk}" "${CMAKE_COMMAND}"
            -DSTAGE=inside -DCASE=disk "-DWORK=${WORK}" "-DPREFIX=${PREFIX}"
            "-DMAKE_TIM=${MAKE_TIM}" "-DGENERATOR=${GENERATOR}"
            "-DSKIP_NINJA=${SKIP_NINJA}" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the full tmpfs (status ${status})")
  endif()
elseif(CASE STREQUAL "disk")
  # The sources beside the tmpfs, the build on it; the filler takes all the
  # room, then gives back 16 KiB: room for the build's logs, not the page.
  set(fill "${WORK}/disk/fill")
  expect_page_kept("a full disk" "${WORK}/src" "${WORK}/disk/build" 16384 ""
                   "sh;-c;cat /dev/zero > '${fill}'; truncate -s -16K '${fill}'"
                   "rm;${fill}")
else()
  message(FATAL_ERROR "CASE is size or disk, not \"${CASE}\"")
endif()
