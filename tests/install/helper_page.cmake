# borven_palettes, the page of every TIM of a game's build, with each
# generator at hand: BORVEN_PAGE puts it in the default build, which runs its
# step again after a TIM's edit or a change of its options (VRAM's height),
# and not otherwise; each GPU warning and each finding of a checked set is in
# the build's output once; a TIM that cannot be read fails the build and is
# marked on the page, in a build that had a page and in a fresh one; a
# STRICT set whose check fails still gets its page, showing the finding.
# Without BORVEN_PAGE and without previews the target still writes the page,
# on request. No path of this machine's trees is in the page or the
# previews, the build tree beside the sources or inside them.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

generators_at_hand(generators)

set(src "${WORK}/src")
file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(pagegame LANGUAGES C)
find_package(borven CONFIG REQUIRED)
option(LEVEL_STRICT \"The set level's findings fail the build\" OFF)
add_executable(game main.c)
add_subdirectory(gfx)
set(strict \"\")
if(LEVEL_STRICT)
  set(strict STRICT)
endif()
borven_vram_check(level TARGETS game TIMS gfx/menu.tim
                  RESERVE \"0,0,320,240,fb0\" \${strict})
")
file(WRITE "${src}/main.c" "#include \"font.h\"
int main(void) { return (int)(sizeof font / sizeof font[0]) == 0; }
")
file(WRITE "${src}/gfx/CMakeLists.txt"
     "borven_target_clut_headers(game PRIVATE TIMS font.tim)
borven_clut_header(TIM menu.tim)
add_custom_command(OUTPUT made.tim COMMAND \"${MAKE_TIM}\" 4 16 1 made.tim 83)
borven_clut_header(TIM \${CMAKE_CURRENT_BINARY_DIR}/made.tim)
")
# Offsets in a 4-bit TIM of one 16-entry CLUT row (make_tim 4 16 1): the
# CLUT block's x and y, then the pixel block's x.
set(clut_x 12)
set(clut_y 14)
set(image_x 56)
set(font "${src}/gfx/font.tim")
set(menu "${src}/gfx/menu.tim")
# font.tim's CLUT at x 8, which the GPU reads from x 0; menu.tim's CLUT in
# the frame buffer fb0, its image beside font.tim's.
function(make_tims)
  run_or_fail("${MAKE_TIM}" 4 16 1 "${font}" 81)
  write_u16_at("${font}" ${clut_x} 8)
  run_or_fail("${MAKE_TIM}" 4 16 1 "${menu}" 82)
  write_u16_at("${menu}" ${clut_y} 0)
  write_u16_at("${menu}" ${image_x} 400)
endfunction()
# name on the page, as the page spells it | caption, from the fields above
# and make_tim's: CLUT 16x1 at 0,480 and a 16x16 image at 320,0
set(made_name "&lt;build&gt;/gfx/made.tim")
set(made_caption "4-bit; CLUT 0,480 16x1; image 320,0 4x16")
set(menu_caption "4-bit; CLUT 0,0 16x1; image 400,0 4x16")
set(gpu_warning "CLUT x 8 is not a multiple of 16: the GPU will read it from x 0")
set(finding "CLUT 0,0 16x1 overlaps the reserved area fb0 at 0,0 16x1")

# Sets `out_var` to the page's article of the TIM `name`, from its opening
# tag to its end, or to "" when the page has none.
function(page_article html name out_var)
  string(REPLACE "." "\\." pattern "${name}")
  string(REGEX MATCH "<article class=\"tim( broken)?\" id=\"tim-[0-9]+\" data-name=\"${pattern}\">"
         head "${html}")
  set(article "")
  if(NOT head STREQUAL "")
    string(FIND "${html}" "${head}" at)
    string(SUBSTRING "${html}" ${at} -1 rest)
    string(FIND "${rest}" "</article>" end)
    string(SUBSTRING "${rest}" 0 ${end} article)
  endif()
  set(${out_var} "${article}" PARENT_SCOPE)
endfunction()

# Sends an error unless the page of `build` exists and the article of
# `name` holds each of the further arguments.
function(expect_on_page build what name)
  set(page "${build}/borven_palettes.html")
  if(NOT EXISTS "${page}")
    message(SEND_ERROR "${what}: no borven_palettes.html")
    return()
  endif()
  file(READ "${page}" html)
  page_article("${html}" "${name}" article)
  foreach(text IN LISTS ARGN)
    string(FIND "${article}" "${text}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${what}: the page's article of ${name} lacks "
                         "\"${text}\":\n${article}")
    endif()
  endforeach()
endfunction()

# Sends an error unless the page of `build` holds `text`.
function(expect_on_page_top build what text)
  file(READ "${build}/borven_palettes.html" html)
  string(FIND "${html}" "${text}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${what}: the page lacks ${text}")
  endif()
endfunction()

# Sends an error unless the page of `build` shows the three TIMs, each once,
# with the captions and warnings of the first build (font.tim's CLUT at
# `font_x`), the set's map and the facts of the top.
function(expect_whole_page build what font_x build_shown)
  file(READ "${build}/borven_palettes.html" html)
  string(REGEX MATCHALL "<article class=\"tim" articles "${html}")
  list(LENGTH articles count)
  if(NOT count EQUAL 3)
    message(SEND_ERROR "${what}: ${count} TIMs on the page, not 3")
  endif()
  set(font_caption "4-bit; CLUT ${font_x},480 16x1; image 320,0 4x16")
  expect_on_page("${build}" "${what}" gfx/font.tim
                 "<p class=\"caption\">${font_caption}</p>")
  expect_on_page("${build}" "${what}" gfx/menu.tim
                 "<p class=\"caption\">${menu_caption}</p>" "${finding}")
  expect_on_page("${build}" "${what}" "${made_name}"
                 "<p class=\"caption\">${made_caption}</p>")
  foreach(text IN ITEMS "<h1>Palettes and VRAM of pagegame</h1>"
                        "<p class=\"facts\">Build directory ${build_shown}; BORVEN ${SHORT_VERSION}; 3 TIMs,"
                        "<figure id=\"set-1\">" "<h3>Set level</h3>")
    string(FIND "${html}" "${text}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${what}: the page lacks ${text}")
    endif()
  endforeach()
endfunction()

# Sends an error if the page or a preview of `build` holds the path of the
# work directory, which holds both trees, as given or resolved: the bytes
# are searched, whatever their encoding.
function(expect_no_machine_path build what)
  file(GLOB_RECURSE files "${build}/borven_palettes.html" "${build}/*.svg")
  get_filename_component(real "${WORK}" REALPATH)
  list(LENGTH files count)
  if(count LESS 2)
    message(SEND_ERROR "${what}: the page and the previews are missing: "
                       "${files}")
  endif()
  foreach(file IN LISTS files)
    file(READ "${file}" bytes HEX)
    foreach(path IN ITEMS "${WORK}" "${real}")
      string(HEX "${path}" path_hex)
      string(FIND "${bytes}" "${path_hex}" at)
      if(NOT at EQUAL -1)
        message(SEND_ERROR "${what}: ${file} holds ${path}")
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(generator IN LISTS generators)
  set(build "${WORK}/build")
  set(what "${generator}, BORVEN_PAGE=ON")
  file(REMOVE_RECURSE "${build}")
  make_tims()
  run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${src}" -B "${build}"
              "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_PAGE=ON
              -DBORVEN_PREVIEW=ON)
  build_tree("${build}" status log)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${what}: the build failed\n${log}")
  endif()
  expect_lines("${log}" "font.tim:1:1: warning: ${gpu_warning}" 1 "${what}")
  expect_lines("${log}" "menu.tim:1:1: warning: ${finding}" 1 "${what}")
  expect_lines("${log}" "warning:" 2 "${what}")
  expect_lines("${log}" "Writing borven_palettes.html" 1 "${what}")
  if(NOT EXISTS "${build}/borven_palettes.html")
    message(SEND_ERROR "${what}: the default build wrote no page\n${log}")
    continue()
  endif()
  expect_whole_page("${build}" "${what}" 8 "outside the source tree")
  expect_on_page("${build}" "${what}" gfx/font.tim "${gpu_warning}")
  expect_no_machine_path("${build}" "${what}")

  build_tree("${build}" status log)
  expect_lines("${log}" "Writing borven_palettes.html" 0
               "${what}, nothing changed")
  expect_lines("${log}" "warning:" 0 "${what}, nothing changed")

  # The page's options change, VRAM's height then back: the step runs
  # again each time, and the map follows.
  foreach(height IN ITEMS 1024 "")
    run_or_fail("${CMAKE_COMMAND}" "-DBORVEN_VRAM_HEIGHT=${height}" "${build}")
    build_tree("${build}" status log)
    expect_lines("${log}" "Writing borven_palettes.html" 1
                 "${what}, BORVEN_VRAM_HEIGHT=${height}")
    set(rows 512)
    if(height)
      set(rows ${height})
    endif()
    expect_on_page_top("${build}" "${what}, BORVEN_VRAM_HEIGHT=${height}"
                       "VRAM 1024x${rows}")
  endforeach()

  # font.tim's CLUT moves to x 32: the page follows, and the warning goes.
  write_u16_at("${font}" ${clut_x} 32)
  build_tree("${build}" status log)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${what}, CLUT moved: the build failed\n${log}")
  endif()
  expect_lines("${log}" "Writing borven_palettes.html" 1 "${what}, CLUT moved")
  # The check runs again too, for a TIM of its set, and tells its finding.
  expect_lines("${log}" "menu.tim:1:1: warning: ${finding}" 1
               "${what}, CLUT moved")
  expect_lines("${log}" "warning:" 1 "${what}, CLUT moved")
  expect_whole_page("${build}" "${what}, CLUT moved" 32
                    "outside the source tree")
  file(READ "${build}/borven_palettes.html" html)
  string(FIND "${html}" "not a multiple of 16" stale)
  if(NOT stale EQUAL -1)
    message(SEND_ERROR "${what}, CLUT moved: the page keeps the old warning")
  endif()

  # menu.tim broken: the build fails, twice, and the page marks it with the
  # cause, its first word as the tool prints it; then the same in a fresh
  # build, which has no page to keep.
  file(WRITE "${menu}" "not a TIM")
  file(READ "${menu}" first LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" word "${first}")
  set(cause "the first word is 0x${word}, where a TIM has 0x00000010")
  foreach(round IN ITEMS "broken TIM" "broken TIM again" "broken TIM, fresh")
    if(round STREQUAL "broken TIM, fresh")
      file(REMOVE_RECURSE "${build}")
      run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${src}"
                  -B "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                  -DBORVEN_PAGE=ON)
    endif()
    build_tree("${build}" status log)
    if(status EQUAL 0)
      message(SEND_ERROR "${what}, ${round}: the build succeeded\n${log}")
    endif()
    expect_lines("${log}" "menu.tim:1:1: error: ${cause}" 1 "${what}, ${round}")
    expect_on_page("${build}" "${what}, ${round}" gfx/menu.tim
                   "<article class=\"tim broken\""
                   "cannot be read: ${cause}")
  endforeach()
  make_tims()

  # A STRICT set's check fails the build; the page is written first.
  file(REMOVE_RECURSE "${build}")
  run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${src}" -B "${build}"
              "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_PAGE=ON
              -DLEVEL_STRICT=ON)
  build_tree("${build}" status log)
  if(status EQUAL 0)
    message(SEND_ERROR "${what}, STRICT: the build succeeded\n${log}")
  endif()
  expect_lines("${log}" "menu.tim:1:1: error: ${finding}" 1 "${what}, STRICT")
  expect_on_page("${build}" "${what}, STRICT" gfx/menu.tim
                 "<p class=\"caption\">${menu_caption}</p>" "${finding}")
endforeach()

# Without BORVEN_PAGE and without a preview: the default build writes no
# page, the target writes it on request.
set(build "${WORK}/build")
set(what "BORVEN_PAGE off, no preview")
file(REMOVE_RECURSE "${build}")
run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${src}" -B "${build}"
            "-DCMAKE_PREFIX_PATH=${PREFIX}")
build_tree("${build}" status log)
file(GLOB_RECURSE svgs "${build}/*.svg")
list(FILTER svgs EXCLUDE REGEX "_vram\\.svg$")
if(NOT status EQUAL 0 OR EXISTS "${build}/borven_palettes.html" OR svgs)
  message(SEND_ERROR "${what}: status ${status}, the default build wrote the "
                     "page or a preview (${svgs})\n${log}")
endif()
run_or_fail("${CMAKE_COMMAND}" --build "${build}" --target borven_palettes)
expect_whole_page("${build}" "${what}" 8 "outside the source tree")

# BORVEN_PAGE alone puts the page in the default build of a game whose one
# call's target is outside it.
set(lone "${WORK}/lone")
file(WRITE "${lone}/src/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(lone LANGUAGES NONE)
find_package(borven CONFIG REQUIRED)
borven_clut_header(TIM font.tim)
")
file(COPY "${font}" DESTINATION "${lone}/src")
run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${lone}/src"
            -B "${lone}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_PAGE=ON)
build_tree("${lone}/build" status log)
if(NOT status EQUAL 0 OR NOT EXISTS "${lone}/build/borven_palettes.html")
  message(SEND_ERROR "BORVEN_PAGE, a call outside the default build: status "
                     "${status}, or no page\n${log}")
endif()

# The build tree inside the sources: the page names it from there, and the
# made TIM below <build>.
set(build "${src}/out")
set(what "a build tree inside the sources")
run_or_fail("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${src}" -B "${build}"
            "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBORVEN_PAGE=ON
            -DBORVEN_PREVIEW=ON)
build_tree("${build}" status log)
if(NOT status EQUAL 0 OR NOT EXISTS "${build}/borven_palettes.html")
  message(SEND_ERROR "${what}: status ${status}, or no page\n${log}")
else()
  expect_whole_page("${build}" "${what}" 8 "<code>out</code>")
  expect_no_machine_path("${build}" "${what}")
endif()
