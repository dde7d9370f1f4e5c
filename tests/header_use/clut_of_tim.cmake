# Reads a TIM's CLUT from its bytes, apart from the tool, for the tests that
# check what the tool's headers hold.

# Little-endian unsigned number of `size` bytes at `offset` of `hex` (a
# file(READ ... HEX) string), in decimal.
function(borven_le hex offset size out)
  math(EXPR start "${offset} * 2")
  set(digits "")
  foreach(i RANGE 1 ${size})
    math(EXPR at "${start} + (${size} - ${i}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(APPEND digits "${byte}")
  endforeach()
  math(EXPR value "0x${digits}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Sets <prefix>_x, _y, _w, _h, _entries (the 16-bit entries) and _words (two
# entries to a word, the earlier one low, a missing last one 0) from `tim`.
function(borven_clut_of_tim tim prefix)
  file(READ "${tim}" hex HEX)
  borven_le("${hex}" 8 4 block)       # the CLUT block, behind ID and flags
  set(offset 12)
  foreach(field IN ITEMS x y w h)
    borven_le("${hex}" ${offset} 2 value)
    set(${prefix}_${field} ${value} PARENT_SCOPE)
    math(EXPR offset "${offset} + 2")
  endforeach()
  math(EXPR count "(${block} - 12) / 2")
  set(entries "")
  set(words "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    math(EXPR offset "20 + ${i} * 2")
    borven_le("${hex}" ${offset} 2 entry)
    list(APPEND entries ${entry})
    if(i MATCHES "[02468]$")
      set(low ${entry})
    else()
      math(EXPR word "${low} + ${entry} * 65536")
      list(APPEND words ${word})
    endif()
  endforeach()
  if(count MATCHES "[13579]$")
    list(APPEND words ${low})
  endif()
  set(${prefix}_entries "${entries}" PARENT_SCOPE)
  set(${prefix}_words "${words}" PARENT_SCOPE)
endfunction()
