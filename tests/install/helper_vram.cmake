# borven_vram_check in a game's build, with each generator at hand: the set
# holds the TIMs that the target form hands to its TARGETS, whichever
# directory and order the calls and targets come in, and those of TIMS, and
# no other TIM of the build; each finding is in the build log once; the
# check runs again when a TIM moves its CLUT or the set's areas change, and
# not otherwise; STRICT fails the build; BORVEN_VRAM_RESERVE is replaced by
# a call's RESERVE; BORVEN_VRAM_HEIGHT reaches the check and the header
# steps; and the calls it refuses stop the configure step with the reason.
cmake_policy(VERSION 3.25)  # empty fields of a row stay fields
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${WORK}")

generators_at_hand(generators)

# Offsets in a 4-bit TIM of one 16-entry CLUT row (make_tim 4 16 1): the
# CLUT block's x and y, then the pixel block's.
set(clut_x 12)
set(clut_y 14)
set(image_x 56)

# Configures `game`/src in `game`/build with `generator`; sets `status_var`
# and `log_var`.
function(configure_game game generator status_var log_var)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G "${generator}" -S "${game}/src"
            -B "${game}/build" "-DCMAKE_PREFIX_PATH=${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${log_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# The set "level": a.tim and b.tim of gfx/, which the target form hands to
# game, their CLUTs at one place with different entries and their images
# at one place; other.tim, handed to editor alone, overlaps both and is
# never in the set. src/ defines game, tool and editor.
set(game_form "borven_target_clut_headers(game PRIVATE TIMS a.tim b.tim)")
set(editor_form "borven_target_clut_headers(editor PRIVATE TIMS other.tim)")
set(check "borven_vram_check(level TARGETS game)")
set(programs "add_executable(game main.c)\nadd_executable(tool main.c)
add_executable(editor main.c)")
# name | top directory after its project lines | gfx/ | check/, if added
set(rows
    "check_before_every_directory|${check}\nadd_subdirectory(gfx)\nadd_subdirectory(src)|${game_form}\n${editor_form}|"
    "check_in_a_directory_added_last|add_subdirectory(src)\nadd_subdirectory(gfx)\nadd_subdirectory(check)|${game_form}\n${editor_form}|${check}"
    "check_before_the_target_form|add_subdirectory(gfx)\nadd_subdirectory(src)|${check}\n${game_form}\n${editor_form}|"
    "target_defined_after_the_check|add_subdirectory(gfx)\nadd_subdirectory(src)|${game_form}\n${check}\n${editor_form}|"
    "target_of_an_alias|add_subdirectory(src)\nadd_subdirectory(gfx)\nadd_executable(game_alias ALIAS game)|${game_form}\n${editor_form}\nborven_vram_check(level TARGETS game_alias)|"
    "two_targets_share_a_tim|add_subdirectory(gfx)\nadd_subdirectory(src)|${game_form}\nborven_target_clut_headers(tool PRIVATE TIMS a.tim)\n${editor_form}\nborven_vram_check(level TARGETS tool game)|"
    "targets_and_tims_name_one_tim|add_subdirectory(gfx)\nadd_subdirectory(src)|${game_form}\n${editor_form}\nborven_vram_check(level TARGETS game TIMS a.tim ../gfx/b.tim)|"
    "file_form_tims|add_subdirectory(gfx)\nadd_subdirectory(src)|borven_clut_header(TIM a.tim)\nborven_clut_header(TIM b.tim)\n${editor_form}\nborven_vram_check(level TIMS a.tim b.tim)|")

foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}|")
  list(GET row 0 name)
  list(GET row 1 top)
  list(GET row 2 gfx)
  list(GET row 3 check_dir)
  set(game "${WORK}/${name}")
  set(src "${game}/src")
  file(WRITE "${src}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(vram LANGUAGES C)\n"
       "find_package(borven CONFIG REQUIRED)\n${top}\n")
  file(WRITE "${src}/gfx/CMakeLists.txt" "${gfx}\n")
  file(WRITE "${src}/src/CMakeLists.txt" "${programs}\n")
  file(WRITE "${src}/src/main.c" "int main(void) { return 0; }\n")
  if(NOT check_dir STREQUAL "")
    file(WRITE "${src}/check/CMakeLists.txt" "${check_dir}\n")
  endif()
  set(a "${src}/gfx/a.tim")
  set(b "${src}/gfx/b.tim")
  set(clut_finding "warning: CLUT 0,480 16x1 overlaps the CLUT of ")
  set(image_finding "warning: image 320,0 4x16 overlaps the image of ")
  foreach(generator IN LISTS generators)
    set(what "${name}, ${generator}")
    file(REMOVE_RECURSE "${game}/build")
    run_or_fail("${MAKE_TIM}" 4 16 1 "${a}" 61)
    run_or_fail("${MAKE_TIM}" 4 16 1 "${b}" 62)
    run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/gfx/other.tim" 63)
    configure_game("${game}" "${generator}" status log)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${what}: configuring failed\n${log}")
      continue()
    endif()
    build_downstream("${game}" status log)
    # a and b, each once (the TIM named first leads the line), and no
    # other finding: other.tim is not in the set.
    log_lines("${log}" "${clut_finding}" found)
    if(NOT status EQUAL 0 OR NOT found MATCHES "^${src}/gfx/[ab]\\.tim:1:1: ${clut_finding}${src}/gfx/[ab]\\.tim at 0,480 16x1\n$"
       OR found MATCHES "a\\.tim.*a\\.tim|b\\.tim.*b\\.tim")
      message(SEND_ERROR "${what}: status ${status}, not one CLUT finding "
                         "of a.tim and b.tim:\n${log}")
    endif()
    expect_lines("${log}" "${image_finding}" 1 "${what}")
    expect_lines("${log}" "warning:" 2 "${what}")
    expect_lines("${log}" "other.tim:1:1" 0 "${what}")
    expect_lines("${log}" "Checking the VRAM of the set level" 1 "${what}")

    build_downstream("${game}" status log)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${what}, nothing changed: the build failed\n${log}")
    endif()
    expect_lines("${log}" "Checking the VRAM" 0 "${what}, nothing changed")
    expect_lines("${log}" "warning:" 0 "${what}, nothing changed")

    # b's CLUT moves beside a's: the check runs again, and finds the images.
    write_u16_at("${b}" ${clut_x} 16)
    build_downstream("${game}" status log)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${what}, b's CLUT moved: the build failed\n${log}")
    endif()
    expect_lines("${log}" "Checking the VRAM of the set level" 1
                 "${what}, b's CLUT moved")
    expect_lines("${log}" "${clut_finding}" 0 "${what}, b's CLUT moved")
    expect_lines("${log}" "${image_finding}" 1 "${what}, b's CLUT moved")

    # And its image beside a's: nothing is found, and nothing is said.
    write_u16_at("${b}" ${image_x} 324)
    build_downstream("${game}" status log)
    expect_lines("${log}" "Checking the VRAM of the set level" 1
                 "${what}, b's image moved")
    expect_lines("${log}" "borven-vram" 0 "${what}, b's image moved")
    expect_lines("${log}" "warning:" 0 "${what}, b's image moved")
  endforeach()
endforeach()

# The areas: BORVEN_VRAM_RESERVE of the top directory, inherited by gfx/'s
# first set, replaced by its second's RESERVE and emptied by its third's;
# each set its own copy of one TIM, so that a finding names its set. A change
# of the directory's areas runs its set's check again, with the Makefile
# generators too; STRICT fails the build, again on the next build, until the
# TIM is mended. gfx/tall/, with BORVEN_VRAM_HEIGHT 1024, checks and makes
# the header of a TIM whose CLUT lies at y 600; gfx/'s own header of that
# TIM warns that 512 rows have no y 600.
set(game "${WORK}/areas")
set(src "${game}/src")
set(fb1_at_256 "\"0,256,320,240,fb1\"")
set(fb1_at_240 "\"0,240,320,240,fb1\"")
set(gfx "borven_vram_check(inherits TIMS inherits.tim)
borven_vram_check(replaced TIMS replaced.tim RESERVE \"0,0,320,240,fb0\"
                  MAP maps/replaced.svg JSON replaced.json)
borven_vram_check(emptied TIMS emptied.tim RESERVE)
borven_clut_header(TIM tall.tim OUTPUT tall_512.h LABEL tall_512)
add_custom_target(headers_512 ALL)
add_dependencies(headers_512 borven_tall_512)
add_subdirectory(tall)")
set(tall "set(BORVEN_VRAM_HEIGHT 1024)
borven_clut_header(TIM ../tall.tim)
add_custom_target(headers_1024 ALL)
add_dependencies(headers_1024 borven_tall)
borven_vram_check(tall TIMS ../tall.tim RESERVE \"0,600,16,1,font\")")
set(fb1_finding "warning: CLUT 0,480 16x1 overlaps the reserved area fb1 at 0,480 16x1")
set(tall_finding "${src}/gfx/tall.tim:1:1: warning: CLUT 0,600 16x1 overlaps the reserved area font at 0,600 16x1")
set(past_512 "tall.tim:1:1: warning: CLUT y 600 is outside VRAM's height of 512")
foreach(generator IN LISTS generators)
  set(what "areas, ${generator}")
  file(REMOVE_RECURSE "${game}")
  file(WRITE "${src}/gfx/CMakeLists.txt" "${gfx}\n")
  file(WRITE "${src}/gfx/tall/CMakeLists.txt" "${tall}\n")
  set(seed 70)
  foreach(stem IN ITEMS inherits replaced emptied tall)
    math(EXPR seed "${seed} + 1")
    run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/gfx/${stem}.tim" ${seed})
  endforeach()
  write_u16_at("${src}/gfx/tall.tim" ${clut_y} 600)
  foreach(step IN ITEMS at_256 at_240 strict mended strict_again)
    set(top "set(BORVEN_VRAM_RESERVE ${fb1_at_256})")
    if(NOT step STREQUAL "at_256")
      set(top "set(BORVEN_VRAM_RESERVE ${fb1_at_240})")
    endif()
    file(WRITE "${src}/CMakeLists.txt"
         "cmake_minimum_required(VERSION 3.25)\nproject(vram LANGUAGES NONE)\n"
         "find_package(borven CONFIG REQUIRED)\n${top}\nadd_subdirectory(gfx)\n")
    if(step STREQUAL "strict")
      file(APPEND "${src}/gfx/CMakeLists.txt" "borven_vram_check(strict TIMS "
           "strict.tim RESERVE ${fb1_at_256} STRICT)\n")
      run_or_fail("${MAKE_TIM}" 4 16 1 "${src}/gfx/strict.tim" 79)
    elseif(step STREQUAL "mended")
      write_u16_at("${src}/gfx/strict.tim" ${clut_y} 496)
    elseif(step STREQUAL "strict_again")
      file(READ "${game}/build/gfx/strict_vram.svg" mended_map)
      write_u16_at("${src}/gfx/strict.tim" ${clut_y} 480)
    endif()
    if(step STREQUAL "at_256")
      configure_game("${game}" "${generator}" status log)
      if(NOT status EQUAL 0)
        message(SEND_ERROR "${what}: configuring failed\n${log}")
        break()
      endif()
    endif()
    # The build configures again by itself, as after any edit.
    build_downstream("${game}" status log)
    if(step STREQUAL "at_256")
      expect_lines("${log}" "${src}/gfx/inherits.tim:1:1: ${fb1_finding}" 1
                   "${what}")
      expect_lines("${log}" "${tall_finding}" 1 "${what}")
      expect_lines("${log}" "${past_512}" 1 "${what}")
      # inherits.tim, tall.tim and the 512-row header of tall.tim
      expect_lines("${log}" "warning:" 3 "${what}")
      if(NOT status EQUAL 0)
        message(SEND_ERROR "${what}: the build failed\n${log}")
      endif()
      # Each set's map, where MAP puts it or by default beside the call's
      # build files, and the JSON asked for, naming TIMs by the source tree.
      set(built "${game}/build/gfx")
      foreach(map IN ITEMS maps/replaced.svg inherits_vram.svg emptied_vram.svg
                           tall/tall_vram.svg)
        if(NOT EXISTS "${built}/${map}")
          message(SEND_ERROR "${what}: no map ${built}/${map}")
        endif()
      endforeach()
      file(READ "${built}/maps/replaced.svg" map)
      file(READ "${built}/replaced.json" json)
      string(FIND "${map}${json}" "${src}" absolute)
      if(NOT map MATCHES "^<\\?xml" OR NOT json MATCHES "\"name\": \"gfx/replaced.tim\""
         OR NOT absolute EQUAL -1)
        message(SEND_ERROR "${what}: the map and JSON of the set replaced "
                           "do not name gfx/replaced.tim by the source "
                           "tree:\n${json}")
      endif()
    elseif(step STREQUAL "at_240")
      expect_lines("${log}" "Checking the VRAM of the set inherits" 1
                   "${what}, fb1 at y 240")
      expect_lines("${log}" "Checking the VRAM" 1 "${what}, fb1 at y 240")
      expect_lines("${log}" "warning:" 0 "${what}, fb1 at y 240")
    elseif(step STREQUAL "strict")
      set(error "${src}/gfx/strict.tim:1:1: error: CLUT 0,480 16x1 overlaps the reserved area fb1 at 0,480 16x1")
      foreach(again IN ITEMS first again)
        if(status EQUAL 0)
          message(SEND_ERROR "${what}, STRICT (${again}): the build "
                             "succeeded\n${log}")
        endif()
        expect_lines("${log}" "${error}" 1 "${what}, STRICT (${again})")
        build_downstream("${game}" status log)
      endforeach()
    elseif(step STREQUAL "strict_again")
      # Failing, the check leaves the last map as it was, and no generator
      # deletes it for the failed rule.
      file(READ "${game}/build/gfx/strict_vram.svg" kept_map)
      if(status EQUAL 0 OR NOT kept_map STREQUAL mended_map)
        message(SEND_ERROR "${what}, STRICT again: status ${status}, the "
                           "last map not kept\n${log}")
      endif()
    else()
      if(NOT status EQUAL 0)
        message(SEND_ERROR "${what}, STRICT mended: the build failed\n${log}")
      endif()
      if(NOT EXISTS "${game}/build/gfx/strict_vram.svg")
        message(SEND_ERROR "${what}, STRICT mended: no map")
      endif()
      expect_lines("${log}" "Checking the VRAM of the set strict" 1
                   "${what}, STRICT mended")
      expect_lines("${log}" "error:" 0 "${what}, STRICT mended")
    endif()
  endforeach()
endforeach()

# What stops the configure step, with the reason: call | its message, a %
# standing for a semicolon, which would split the row.
set(refusals
    "borven_vram_check(level TIMS a.tim MAP)|borven_vram_check: MAP names no file% give one, such as MAP level_vram.svg"
    "borven_vram_check(level TIMS a.tim JSON)|borven_vram_check: JSON names no file% give one, such as JSON level_vram.json"
    "borven_vram_check(level)|borven_vram_check: TARGETS <target>... or TIMS <file.tim>... is required"
    "borven_vram_check(level TARGETS nowhere)|borven_vram_check: nowhere is not a target (the set level, in @game@/src/CMakeLists.txt)"
    "borven_vram_check(level TIMS a.tim RESERVE 0,0,320)|borven_vram_check: RESERVE holds \"0,0,320\", which is no area"
    "set(BORVEN_VRAM_RESERVE fb0)\nborven_vram_check(level TIMS a.tim)|borven_vram_check: BORVEN_VRAM_RESERVE holds \"fb0\", which is no area"
    "borven_vram_check(\"level 1\" TIMS a.tim)|the set's name \"level 1\" names the target borven_vram_<name> too"
    "borven_vram_check(level TIMS a.tim)\nborven_vram_check(level TIMS a.tim)|check the set level% give each set its own name"
    "borven_vram_check(level TIMS missing.tim)|borven_vram_check: the TIM missing.tim does not exist"
    "set(BORVEN_VRAM_HEIGHT 768)\nborven_vram_check(level TIMS a.tim)|BORVEN_VRAM_HEIGHT is \"768\""
    "set(BORVEN_VRAM_HEIGHT 1024)\nborven_clut_header(TIM a.tim OPTIONS --vram-height=512)|the options for a.tim: --vram-height=512 and BORVEN_VRAM_HEIGHT 1024 are both given% leave one out")
set(i 0)
foreach(row IN LISTS refusals)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 call)
  list(GET row 1 expected)
  string(REPLACE "%" ";" expected "${expected}")
  math(EXPR i "${i} + 1")
  set(game "${WORK}/refused_${i}")
  string(REPLACE "@game@" "${game}" expected "${expected}")
  file(WRITE "${game}/src/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(vram LANGUAGES NONE)\n"
       "find_package(borven CONFIG REQUIRED)\n${call}\n")
  run_or_fail("${MAKE_TIM}" 4 16 1 "${game}/src/a.tim" 80)
  configure_game("${game}" "${GENERATOR}" status log)
  string(REGEX REPLACE "[ \n]+" " " flat "${log}")
  string(FIND "${flat}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "${call}: status ${status}, not refused with "
                       "\"${expected}\":\n${log}")
  endif()
endforeach()

# The example game, through each form: silent with the stacked buffers it
# reserves; with its second buffer at y 256, as its comment says, its CLUT
# at (0, 480) is found under that buffer, once.
foreach(form IN ITEMS target interface header)
  set(game "${WORK}/example_${form}")
  copy_downstream("${game}")
  run_or_fail("${CMAKE_COMMAND}" -E copy "${SOURCE_DIR}/examples/sample4.tim"
              "${game}/src/gfx/pal.tim")
  configure_game("${game}" "${GENERATOR}" status log)
  run_or_fail("${CMAKE_COMMAND}" "-DBORVEN_FORM=${form}" "${game}/build")
  build_downstream("${game}" status log)
  set(what "the example game, ${form} form")
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${what}: the build failed\n${log}")
  endif()
  expect_lines("${log}" "Checking the VRAM of the set game" 1 "${what}")
  expect_lines("${log}" "warning:" 0 "${what}")
  file(READ "${game}/src/gfx/CMakeLists.txt" text)
  string(REPLACE "\"0,240,320,240,fb1\"" "\"0,256,320,240,fb1\"" moved
         "${text}")
  if(moved STREQUAL text)
    message(SEND_ERROR "${what}: gfx/CMakeLists.txt reserves no fb1 at y 240")
  endif()
  file(WRITE "${game}/src/gfx/CMakeLists.txt" "${moved}")
  build_downstream("${game}" status log)
  expect_lines("${log}" "${game}/src/gfx/pal.tim:1:1: warning: CLUT 0,480 16x1 overlaps the reserved area fb1 at 0,480 16x1" 1 "${what}, fb1 at y 256")
  expect_lines("${log}" "warning:" 1 "${what}, fb1 at y 256")
endforeach()
