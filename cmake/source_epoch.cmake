# The time the packages are dated from, in seconds since 1970: the builder's
# SOURCE_DATE_EPOCH when it sets one, else the last commit's time, else (a
# tree without git) the time of the tree's CMakeLists.txt.
function(borven_source_epoch out_var source)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${source}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      file(TIMESTAMP "${source}/CMakeLists.txt" epoch "%s" UTC)
    endif()
  endif()
  set(${out_var} "${epoch}" PARENT_SCOPE)
endfunction()
