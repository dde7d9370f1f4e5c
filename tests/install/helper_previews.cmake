# Previews: PREVIEW on a call of either helper, BORVEN_PREVIEW in a directory
# or the cache. With each generator at hand, each SVG is made beside its
# header and holds what borven --format=svg writes; borven_headers makes no
# SVG; a consumer's build makes its previews; borven_palettes' page shows
# every TIM of the helpers, previewed or not, once, with escaped names, its
# directory and the warnings, and refers to nothing outside itself.
# Under Ninja an unchanged picture is left untouched after a pixel-only
# edit, and --strict, alone of the call's options, reaches the preview run.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

generators_at_hand(generators)

set(src "${WORK}/src")
file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(previews LANGUAGES C)
find_package(borven CONFIG REQUIRED)
add_executable(game main.c)
add_subdirectory(gfx)
add_subdirectory(a&b)
")
file(WRITE "${src}/main.c" "#include \"x&y.h\"
int main(void) { return (int)(sizeof x_y / sizeof x_y[0]) == 0; }
")
file(WRITE "${src}/gfx/CMakeLists.txt" "borven_clut_header(TIM font.tim PREVIEW
                   OPTIONS --strict --lf --type=uint16 --const)
borven_clut_header(TIM \"odd<name>.tim\" OUTPUT odd.h LABEL odd PREVIEW)
borven_target_clut_headers(game PRIVATE TIMS menu.tim)
")
file(WRITE "${src}/a&b/CMakeLists.txt" "set(BORVEN_PREVIEW ON)
borven_target_clut_headers(game PRIVATE LABELS x&y.tim x_y
                           OPTIONS --const --static --lf)
")
# path | make_tim arguments, by commas | header (also the SVG's stem) in the build tree |
# the call's options as the page's check runs them | previewed without the
# cache variable
set(tims
    "gfx/font.tim|4,16,1|gfx/font|--strict|ON"
    "gfx/odd<name>.tim|4,16,2|gfx/odd||ON"
    "gfx/menu.tim|4,16,1|gfx/menu||OFF"
    "a&b/x&y.tim|8,256,1|a&b/x&y||ON")
# Makes the TIMs of `tims`, each with a seed of its own, the same each time.
function(make_tims)
  set(seed 60)
  foreach(row IN LISTS tims)
    string(REPLACE "|" ";" row "${row}")
    string(REPLACE "," ";" row "${row}")
    list(GET row 0 path)
    list(SUBLIST row 1 3 shape)
    math(EXPR seed "${seed} + 1")
    run_or_fail("${MAKE_TIM}" ${shape} "${src}/${path}" ${seed})
  endforeach()
endfunction()
make_tims()

# Sends an error unless the page of `build` shows each TIM of `tims` once,
# its name escaped, under its directory, and refers to nothing outside
# itself: its script and pictures are inline.
function(check_page build what)
  set(page "${build}/borven_palettes.html")
  if(NOT EXISTS "${page}")
    message(SEND_ERROR "${what}: no borven_palettes.html")
    return()
  endif()
  file(READ "${page}" html)
  string(REGEX MATCHALL "<article class=\"tim" articles "${html}")
  list(LENGTH articles count)
  list(LENGTH tims wanted)
  if(NOT count EQUAL wanted)
    message(SEND_ERROR "${what}: ${count} TIMs on the page, not "
                       "${wanted}:\n${html}")
  endif()
  foreach(row IN LISTS tims)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 path)
    set(escaped "${path}")
    string(REPLACE "&" "&amp;" escaped "${escaped}")
    string(REPLACE "<" "&lt;" escaped "${escaped}")
    string(REPLACE ">" "&gt;" escaped "${escaped}")
    string(FIND "${html}" "data-name=\"${escaped}\">" at)
    string(FIND "${html}" "${path}" raw)
    if(at EQUAL -1 OR (NOT raw EQUAL -1 AND NOT path STREQUAL escaped))
      message(SEND_ERROR "${what}: the page lacks ${escaped}, or shows "
                         "${path} unescaped")
    endif()
  endforeach()
  foreach(heading IN ITEMS "<h3>a&amp;b</h3>" "<h3>gfx</h3>"
                           "<p class=\"caption\">4-bit; CLUT 0,480 16x2; image 320,0 4x16</p>")
    string(FIND "${html}" "${heading}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${what}: the page lacks ${heading}")
    endif()
  endforeach()
  if(html MATCHES "<script[^>]*src|<link|<iframe|<img|https?:|file:|src=")
    message(SEND_ERROR "${what}: the page refers outside itself: "
                       "${CMAKE_MATCH_0}")
  endif()
endfunction()

# The name each picture shows: from the top source directory, below <build>
# for a TIM the build tree holds, and as given for one outside both trees.
set(named_src "${WORK}/named/src")
set(named_build "${WORK}/named/build")
set(outside "${WORK}/named/outside/far.tim")
file(MAKE_DIRECTORY "${named_src}/gfx" "${WORK}/named/outside")
run_or_fail("${MAKE_TIM}" 4 16 1 "${named_src}/gfx/near.tim" 70)
run_or_fail("${MAKE_TIM}" 4 16 1 "${outside}" 71)
file(WRITE "${named_src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(named LANGUAGES NONE)
find_package(borven CONFIG REQUIRED)
set(BORVEN_PREVIEW ON)
add_subdirectory(gfx)
")
file(WRITE "${named_src}/gfx/CMakeLists.txt"
     "file(COPY near.tim DESTINATION \${CMAKE_CURRENT_BINARY_DIR}/made)
file(RENAME \${CMAKE_CURRENT_BINARY_DIR}/made/near.tim
     \${CMAKE_CURRENT_BINARY_DIR}/made/built.tim)
borven_clut_header(TIM near.tim)
borven_clut_header(TIM \${CMAKE_CURRENT_BINARY_DIR}/made/built.tim)
borven_clut_header(TIM [[${outside}]])
")
run_or_fail("${CMAKE_COMMAND}" -S "${named_src}" -B "${named_build}"
            "-DCMAKE_PREFIX_PATH=${PREFIX}")
run_or_fail("${CMAKE_COMMAND}" --build "${named_build}" --target borven_near
            borven_built borven_far borven_palettes)
file(READ "${named_build}/borven_palettes.html" named_page)
foreach(row IN ITEMS "near|gfx/near.tim" "built|<build>/gfx/made/built.tim"
                     "far|${outside}")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 stem)
  list(GET row 1 shown)
  string(REPLACE "<" "&lt;" shown "${shown}")
  string(REPLACE ">" "&gt;" shown "${shown}")
  set(text "(none)")
  if(EXISTS "${named_build}/gfx/${stem}.svg")
    file(READ "${named_build}/gfx/${stem}.svg" text)
  endif()
  string(FIND "${text}" ">${shown}</text>" at)
  string(FIND "${named_page}" "data-name=\"${shown}\">" on_page)
  if(at EQUAL -1 OR on_page EQUAL -1)
    message(SEND_ERROR "gfx/${stem}.svg or the page does not show "
                       "${shown}:\n${text}")
  endif()
endforeach()

foreach(generator IN LISTS generators)
  foreach(cache IN ITEMS OFF ON)
    set(build "${WORK}/build")
    set(what "${generator}, BORVEN_PREVIEW=${cache} in the cache")
    file(REMOVE_RECURSE "${build}")
    set(cache_args "")
    if(cache)
      set(cache_args -DBORVEN_PREVIEW=ON)
    endif()
    run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${src}" -B "${build}"
                "-DCMAKE_PREFIX_PATH=${PREFIX}" ${cache_args})
    run_or_fail("${CMAKE_COMMAND}" --build "${build}" --target borven_headers)
    file(GLOB_RECURSE svgs "${build}/*.svg")
    if(svgs)
      message(SEND_ERROR "${what}: borven_headers made ${svgs}")
    endif()
    # The game waits for a&b's call, whose target holds its preview.
    run_or_fail("${CMAKE_COMMAND}" --build "${build}" --parallel 4)
    if(NOT EXISTS "${build}/a&b/x&y.svg" OR EXISTS "${build}/gfx/font.svg")
      message(SEND_ERROR "${what}: the game's build did not make a&b/x&y.svg, "
                         "or made gfx/font.svg, which it does not wait for")
    endif()
    # The file form's previews, outside the default build, and the page.
    run_or_fail("${CMAKE_COMMAND}" --build "${build}" --target borven_font
                borven_odd borven_palettes)
    foreach(row IN LISTS tims)
      string(REPLACE "|" ";" row "${row}")
      list(GET row 0 path)
      list(GET row 2 header)
      list(GET row 3 options)
      list(GET row 4 by_call)
      set(svg "${build}/${header}.svg")
      if(NOT by_call AND NOT cache)
        if(EXISTS "${svg}")
          message(SEND_ERROR "${what}: ${header}.svg made without PREVIEW")
        endif()
        continue()
      endif()
      cmake_path(GET header STEM label)
      if(label STREQUAL "x&y")
        set(label x_y)
      endif()
      set(expected "${WORK}/expected.svg")
      # Named as from the top source directory, so no path of this machine.
      run_or_fail("${PREFIX}/bin/borven" --format=svg ${options}
                  "--name=${path}" "${src}/${path}" "${expected}" "${label}")
      file(READ "${expected}" want HEX)
      set(got "(none)")
      if(EXISTS "${svg}")
        file(READ "${svg}" got HEX)
      endif()
      if(NOT got STREQUAL want OR NOT EXISTS "${build}/${header}.h")
        message(SEND_ERROR "${what}: ${header}.svg is not what borven "
                           "--format=svg writes, or ${header}.h is missing")
      endif()
    endforeach()
    check_page("${build}" "${what}")
    if(cache)
      # The same sources checked out at another path, built elsewhere: the
      # pictures' bytes are the same, and none holds either tree's path.
      set(other_src "${WORK}/another/checkout/src")
      set(other_build "${WORK}/another/build-elsewhere")
      file(REMOVE_RECURSE "${WORK}/another")
      file(COPY "${src}/" DESTINATION "${other_src}")
      run_or_fail("${CMAKE_COMMAND}" -G "${generator}" -S "${other_src}"
                  -B "${other_build}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                  -DBORVEN_PREVIEW=ON)
      run_or_fail("${CMAKE_COMMAND}" --build "${other_build}" --parallel 2
                  --target all borven_font borven_odd borven_palettes)
      # The page too: it names the build tree from the sources, here
      # outside them in both.
      file(READ "${build}/borven_palettes.html" here)
      file(READ "${other_build}/borven_palettes.html" there)
      if(NOT here STREQUAL there)
        message(SEND_ERROR "${what}: the page differs between checkouts")
      endif()
      foreach(row IN LISTS tims)
        string(REPLACE "|" ";" row "${row}")
        list(GET row 2 header)
        file(READ "${build}/${header}.svg" here)
        set(there "(none)")
        if(EXISTS "${other_build}/${header}.svg")
          file(READ "${other_build}/${header}.svg" there)
        endif()
        if(NOT here STREQUAL there)
          message(SEND_ERROR "${what}: ${header}.svg differs between "
                             "checkouts:\n${here}\n${there}")
        endif()
        foreach(tree IN ITEMS "${WORK}" "${src}" "${build}" "${other_src}"
                              "${other_build}")
          string(FIND "${here}" "${tree}" at)
          if(NOT at EQUAL -1)
            message(SEND_ERROR "${what}: ${header}.svg shows ${tree}")
          endif()
        endforeach()
      endforeach()
      file(REMOVE_RECURSE "${WORK}/another")
    endif()
  endforeach()

  if(generator STREQUAL "Ninja")
    # A pixel-only edit: the preview's rule runs, and leaves the picture as
    # it was, time stamp included. The 4-bit TIM's pixels start at byte 64.
    modified_time("${build}/gfx/font.svg" svg_before)
    edit_pixels("${src}/gfx/font.tim" 66)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                            --target borven_font
                    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
    modified_time("${build}/gfx/font.svg" svg_after)
    string(FIND "${log}" "Generating font.svg from font.tim" ran)
    if(NOT status EQUAL 0 OR ran EQUAL -1 OR NOT svg_before STREQUAL svg_after)
      message(SEND_ERROR "Ninja, pixel edit: status ${status}, font.svg "
                         "${svg_before} then ${svg_after}\n${log}")
    endif()
  endif()

  # --strict, --format=svg and the shown name on the preview's command, none
  # of the rest.
  if(generator STREQUAL "Ninja")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E chdir "${build}"
                            ninja -t commands gfx/font.svg
                    OUTPUT_VARIABLE commands COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(READ "${build}/gfx/CMakeFiles/borven_font.dir/build.make" commands)
  endif()
  string(REGEX MATCH "[^\n]*borven-quiet[^\n]*font\\.svg[^\n]*" command
         "${commands}")
  if(NOT command MATCHES " --format=svg --strict --name=gfx/font\\.tim "
     OR command MATCHES "--lf|--type|--const|--static|--extern")
    message(SEND_ERROR "${generator}: the preview runs as\n${command}")
  endif()

  # A CLUT at x 8: the preview's own command, run as the build has it,
  # refuses it with --strict (the build would not start it, the header's
  # run having failed first) and writes the picture without; the page then
  # shows the warning of a TIM without --strict.
  foreach(tim IN ITEMS gfx/font.tim a&b/x&y.tim)
    write_bytes_at("${src}/${tim}" 12 "\\010")
  endforeach()
  file(REMOVE "${build}/gfx/font.svg")
  string(STRIP "${command}" command)
  execute_process(COMMAND sh -c "${command}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE log ERROR_VARIABLE log)
  string(FIND "${log}" "*** ERROR: CLUT OUTSIDE WHAT THE GPU CAN USE!!!" refused)
  if(status EQUAL 0 OR refused EQUAL -1 OR EXISTS "${build}/gfx/font.svg")
    message(SEND_ERROR "${generator}, --strict: status ${status}, no refusal "
                       "or a picture made:\n${log}")
  endif()
  string(REPLACE " --strict " " " lenient "${command}")
  execute_process(COMMAND sh -c "${lenient}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0 OR NOT EXISTS "${build}/gfx/font.svg")
    message(SEND_ERROR "${generator}, without --strict: status ${status}, "
                       "no picture:\n${log}")
  endif()
  # The page follows a TIM's new geometry and warning.
  run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/gfx/font.tim" 61)
  run_or_fail("${CMAKE_COMMAND}" --build "${build}" --target borven_palettes)
  file(READ "${build}/borven_palettes.html" page)
  string(FIND "${page}" "data-name=\"a&amp;b/x&amp;y.tim\">" at)
  string(SUBSTRING "${page}" ${at} -1 article)
  string(FIND "${article}" "</article>" end)
  string(SUBSTRING "${article}" 0 ${end} article)
  string(FIND "${article}" "<p class=\"caption\">8-bit; CLUT 8,480 256x1; image 320,0 8x16</p>" moved)
  string(FIND "${article}" "<li class=\"warn\">CLUT x 8 is not a multiple of 16: the GPU will read it from x 0</li>" warned)
  if(at EQUAL -1 OR moved EQUAL -1 OR warned EQUAL -1)
    message(SEND_ERROR "${generator}: the page lacks x&y's new x or its "
                       "warning:\n${page}")
  endif()
  # The TIMs as they were made, for the next generator.
  make_tims()
endforeach()
