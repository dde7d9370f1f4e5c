# The tools that optional groups of tests need, found the same way when the
# build is configured (to say what is missing) and when a test runs (to skip).

# Sets `reason_var` to why the mipsel builds cannot run, or to "" and
# `cross_run` to the emulator.
function(find_cross_tools reason_var)
  find_program(cross_cc mipsel-linux-gnu-gcc)
  find_program(cross_run qemu-mipsel-static)
  set(reason "")
  if(NOT cross_cc)
    set(reason "no mipsel-linux-gnu-gcc (Debian: apt-get install gcc-mipsel-linux-gnu)")
  elseif(NOT EXISTS /usr/mipsel-linux-gnu/lib/libc.a)
    # The game is linked statically, to run under qemu-user on its own.
    set(reason "no static mipsel C library (Debian: apt-get install libc6-dev-mipsel-cross)")
  elseif(NOT cross_run)
    set(reason "no qemu-mipsel-static (Debian: apt-get install qemu-user-static)")
  endif()
  set(${reason_var} "${reason}" PARENT_SCOPE)
  set(cross_run "${cross_run}" PARENT_SCOPE)
endfunction()

# Sets `reason_var` to why the man page cannot be linted, or to "" and
# `groff` and `mandoc` to what was found.
function(find_man_linter reason_var)
  find_program(groff groff)
  find_program(mandoc mandoc)
  set(reason "")
  if(NOT groff AND NOT mandoc)
    set(reason "neither groff nor mandoc (Debian: apt-get install groff-base)")
  endif()
  set(${reason_var} "${reason}" PARENT_SCOPE)
  set(groff "${groff}" PARENT_SCOPE)
  set(mandoc "${mandoc}" PARENT_SCOPE)
endfunction()

# Sets `reason_var` to why `tool` is missing, or to "" and `tool` to where it
# is; `package` installs it on Debian, and it may also go by the other names.
function(find_tool reason_var tool package)
  find_program(${tool} NAMES ${tool} ${ARGN})
  set(reason "")
  if(NOT ${tool})
    set(reason "no ${tool} (Debian: apt-get install ${package})")
  endif()
  set(${reason_var} "${reason}" PARENT_SCOPE)
  set(${tool} "${${tool}}" PARENT_SCOPE)
endfunction()

# The README's Makefile, the Debian package's lint, the Ninja game builds.
macro(find_make reason_var)
  find_tool(${reason_var} make make gmake)
endmacro()
macro(find_lintian reason_var)
  find_tool(${reason_var} lintian lintian)
endmacro()
macro(find_ninja reason_var)
  find_tool(${reason_var} ninja ninja-build)
endmacro()
