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

# Sets out_var to the source epoch of `source` as string(TIMESTAMP) formats
# it in UTC. That command reads SOURCE_DATE_EPOCH, which is set for it and
# then put back as the builder had it: the environment is not scoped.
function(borven_source_date out_var format source)
  borven_source_epoch(epoch "${source}")
  set(builder_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP date "${format}" UTC)
  if(builder_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${builder_epoch}")
  endif()
  set(${out_var} "${date}" PARENT_SCOPE)
endfunction()
