# BORVEN_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, so the test suite catches out-of-bounds access
# and undefined arithmetic that a plain build lets pass silently.
option(BORVEN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(BORVEN_SANITIZE)
  # The sanitizer runtimes are shared libraries: a static tool cannot link.
  set(BORVEN_STATIC OFF CACHE BOOL "Link borven statically")
  if(BORVEN_STATIC)
    message(FATAL_ERROR "BORVEN_SANITIZE needs -DBORVEN_STATIC=OFF")
  endif()
  # No recovery: the first report ends the process, so no test can pass
  # over one.
  set(borven_sanitizer_flags
    -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${borven_sanitizer_flags})
  add_link_options(${borven_sanitizer_flags})
endif()
