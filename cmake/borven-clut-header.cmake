# The build rules that turn TIMs into CLUT headers with borven's quiet build
# step, borven::quiet, which holds the tool and shows its text only for a run
# that fails (its warnings always).
#
# borven_clut_header(TIM <file.tim> [OUTPUT <header>] [LABEL <name>]
#                    [OUTPUT_VARIABLE <var>] [TARGET <name>]
#                    [OPTIONS <borven option>...] [SPLIT [CXX]] [PREVIEW])
#   One header, and a custom target (borven_<label> unless TARGET is given)
#   that targets of any directory can depend on. LABEL defaults to the TIM's
#   stem with - and . made _, OUTPUT to <stem>.h in the current binary
#   directory; OUTPUT_VARIABLE gets the header's full path. SPLIT makes the
#   header with --extern and its definition, <stem>.c beside it, which the
#   OBJECT library <target>_definition compiles for the targets that link it;
#   SPLIT CXX compiles it as C++, for a project without C.
# borven_target_clut_headers(<target> <PRIVATE|PUBLIC|INTERFACE>
#                            [TIMS <file.tim>...]
#                            [LABELS <file.tim> <label>...]
#                            [HEADERS <file.tim> <header>...]
#                            [OPTIONS <borven option>...] [SPLIT [CXX]]
#                            [PREVIEW])
#   A header for each TIM, with the defaults above or the label that LABELS
#   and the header (relative to the current binary directory) that HEADERS
#   pair with it, made before <target> is compiled; the current binary
#   directory alone goes on <target>'s include path with that scope, so
#   HEADERS l1/tiles.tim l1/tiles.h is included as "l1/tiles.h"; with SPLIT
#   <target> compiles the definitions itself, with its own flags (for an
#   INTERFACE target, the OBJECT library borven_<target>_definitions does,
#   in the top directory, for the targets that link it). <target> may live
#   in another directory and be defined later; the rules stay in this one,
#   held by one custom target per call, borven_<target>_headers.
#
# OPTIONS are passed to borven; BORVEN_OPTIONS gives them to the calls that
# give none (OPTIONS replace it, an empty OPTIONS too). The custom target
# borven_headers, outside ALL, makes every header of the build.
# BORVEN_VERBOSE set to ON shows the tool's text for every run.
#
# PREVIEW, or BORVEN_PREVIEW set to ON for the calls that read it, also
# makes each TIM's picture, <stem>.svg beside its header, held by the call's
# custom target (its headers then by <that target>_headers_only, the one
# borven_headers waits for).
#
# The custom target borven_palettes, defined once any helper is called,
# writes borven_palettes.html at the top of the build tree with borven-vram:
# every TIM that a helper handles (either form, a preview, a
# borven_vram_check), its palette, geometry and warnings, and each checked
# set's VRAM map with its findings, names relative to the source tree. Its
# step runs again whenever a TIM or the page's options change. A TIM that
# cannot be read is marked on the page with its cause, and the step fails
# the build. Outside ALL unless the cache option BORVEN_PAGE is ON; then the
# helpers' steps wait for it, so that it is written before one of them can
# stop the build.
include_guard(GLOBAL)
# The names a label is checked against, one list per source, set in the
# caller's scope, and `label_name_lists` naming those lists. A label among
# the keywords cannot name the array in C or in C++; one the libraries
# declare clashes with that declaration wherever both are seen. Names with a
# leading _ are left out: every one is refused.
macro(_borven_label_names)
  set(label_name_lists
      c23_keywords cxx23_keywords cxx_alternative_tokens
      iso_c17_library_names posix_2017_names glibc_default_names)
  # C23, 6.4.1.
  set(c23_keywords
      alignas alignof auto bool break case char const constexpr continue
      default do double else enum extern false float for goto if inline int
      long nullptr register restrict return short signed sizeof static
      static_assert struct switch thread_local true typedef typeof
      typeof_unqual union unsigned void volatile while)
  # C++23, [lex.key].
  set(cxx23_keywords
      alignas alignof asm auto bool break case catch char char8_t char16_t
      char32_t class concept const consteval constexpr constinit const_cast
      continue co_await co_return co_yield decltype default delete do double
      dynamic_cast else enum explicit export extern false float for friend
      goto if inline int long mutable namespace new noexcept nullptr operator
      private protected public register reinterpret_cast requires return
      short signed sizeof static static_assert static_cast struct switch
      template this thread_local throw true try typedef typeid typename union
      unsigned using virtual void volatile wchar_t while)
  # C++23, [lex.digraph]: the operators' other spellings.
  set(cxx_alternative_tokens
      and and_eq bitand bitor compl not not_eq or or_eq xor xor_eq)
  # ISO C17, Annex B: every function, type, object and macro the library
  # declares, Annex K's bounds-checked interfaces aside.
  set(iso_c17_library_names
      assert
      complex imaginary I CMPLX CMPLXF CMPLXL
      isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct
      isspace isupper isxdigit tolower toupper
      errno EDOM EILSEQ ERANGE
      fenv_t fexcept_t FE_DIVBYZERO FE_INEXACT FE_INVALID FE_OVERFLOW
      FE_UNDERFLOW FE_ALL_EXCEPT FE_DOWNWARD FE_TONEAREST FE_TOWARDZERO
      FE_UPWARD FE_DFL_ENV feclearexcept fegetexceptflag feraiseexcept
      fesetexceptflag fetestexcept fegetround fesetround fegetenv feholdexcept
      fesetenv feupdateenv
      FLT_ROUNDS FLT_EVAL_METHOD FLT_RADIX DECIMAL_DIG
      imaxdiv_t imaxabs imaxdiv strtoimax strtoumax wcstoimax wcstoumax
      CHAR_BIT SCHAR_MIN SCHAR_MAX UCHAR_MAX CHAR_MIN CHAR_MAX MB_LEN_MAX
      SHRT_MIN SHRT_MAX USHRT_MAX INT_MIN INT_MAX UINT_MAX LONG_MIN LONG_MAX
      ULONG_MAX LLONG_MIN LLONG_MAX ULLONG_MAX
      lconv setlocale localeconv LC_ALL LC_COLLATE LC_CTYPE LC_MONETARY
      LC_NUMERIC LC_TIME
      float_t double_t HUGE_VAL HUGE_VALF HUGE_VALL INFINITY NAN FP_INFINITE
      FP_NAN FP_NORMAL FP_SUBNORMAL FP_ZERO FP_FAST_FMA FP_FAST_FMAF
      FP_FAST_FMAL FP_ILOGB0 FP_ILOGBNAN MATH_ERRNO MATH_ERREXCEPT
      math_errhandling fpclassify isfinite isinf isnan isnormal signbit
      isgreater isgreaterequal isless islessequal islessgreater isunordered
      jmp_buf setjmp longjmp
      sig_atomic_t SIG_DFL SIG_ERR SIG_IGN SIGABRT SIGFPE SIGILL SIGINT
      SIGSEGV SIGTERM signal raise
      va_list va_arg va_copy va_end va_start
      ATOMIC_BOOL_LOCK_FREE ATOMIC_CHAR_LOCK_FREE ATOMIC_CHAR16_T_LOCK_FREE
      ATOMIC_CHAR32_T_LOCK_FREE ATOMIC_WCHAR_T_LOCK_FREE
      ATOMIC_SHORT_LOCK_FREE ATOMIC_INT_LOCK_FREE ATOMIC_LONG_LOCK_FREE
      ATOMIC_LLONG_LOCK_FREE ATOMIC_POINTER_LOCK_FREE ATOMIC_FLAG_INIT
      ATOMIC_VAR_INIT memory_order atomic_flag memory_order_relaxed
      memory_order_consume memory_order_acquire memory_order_release
      memory_order_acq_rel memory_order_seq_cst kill_dependency
      atomic_init atomic_thread_fence atomic_signal_fence atomic_is_lock_free
      atomic_store atomic_store_explicit atomic_load atomic_load_explicit
      atomic_exchange atomic_exchange_explicit atomic_compare_exchange_strong
      atomic_compare_exchange_strong_explicit atomic_compare_exchange_weak
      atomic_compare_exchange_weak_explicit atomic_fetch_add
      atomic_fetch_add_explicit atomic_fetch_sub atomic_fetch_sub_explicit
      atomic_fetch_or atomic_fetch_or_explicit atomic_fetch_xor
      atomic_fetch_xor_explicit atomic_fetch_and atomic_fetch_and_explicit
      atomic_flag_test_and_set atomic_flag_test_and_set_explicit
      atomic_flag_clear atomic_flag_clear_explicit
      atomic_bool atomic_char atomic_schar atomic_uchar atomic_short
      atomic_ushort atomic_int atomic_uint atomic_long atomic_ulong
      atomic_llong atomic_ullong atomic_char16_t atomic_char32_t
      atomic_wchar_t atomic_intptr_t atomic_uintptr_t atomic_size_t
      atomic_ptrdiff_t atomic_intmax_t atomic_uintmax_t
      ptrdiff_t size_t max_align_t wchar_t NULL offsetof
      intmax_t uintmax_t intptr_t uintptr_t INTMAX_MIN INTMAX_MAX UINTMAX_MAX
      INTPTR_MIN INTPTR_MAX UINTPTR_MAX PTRDIFF_MIN PTRDIFF_MAX
      SIG_ATOMIC_MIN SIG_ATOMIC_MAX SIZE_MAX WCHAR_MIN WCHAR_MAX WINT_MIN
      WINT_MAX INTMAX_C UINTMAX_C
      FILE fpos_t BUFSIZ EOF FOPEN_MAX FILENAME_MAX L_tmpnam SEEK_CUR SEEK_END
      SEEK_SET TMP_MAX stderr stdin stdout remove rename tmpfile tmpnam fclose
      fflush fopen freopen setbuf setvbuf fprintf fscanf printf scanf snprintf
      sprintf sscanf vfprintf vfscanf vprintf vscanf vsnprintf vsprintf
      vsscanf fgetc fgets fputc fputs getc getchar putc putchar puts ungetc
      fread fwrite fgetpos fseek fsetpos ftell rewind clearerr feof ferror
      perror
      div_t ldiv_t lldiv_t EXIT_FAILURE EXIT_SUCCESS RAND_MAX MB_CUR_MAX atof
      atoi atol atoll strtod strtof strtold strtol strtoll strtoul strtoull
      rand srand aligned_alloc calloc free malloc realloc abort atexit
      at_quick_exit exit getenv quick_exit system bsearch qsort abs labs
      llabs div ldiv lldiv mblen mbtowc wctomb mbstowcs wcstombs
      noreturn
      memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll
      strncmp strxfrm memchr strchr strcspn strpbrk strrchr strspn strstr
      strtok memset strerror strlen
      ONCE_FLAG_INIT TSS_DTOR_ITERATIONS cnd_t thrd_t tss_t mtx_t tss_dtor_t
      thrd_start_t once_flag mtx_plain mtx_recursive mtx_timed thrd_timedout
      thrd_success thrd_busy thrd_error thrd_nomem call_once cnd_broadcast
      cnd_destroy cnd_init cnd_signal cnd_timedwait cnd_wait mtx_destroy
      mtx_init mtx_lock mtx_timedlock mtx_trylock mtx_unlock thrd_create
      thrd_current thrd_detach thrd_equal thrd_exit thrd_join thrd_sleep
      thrd_yield tss_create tss_delete tss_get tss_set
      CLOCKS_PER_SEC TIME_UTC clock_t time_t timespec tm clock difftime mktime
      time timespec_get asctime ctime gmtime localtime strftime
      char16_t char32_t mbstate_t mbrtoc16 c16rtomb mbrtoc32 c32rtomb
      wint_t WEOF fwprintf fwscanf swprintf swscanf vfwprintf vfwscanf
      vswprintf vswscanf vwprintf vwscanf wprintf wscanf fgetwc fgetws fputwc
      fputws fwide getwc getwchar putwc putwchar ungetwc wcstod wcstof
      wcstold wcstol wcstoll wcstoul wcstoull wcscpy wcsncpy wmemcpy wmemmove
      wcscat wcsncat wcscmp wcscoll wcsncmp wcsxfrm wmemcmp wcschr wcscspn
      wcspbrk wcsrchr wcsspn wcsstr wcstok wmemchr wcslen wmemset wcsftime
      btowc wctob mbsinit mbrlen mbrtowc wcrtomb mbsrtowcs wcsrtombs
      wctrans_t wctype_t iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph
      iswlower iswprint iswpunct iswspace iswupper iswxdigit iswctype wctype
      towlower towupper towctrans wctrans)
  # <math.h> and <complex.h> declare each function for double, float (f)
  # and long double (l).
  foreach(name IN ITEMS
          acos asin atan atan2 cos sin tan acosh asinh atanh cosh sinh tanh
          exp exp2 expm1 frexp ilogb ldexp log log10 log1p log2 logb modf
          scalbn scalbln cbrt fabs hypot pow sqrt erf erfc lgamma tgamma ceil
          floor nearbyint rint lrint llrint round lround llround trunc fmod
          remainder remquo copysign nan nextafter nexttoward fdim fmax fmin fma
          cacos casin catan ccos csin ctan cacosh casinh catanh ccosh csinh
          ctanh cexp clog cabs cpow csqrt carg cimag conj cproj creal)
    list(APPEND iso_c17_library_names ${name} ${name}f ${name}l)
  endforeach()
  foreach(type IN ITEMS FLT DBL LDBL)
    foreach(name IN ITEMS MANT_DIG DECIMAL_DIG DIG MIN_EXP MIN_10_EXP MAX_EXP
                          MAX_10_EXP MAX EPSILON MIN TRUE_MIN HAS_SUBNORM)
      list(APPEND iso_c17_library_names ${type}_${name})
    endforeach()
  endforeach()
  # <stdint.h> and <inttypes.h>, for each width.
  foreach(width IN ITEMS 8 16 32 64 MAX PTR)
    foreach(conversion IN ITEMS d i o u x X)
      list(APPEND iso_c17_library_names PRI${conversion}${width})
      if(NOT conversion STREQUAL "X")
        list(APPEND iso_c17_library_names SCN${conversion}${width})
      endif()
      if(width MATCHES "^[0-9]")
        foreach(kind IN ITEMS LEAST FAST)
          list(APPEND iso_c17_library_names PRI${conversion}${kind}${width})
          if(NOT conversion STREQUAL "X")
            list(APPEND iso_c17_library_names SCN${conversion}${kind}${width})
          endif()
        endforeach()
      endif()
    endforeach()
    if(width MATCHES "^[0-9]")
      foreach(kind IN ITEMS "" _least _fast)
        string(TOUPPER "${kind}" upper)
        list(APPEND iso_c17_library_names
             int${kind}${width}_t uint${kind}${width}_t INT${upper}${width}_MIN
             INT${upper}${width}_MAX UINT${upper}${width}_MAX
             atomic_int${kind}${width}_t atomic_uint${kind}${width}_t)
      endforeach()
      list(APPEND iso_c17_library_names INT${width}_C UINT${width}_C)
    endif()
  endforeach()
  # POSIX.1-2017, a subset: the functions and external variables it adds to
  # <math.h>, <signal.h>, <stdio.h>, <stdlib.h>, <string.h> and <time.h>,
  # and those of <fcntl.h>, <strings.h>, <sys/stat.h> and <unistd.h>: the
  # headers a game's host-side code includes beside a palette. No macros,
  # no types, no other headers.
  set(posix_2017_names
      j0 j1 jn y0 y1 yn signgam
      kill killpg psiginfo psignal pthread_kill pthread_sigmask sigaction
      sigaddset sigaltstack sigdelset sigemptyset sigfillset sighold sigignore
      siginterrupt sigismember sigpause sigpending sigprocmask sigqueue
      sigrelse sigset sigsuspend sigtimedwait sigwait sigwaitinfo
      ctermid dprintf fdopen fileno flockfile fmemopen fseeko ftello
      ftrylockfile funlockfile getc_unlocked getchar_unlocked getdelim getline
      open_memstream pclose popen putc_unlocked putchar_unlocked renameat
      tempnam
      a64l drand48 erand48 getsubopt grantpt initstate jrand48 l64a lcong48
      lrand48 mkdtemp mkstemp mrand48 nrand48 posix_memalign posix_openpt
      ptsname putenv rand_r random realpath seed48 setenv setkey setstate
      srand48 srandom unlockpt unsetenv
      memccpy stpcpy stpncpy strcoll_l strdup strerror_l strerror_r strndup
      strnlen strsignal strtok_r strxfrm_l
      asctime_r clock_getcpuclockid clock_getres clock_gettime
      clock_nanosleep clock_settime ctime_r daylight getdate getdate_err
      gmtime_r localtime_r nanosleep strptime timer_create timer_delete
      timer_getoverrun timer_gettime timer_settime timezone tzname tzset
      creat fcntl open openat posix_fadvise posix_fallocate
      ffs strcasecmp strcasecmp_l strncasecmp strncasecmp_l
      chmod fchmod fchmodat fstat fstatat futimens lstat mkdir mkdirat mkfifo
      mkfifoat mknod mknodat stat umask utimensat
      access alarm chdir chown close confstr crypt dup dup2 encrypt environ
      execl execle execlp execv execve execvp faccessat fchdir fchown fchownat
      fdatasync fexecve fork fpathconf fsync ftruncate getcwd getegid geteuid
      getgid getgroups gethostid gethostname getlogin getlogin_r getopt
      getpgid getpgrp getpid getppid getsid getuid isatty lchown link linkat
      lockf lseek nice optarg opterr optind optopt pathconf pause pipe pread
      pwrite read readlink readlinkat rmdir setegid seteuid setgid setpgid
      setpgrp setregid setreuid setsid setuid sleep swab symlink symlinkat
      sync sysconf tcgetpgrp tcsetpgrp truncate ttyname ttyname_r unlink
      unlinkat write)
  # glibc (2.36) by default, _DEFAULT_SOURCE: what the same headers declare
  # beyond POSIX.1-2017 without a feature macro, a short list of the names
  # a palette might take.
  set(glibc_default_names
      index rindex bcmp bcopy bzero explicit_bzero ffsl ffsll strsep
      drem dremf dreml finite finitef finitel gamma gammaf gammal
      significand significandf significandl
      ecvt fcvt gcvt valloc on_exit mkstemps getloadavg
      setbuffer setlinebuf timegm timelocal dysize
      usleep ualarm vfork brk sbrk getpagesize getdtablesize daemon chroot
      sethostname getdomainname setdomainname acct profil revoke)
endmacro()

# Sets `out_var` to `value` as one argument of a CMake call, quoted when an
# unquoted one would be split or read otherwise: a fix that can be pasted.
function(_borven_cmake_argument value out_var)
  if(value MATCHES "^[^][ \t\r\n()#\"\\\\$;]+$")
    set(${out_var} "${value}" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "([\"\\\\$])" "\\\\\\1" escaped "${value}")
    set(${out_var} "\"${escaped}\"" PARENT_SCOPE)
  endif()
endfunction()

# Keeps the lists of _borven_label_names that hold a name as the GLOBAL
# property _borven_label_name:<name>, made once a configure, so a label of a
# build of thousands is looked up, not searched for.
function(_borven_index_label_names)
  get_property(indexed GLOBAL PROPERTY _borven_label_names_indexed)
  if(NOT indexed)
    _borven_label_names()
    foreach(names IN LISTS label_name_lists)
      foreach(entry IN LISTS ${names})
        set_property(GLOBAL APPEND PROPERTY "_borven_label_name:${entry}"
                     ${names})
      endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY _borven_label_names_indexed ON)
  endif()
endfunction()

# Sets `out_var` to every name of _borven_label_names, one list made once a
# configure: a call's labels are looked for among them at once.
function(_borven_all_label_names out_var)
  get_property(all GLOBAL PROPERTY _borven_label_names_all)
  if("${all}" STREQUAL "")
    _borven_label_names()
    foreach(names IN LISTS label_name_lists)
      list(APPEND all ${${names}})
    endforeach()
    set_property(GLOBAL PROPERTY _borven_label_names_all "${all}")
  endif()
  set(${out_var} "${all}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the lists of _borven_label_names that hold `name`.
function(_borven_label_name_lists name out_var)
  _borven_index_label_names()
  get_property(lists GLOBAL PROPERTY "_borven_label_name:${name}")
  set(${out_var} "${lists}" PARENT_SCOPE)
endfunction()

# Sets `problem_var` to what keeps `label` from naming the array, its
# defines and its guard in C and in C++ alike, or to ""; `warning_var` to
# the library that declares it, or to ""; and `valid_var` to a label that
# would do, `fallback` for an empty label.
function(_borven_check_label label fallback problem_var warning_var valid_var)
  # An empty label is checked as the fallback, whose lists the warning reads.
  if(label STREQUAL "")
    _borven_label_name_lists("${fallback}" lists)
  else()
    _borven_label_name_lists("${label}" lists)
  endif()
  set(problem "")
  if(label STREQUAL "")
    set(problem "is empty")
    set(label "${fallback}")
  elseif(label MATCHES "[^A-Za-z0-9_]+")
    set(problem "holds \"${CMAKE_MATCH_0}\", which a C identifier cannot "
                "(only ASCII letters, digits and _)")
    string(CONCAT problem ${problem})
  elseif(label MATCHES "^[0-9]")
    set(problem "starts with a digit, which a C identifier cannot")
  elseif(label MATCHES "^_")
    set(problem "starts with _, which C and C++ reserve at file scope")
  elseif(label MATCHES "__")
    set(problem "holds __, which C++ reserves")
  elseif(label MATCHES "_$")
    # The #defines append _x, _y, _w and _h.
    set(problem "ends in _, which makes ${label}_x, with the double "
                "underscore that C++ reserves")
    string(CONCAT problem ${problem})
  elseif("c23_keywords" IN_LIST lists)
    set(problem "is a C keyword")
  elseif("cxx23_keywords" IN_LIST lists)
    set(problem "is a C++ keyword")
  elseif("cxx_alternative_tokens" IN_LIST lists)
    set(problem "is a C++ alternative token (an operator's other spelling)")
  endif()
  set(warning "")
  if("iso_c17_library_names" IN_LIST lists)
    set(warning "the ISO C17 library")
  elseif("posix_2017_names" IN_LIST lists)
    set(warning "POSIX.1-2017")
  elseif("glibc_default_names" IN_LIST lists)
    set(warning "glibc by default (beyond POSIX.1-2017)")
  endif()
  # A label that draws neither is the one that would do: the fix is made
  # only for a label that needs one, not for each of thousands that do not.
  set(valid "${label}")
  if(problem OR warning)
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" valid "${label}")
    string(REGEX REPLACE "__+" "_" valid "${valid}")
    string(REGEX REPLACE "^_+" "" valid "${valid}")
    string(REGEX REPLACE "_+$" "" valid "${valid}")
    _borven_label_name_lists("${valid}" valid_lists)
    if(valid STREQUAL "")
      set(valid "pal")
    elseif(valid MATCHES "^[0-9]")
      set(valid "pal_${valid}")
    elseif(valid_lists)
      set(valid "${valid}_pal")
    endif()
  endif()
  set(${problem_var} "${problem}" PARENT_SCOPE)
  set(${warning_var} "${warning}" PARENT_SCOPE)
  set(${valid_var} "${valid}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to "HEADERS <given> <header>", pasteable, for the TIM
# `given` (as the call names it) of label `label`: a header below the call's
# build directory that no rule writes yet, named after the TIM's directory
# where the call names one, or else after the label.
function(_borven_headers_fix given label out_var)
  cmake_path(GET given STEM LAST_ONLY stem)
  set(candidates "")
  cmake_path(GET given PARENT_PATH directory)
  if(NOT directory STREQUAL "" AND NOT directory MATCHES "^(\\.\\.|/|[A-Za-z]:)")
    list(APPEND candidates "${directory}/${stem}.h")
  endif()
  list(APPEND candidates "${label}/${stem}.h")
  set(n 2)
  while(TRUE)
    list(POP_FRONT candidates header)
    if(header STREQUAL "")
      set(header "${label}_${n}/${stem}.h")
      math(EXPR n "${n} + 1")
    endif()
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY
               "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE full)
    get_property(taken GLOBAL PROPERTY "_borven_header:${full}")
    if(NOT taken)
      break()
    endif()
  endwhile()
  _borven_cmake_argument("${given}" given)
  _borven_cmake_argument("${header}" header)
  set(${out_var} "HEADERS ${given} ${header}" PARENT_SCOPE)
endfunction()


# Reads the calls of `command` in `file` once, at its first call there: the
# line of each and the text of its arguments, up to the first ")", kept in
# GLOBAL properties under `key` by the call's place in the file, so that no
# call reads or searches the file again.
function(_borven_index_calls command file key)
  file(READ "${file}" text)
  # The file as a list of pieces, each from a line that opens a call to the
  # next such line: what a list reads as a separator, a bracket or an
  # escape is written another way first, % too, so that each piece comes
  # back exactly, and %c marks each call. The \n put first lets the first
  # line open a call as the others do, and counts for the first line.
  string(REPLACE "%" "%p" text "${text}")
  string(REPLACE "\\" "%b" text "${text}")
  string(REPLACE "[" "%l" text "${text}")
  string(REPLACE "]" "%r" text "${text}")
  string(REPLACE ";" "%s" text "${text}")
  string(REGEX REPLACE "\n([ \t]*${command}[ \t]*\\()" "\n%c\\1" text
         "\n${text}")
  string(REPLACE "%c" ";" pieces "${text}")
  list(POP_FRONT pieces text)
  string(REGEX MATCHALL "\n" newlines "${text}")
  list(LENGTH newlines line)
  set(count 0)
  # The calls whose ")" is still to come: the first one closes them all.
  set(open "")
  foreach(text IN LISTS pieces)
    if(open)
      string(FIND "${text}" ")" close)
      string(SUBSTRING "${text}" 0 ${close} piece)
      if(piece MATCHES "%")
        _borven_unescape_line("${piece}" piece)
      endif()
      foreach(call IN LISTS open)
        set_property(GLOBAL APPEND_STRING PROPERTY "${key}:${call}:arguments"
                     "${piece}")
      endforeach()
      if(NOT close EQUAL -1)
        set(open "")
      endif()
    endif()
    string(FIND "${text}" "(" start)
    math(EXPR start "${start} + 1")
    string(SUBSTRING "${text}" ${start} -1 arguments)
    string(FIND "${arguments}" ")" close)
    if(close EQUAL -1)
      list(APPEND open ${count})
    endif()
    string(SUBSTRING "${arguments}" 0 ${close} arguments)
    if(arguments MATCHES "%")
      _borven_unescape_line("${arguments}" arguments)
    endif()
    set_property(GLOBAL PROPERTY "${key}:${count}:line" ${line})
    set_property(GLOBAL PROPERTY "${key}:${count}:arguments" "${arguments}")
    string(REGEX MATCHALL "\n" newlines "${text}")
    list(LENGTH newlines lines)
    math(EXPR line "${line} + ${lines}")
    math(EXPR count "${count} + 1")
  endforeach()
  set_property(GLOBAL PROPERTY "${key}" ${count})
endfunction()

# Sets `out_var` to `text`, a line as _borven_index_calls escaped it, as
# written.
function(_borven_unescape_line text out_var)
  string(REPLACE "%s" ";" text "${text}")
  string(REPLACE "%r" "]" text "${text}")
  string(REPLACE "%l" "[" text "${text}")
  string(REPLACE "%b" "\\" text "${text}")
  string(REPLACE "%p" "%" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to "<list file>:<line>" for the call of `command` in the list
# file being read that names `tim_name`: CMake tells a function no line of its
# caller, so the file's calls are looked at. A file runs from top to bottom,
# so of several such calls it is the first after the one found last in this
# file (or that one again, in a loop); failing that, every line is given. No
# call naming the TIM makes every call of `command` there a candidate.
function(_borven_call_site command tim_name out_var)
  set(file "${CMAKE_CURRENT_LIST_FILE}")
  set(key "_borven_calls:${command}:${file}")
  get_property(count GLOBAL PROPERTY "${key}")
  if("${count}" STREQUAL "")
    _borven_index_calls(${command} "${file}" "${key}")
    get_property(count GLOBAL PROPERTY "${key}")
  endif()
  get_property(last GLOBAL PROPERTY "_borven_site:${file}")
  # The line found last only moves on, so the calls up to it are passed
  # once, and the one after it is nearly always the call being made: when
  # it names the TIM, it is the one, and the next call starts after it.
  get_property(next GLOBAL PROPERTY "${key}:next")
  if("${next}" STREQUAL "")
    set(next 0)
  endif()
  get_property(line GLOBAL PROPERTY "${key}:${next}:line")
  get_property(arguments GLOBAL PROPERTY "${key}:${next}:arguments")
  string(FIND "${arguments}" "${tim_name}" named_at)
  if(next LESS count AND NOT named_at EQUAL -1
     AND ("${last}" STREQUAL "" OR line GREATER last))
    math(EXPR next "${next} + 1")
    set_property(GLOBAL PROPERTY "${key}:next" ${next})
    set_property(GLOBAL PROPERTY "_borven_site:${file}" ${line})
    set(${out_var} "${file}:${line}" PARENT_SCOPE)
    return()
  endif()
  if(NOT "${last}" STREQUAL "")
    while(next LESS count)
      get_property(line GLOBAL PROPERTY "${key}:${next}:line")
      if(line GREATER last)
        break()
      endif()
      math(EXPR next "${next} + 1")
    endwhile()
    set_property(GLOBAL PROPERTY "${key}:next" ${next})
  endif()
  set(found "")
  set(call ${next})
  while(call LESS count)
    get_property(arguments GLOBAL PROPERTY "${key}:${call}:arguments")
    string(FIND "${arguments}" "${tim_name}" named_at)
    if(NOT named_at EQUAL -1)
      get_property(found GLOBAL PROPERTY "${key}:${call}:line")
      break()
    endif()
    math(EXPR call "${call} + 1")
  endwhile()
  if(found STREQUAL "")
    # No later call names the TIM: every call of the file is a candidate.
    set(named "")
    set(any "")
    set(call 0)
    while(call LESS count)
      get_property(line GLOBAL PROPERTY "${key}:${call}:line")
      get_property(arguments GLOBAL PROPERTY "${key}:${call}:arguments")
      list(APPEND any ${line})
      string(FIND "${arguments}" "${tim_name}" named_at)
      if(NOT named_at EQUAL -1)
        list(APPEND named ${line})
      endif()
      math(EXPR call "${call} + 1")
    endwhile()
    if(NOT named)
      set(named ${any})
    endif()
    foreach(line IN LISTS named)
      if("${last}" STREQUAL "" OR line GREATER last)
        set(found ${line})
        break()
      endif()
    endforeach()
    if(found STREQUAL "" AND "${last}" IN_LIST named)
      set(found ${last})
    endif()
  endif()
  if(found STREQUAL "")
    list(JOIN named ", " found)
  else()
    set_property(GLOBAL PROPERTY "_borven_site:${file}" ${found})
  endif()
  set(${out_var} "${file}:${found}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the device that the file name `name` takes on Windows
# (AUX, COM1, LPT¹, CONIN$), or to "": borven's own table (src/device_names.h),
# a reserved name before any extension, stream or trailing spaces.
function(_borven_device_of name out_var)
  string(REGEX REPLACE "[.:].*" "" base "${name}")
  string(REGEX REPLACE " +$" "" base "${base}")
  string(TOUPPER "${base}" base)
  if(base MATCHES "^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)([0-9]|¹|²|³))$")
    set(${out_var} "${base}" PARENT_SCOPE)
  else()
    set(${out_var} "" PARENT_SCOPE)
  endif()
endfunction()

# A pattern that every path matches whose file name _borven_device_of
# takes for a device, and next to no other: a look that needs no command of
# its own, taken before the whole one (tests/device_names.cmake holds it to
# the tool's table).
set_property(GLOBAL PROPERTY _borven_device_hint
  "(^|[/\\\\])([Cc][Oo][Nn]|[Pp][Rr][Nn]|[Aa][Uu][Xx]|[Nn][Uu][Ll]|")
set_property(GLOBAL APPEND_STRING PROPERTY _borven_device_hint
  "([Cc][Oo][Mm]|[Ll][Pp][Tt])([0-9]|¹|²|³)|")
set_property(GLOBAL APPEND_STRING PROPERTY _borven_device_hint
  "[Cc][Oo][Nn]([Ii][Nn]|[Oo][Uu][Tt])[$])")
set_property(GLOBAL APPEND_STRING PROPERTY _borven_device_hint " *([.:][^/]*)?$")

# Stops configuring on a Windows host, and warns on the others (the project
# may be built on Windows too), when `header` (`shown` as the call names it)
# takes a reserved device name: the quiet step refuses every device. Its
# definition and preview share its name up to the extension.
function(_borven_check_device_name caller header shown fix)
  cmake_path(GET header FILENAME name)
  _borven_device_of("${name}" device)
  if(device STREQUAL "")
    return()
  endif()
  string(CONCAT text "the header ${shown} names the device ${device} (a reserved name "
           "on Windows), which borven refuses there; give it another name, "
           "such as ${fix}")
  if(CMAKE_HOST_WIN32)
    message(FATAL_ERROR "${caller}: ${text}")
  endif()
  message(WARNING "${caller}: ${text}")
endfunction()

# Stops configuring unless `options` (from `whence`, OPTIONS or
# BORVEN_OPTIONS) are borven options, each once: the tool would refuse a
# repeat only when building, and a word without -- would be taken for a name.
function(_borven_check_options caller whence options)
  set(names "")
  foreach(option IN LISTS options)
    if(NOT option MATCHES "^--[^-]")
      message(FATAL_ERROR "${caller}: ${whence} holds \"${option}\", which is "
                          "no borven option (borven --help lists them)")
    endif()
    string(REGEX REPLACE "=.*" "" name "${option}")
    if(name IN_LIST names)
      message(FATAL_ERROR "${caller}: ${whence} gives ${name} twice; borven "
                          "takes each option once")
    endif()
    list(APPEND names "${name}")
  endforeach()
  if("--extern" IN_LIST names AND "--static" IN_LIST names)
    message(FATAL_ERROR "${caller}: ${whence} gives --extern and --static, "
                        "which borven refuses together")
  endif()
endfunction()

# The helpers' calls so far; the next call's key is one more.
set_property(GLOBAL PROPERTY _borven_rule_calls 0)

# What every header rule of one call shares, whatever its TIM, worked out
# once a call (a call of thousands of TIMs would ask the same of each) and
# set in the caller's scope, in call_ variables:
#   call_key      the call's among the build's: _borven_rule:<key>: keeps
#                 its options as shown, site, owner and language, for a later
#                 call that asks for one of its headers
#   call_owner    `owner`, the custom target that holds the call's rules, or
#                 "" in the file form, whose target follows the label
#   call_split, call_language  `split`, and the language it names (C, CXX)
#   call_site     `site`, the call's file and line
#   call_strict   whether --strict is among the options
#   call_header_options, call_definition_options, call_shown_options
#                 borven's options for the header and for its definition,
#                 and the header's as messages show them
#   call_include_first  whether a C++ compile of the definition must see the
#                 header first
#   call_step_options   the quiet step's own options
#   call_height   BORVEN_VRAM_HEIGHT's option; call_height_refused the
#                 message refusing it, or "": the first rule made stops
#                 configuring with it, naming its TIM
#   call_device_hint    the _borven_device_hint pattern
# It reads the caller's `named` (empty when the call has an empty TIM) and
# `empty` (OUTPUT or TARGET when given empty), checked first; `options`,
# those of `whence` (OPTIONS or BORVEN_OPTIONS); `split` and `language`;
# `owner` and `site`. A macro, as it sets so many of the caller's
# variables; one without parameters, as a macro's are replaced in its text,
# where a value's \ or ${ would be read again.
macro(_borven_rule_setup)
  if("${named}" STREQUAL "")
    message(FATAL_ERROR "${caller}: TIM <file.tim> is required")
  endif()
  if(NOT "${empty}" STREQUAL "")
    message(FATAL_ERROR "${caller}: ${empty} is empty; give a name or "
                        "leave ${empty} out")
  endif()
  if(NOT TARGET borven::borven OR NOT TARGET borven::quiet)
    foreach(call_tool IN ITEMS borven quiet)
      if(NOT TARGET borven::${call_tool})
        message(FATAL_ERROR "${caller}: the target borven::${call_tool} is "
                            "missing; find_package(borven) or add the source "
                            "tree")
      endif()
    endforeach()
  endif()
  set(call_options "${options}")
  set(call_split "${split}")
  set(call_language "${language}")
  set(call_owner "${owner}")
  set(call_strict OFF)
  set(call_definition_options "${call_options}")
  set(call_header_options "${call_options}")
  set(call_include_first OFF)
  if(NOT call_options STREQUAL "")
    _borven_check_options(${caller} ${whence} "${call_options}")
    if("--strict" IN_LIST call_options)
      set(call_strict ON)
    endif()
    list(REMOVE_ITEM call_definition_options --extern)
  endif()
  if(call_split)
    if("--static" IN_LIST call_options)
      message(FATAL_ERROR "${caller}: SPLIT makes one definition for the "
                          "program, --static (in ${whence}) a copy in every "
                          "file that includes the header; leave one out")
    endif()
    get_property(call_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    if(call_language STREQUAL "CXX")
      if(NOT "CXX" IN_LIST call_languages)
        message(FATAL_ERROR "${caller}: SPLIT CXX compiles the definition as "
                            "C++; enable CXX in project() or "
                            "enable_language(CXX)")
      endif()
    elseif(NOT "C" IN_LIST call_languages)
      message(FATAL_ERROR "${caller}: SPLIT compiles the definition as C; "
                          "enable C in project() or enable_language(C), or "
                          "give SPLIT CXX to compile it as C++")
    endif()
    set(call_header_options "${call_definition_options}" --extern)
    # Without the options that change the text (run_options'
    # complete_header) the definition is today's form, which declares
    # nothing: compiled as C++ it would give the array C++ linkage, not the
    # C linkage its header declares, unless the header comes first.
    if(call_language STREQUAL "CXX")
      set(call_include_first ON)
      foreach(call_option IN LISTS call_definition_options)
        if(call_option MATCHES "^--(const|lf|type=uint(16|32))$")
          set(call_include_first OFF)
        endif()
      endforeach()
    endif()
  endif()
  set(call_shown_options "no options")
  if(NOT call_header_options STREQUAL "")
    set(call_shown_options "${call_header_options}")
    list(SORT call_shown_options)
    list(JOIN call_shown_options " " call_shown_options)
  endif()
  _borven_step_options(call_step_options)
  set(call_height "")
  set(call_height_refused "")
  if(NOT "${BORVEN_VRAM_HEIGHT}" STREQUAL "")
    _borven_vram_height("the options" "${call_header_options}" call_height
                        call_height_refused)
  endif()
  get_property(call_device_hint GLOBAL PROPERTY _borven_device_hint)
  set(call_site "${site}")
  get_property(call_key GLOBAL PROPERTY _borven_rule_calls)
  math(EXPR call_key "${call_key} + 1")
  set_property(GLOBAL PROPERTY _borven_rule_calls ${call_key})
  set_property(GLOBAL PROPERTY "_borven_rule:${call_key}:options"
               "${call_shown_options}")
  set_property(GLOBAL PROPERTY "_borven_rule:${call_key}:site" "${call_site}")
  set_property(GLOBAL PROPERTY "_borven_rule:${call_key}:owner" "${owner}")
  set_property(GLOBAL PROPERTY "_borven_rule:${call_key}:language"
               "${call_language}")
  # The first call of a directory has it order its targets after the
  # headers they list when it ends, and puts it on the page.
  get_property(call_deferred DIRECTORY PROPERTY _borven_ordering_deferred)
  if(NOT call_deferred)
    _borven_page_defer()
    set_property(DIRECTORY PROPERTY _borven_ordering_deferred ON)
    cmake_language(DEFER CALL _borven_order_consumers)
  endif()
endmacro()

# In a helper's call after _borven_rule_setup, for `tim` as the call names
# it and `full` its full path, with the label label_of_<full> and the header
# header_of_<full> (relative to the current binary directory) where the call
# gives them: made_label, one_output (the header as the call names it) and
# made_header (its full path). A label that may need a fix or that a
# library declares, or a device's name, marks the TIM odd:<full>, for the
# full checks (_borven_index_label_names first). A macro, as it sets the
# call's variables.
macro(_borven_name_header)
  cmake_path(GET tim STEM LAST_ONLY one_stem)
  if(DEFINED "label_of_${full}")
    set(made_label "${label_of_${full}}")
  else()
    string(REGEX REPLACE "[-.]" "_" made_label "${one_stem}")
  endif()
  if(DEFINED "header_of_${full}")
    set(one_output "${header_of_${full}}")
  else()
    set(one_output "${one_stem}.h")
  endif()
  cmake_path(ABSOLUTE_PATH one_output BASE_DIRECTORY
             "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
             OUTPUT_VARIABLE made_header)
  get_property(one_declared GLOBAL PROPERTY "_borven_label_name:${made_label}")
  # A C identifier that C++ does not reserve: no __, no leading _ or digit,
  # no trailing _ (the #defines append _x).
  if(one_declared
     OR NOT made_label MATCHES "^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*$"
     OR one_output MATCHES "${call_device_hint}")
    set("odd:${full}" ON)
  endif()
endmacro()

# The rules of a helper's call after _borven_rule_setup, one for each TIM of
# the lists `given` (as the call names them), `tims` (full paths), `labels`,
# `outputs` (the headers as named) and `headers` (full paths), each header
# held by made_owner. The common case takes a few commands: a header that
# no rule writes yet, at the default place, from a TIM that exists, in a
# call of the target form without SPLIT or PREVIEW whose options take the
# height; any
# other, or a TIM marked odd:<full>, goes through _borven_header_rule_rare
# first. Each header made is kept under _borven_header:<header> (its label,
# its TIM and the call that made it) for the calls after this one. Sets,
# for the last TIM, made_header, made_label, made_definition (with SPLIT,
# its .c file), made_owner and made_target (the file form's own target).
# A macro, as it sets the call's variables; run once a call, its loop runs
# inline.
macro(_borven_header_rules)
  set(made_new ON)
  set(made_definition "")
  set(one_rare OFF)
  if(NOT call_owner OR call_height_refused OR call_split OR call_previews)
    set(one_rare ON)
  endif()
  foreach(tim full made_label one_output made_header
          IN ZIP_LISTS given tims labels outputs headers)
    get_property(one_made GLOBAL PROPERTY "_borven_header:${made_header}")
    if(one_made OR one_rare OR DEFINED "odd:${full}"
       OR DEFINED "header_of_${full}" OR NOT EXISTS "${full}")
      _borven_header_rule_rare()
      if(NOT made_new)
        set(made_new ON)
        continue()
      endif()
    endif()
    set_property(GLOBAL PROPERTY "_borven_header:${made_header}"
                 "${made_label}" "${full}" ${call_key})
    # As _borven_quiet_rule's: the step's own options, then borven's.
    add_custom_command(
      OUTPUT "${made_header}"
      COMMAND borven::quiet ${call_step_options} ${call_header_options}
              ${call_height} "${full}" "${made_header}" "${made_label}"
      DEPENDS "${full}" borven::borven borven::quiet
      COMMENT "Generating ${one_output} from ${tim}"
      VERBATIM)
    # Targets of this directory that list it among their sources wait for
    # its owner (_borven_order_consumers); a second rule for one output in a
    # directory is CMake's error, so this is the only one.
    set_property(DIRECTORY PROPERTY "_borven_made:${made_header}"
                 "${made_owner}")
  endforeach()
endmacro()

# In _borven_header_rules, what a TIM needs beyond the common case, before
# its header's rule: every check, for a TIM that may need one
# (_borven_header_rule_in_full); for a header another call of the target
# form made, that call's rule (_borven_share_header), which leaves made_new
# OFF; else the file form's target, the height's refusal and the header's
# directory (_borven_ready_header_rule) and the definition's rule; and the
# preview's. A macro, as _borven_header_rules is.
macro(_borven_header_rule_rare)
  if(one_made OR DEFINED "odd:${full}" OR NOT EXISTS "${full}")
    _borven_header_rule_in_full(${caller})
  endif()
  if(made_new)
    if(NOT call_owner OR call_height_refused OR DEFINED "header_of_${full}")
      _borven_ready_header_rule(${caller})
    endif()
    if(call_split)
      _borven_definition_rule(${caller})
      if(call_owner)
        set_property(GLOBAL APPEND PROPERTY "${lists}:definitions"
                     "${made_definition}")
      endif()
    endif()
  else()
    _borven_share_header()
    set(made_owner "${call_owner}")
  endif()
  if(call_previews)
    _borven_preview_rule(${caller} "${made_header}" "${full}" "${tim}"
                         "${made_label}" ${call_strict} "${holder}" svg wait)
    set_property(GLOBAL APPEND PROPERTY "${lists}:previews" ${svg})
    # The targets waited for are few, each kept once.
    if(NOT wait STREQUAL "" AND NOT DEFINED "preview_waits:${wait}")
      set("preview_waits:${wait}" ON)
      list(APPEND preview_waits "${wait}")
    endif()
  endif()
endmacro()

# The file form's own custom target for the header of `tim` labelled
# `made_label`: call_target (TARGET) or borven_<label>, in made_target; and
# the one that holds the header's rule, that target or with call_preview
# its <name>_headers_only, in made_owner.
function(_borven_file_target caller)
  set(call "${caller}(TIM ${tim}) in ${CMAKE_CURRENT_LIST_FILE}")
  if(call_target STREQUAL "")
    set(target "borven_${made_label}")
  else()
    set(target "${call_target}")
  endif()
  if(TARGET "${target}")
    get_property(other GLOBAL PROPERTY "_borven_target:${target}")
    if(other)
      message(FATAL_ERROR "${caller}: ${other} and ${call} both name the "
                          "target ${target}; give one a TARGET <name>")
    endif()
    message(FATAL_ERROR "${caller}: ${call} names the target ${target}, "
                        "which exists already; give it a TARGET <name>")
  endif()
  set_property(GLOBAL PROPERTY "_borven_target:${target}" "${call}")
  set(owner "${target}")
  if(call_preview)
    set(owner "${target}_headers_only")
    if(TARGET "${owner}")
      message(FATAL_ERROR "${caller}: ${call} needs the target ${owner} "
                          "for its header, which exists already; give it "
                          "a TARGET <name>")
    endif()
  endif()
  set_property(GLOBAL PROPERTY "_borven_rule:${call_key}:owner" "${owner}")
  set(made_target "${target}" PARENT_SCOPE)
  set(made_owner "${owner}" PARENT_SCOPE)
endfunction()

# Before the rule for made_header from `tim`, where it needs them: the file
# form's target (_borven_file_target), in made_owner and made_target; the
# height's refusal, which stops configuring; the header's directory, for
# one the call names, as the tool refuses an output in a missing one.
function(_borven_ready_header_rule caller)
  if(call_owner)
    set(made_owner "${call_owner}")
  else()
    _borven_file_target(${caller})
  endif()
  if(call_height_refused)
    _borven_vram_height_option("the options for ${tim}"
                               "${call_header_options}" height)
  endif()
  if(DEFINED "header_of_${full}")
    cmake_path(GET made_header PARENT_PATH header_dir)
    file(MAKE_DIRECTORY "${header_dir}")
  endif()
  set(made_owner "${made_owner}" PARENT_SCOPE)
  set(made_target "${made_target}" PARENT_SCOPE)
endfunction()

# With SPLIT, the rule for the definition of made_header, made_definition,
# its .c file beside it, held by made_owner.
function(_borven_definition_rule caller)
  cmake_path(REPLACE_EXTENSION made_header LAST_ONLY .c
             OUTPUT_VARIABLE definition)
  if(definition STREQUAL made_header)
    message(FATAL_ERROR "${caller}: the header ${made_header} would be "
                        "its own definition; give it a name that does "
                        "not end in .c")
  endif()
  set_property(GLOBAL PROPERTY "_borven_header:${made_header}:definition"
               "${definition}")
  cmake_path(GET definition FILENAME name)
  # The header's step shows the TIM's warnings; each once in a build.
  _borven_quiet_rule("${definition}" "${full}" "${made_label}" "${name}"
                     "${tim}" --no-warnings ${call_definition_options})
  set_property(DIRECTORY PROPERTY "_borven_made:${definition}"
               "${made_owner}")
  set(made_definition "${definition}" PARENT_SCOPE)
endfunction()

# In _borven_header_rules, every check of a TIM and its message: a label to
# fix or that a library declares, a header that is a device's name or that
# another rule writes (or this call's own again, in the target form, which
# asks for the same header of the same TIM again for each target: the one
# rule, if asked with the same options), a TIM that does not exist yet.
# Sets made_new to whether the call makes the rule, and for a header shared
# made_owner and made_definition to its maker's.
function(_borven_header_rule_in_full caller)
  if("${tim}" STREQUAL "")
    message(FATAL_ERROR "${caller}: TIM <file.tim> is required")
  endif()
  cmake_path(GET tim STEM LAST_ONLY stem)
  string(REGEX REPLACE "[-.]" "_" stem_label "${stem}")
  if(DEFINED "label_of_${full}")
    set(label "${label_of_${full}}")
    set(whose "LABEL \"${label}\"")
  else()
    set(label "${stem_label}")
    set(whose "the label \"${label}\" made from the name of ${tim}")
  endif()
  _borven_check_label("${label}" "${stem_label}" problem declared valid)
  # Each form names the fix it takes, made for a label that needs one.
  if(problem OR declared)
    if(caller STREQUAL "borven_target_clut_headers")
      _borven_cmake_argument("${tim}" pasted)
      set(fix "LABELS ${pasted} ${valid}")
    else()
      set(fix "LABEL ${valid}")
    endif()
  endif()
  if(problem)
    message(FATAL_ERROR "${caller}: ${whose} ${problem}; "
                        "give a C identifier such as ${fix}")
  endif()
  if(declared)
    message(WARNING "${caller}: ${whose} is declared by ${declared}; an "
                    "array of that name clashes with it wherever both are "
                    "seen: consider ${fix}")
  endif()

  # A missing TIM would surface only when building, as a rule that cannot be
  # made; one that the build makes is marked GENERATED by its own rule, which
  # may come after this call, so it is looked for when the directory ends.
  if(NOT EXISTS "${full}")
    cmake_language(EVAL CODE "
      cmake_language(DEFER CALL _borven_check_tim [[${caller}]] [[${tim}]]
                     [[${full}]])")
  endif()
  set(output_given OFF)
  if(DEFINED "header_of_${full}")
    set(output_given ON)
    set(output "${header_of_${full}}")
  else()
    set(output "${stem}.h")
  endif()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE header)
  cmake_path(GET output FILENAME output_name)
  _borven_device_of("${output_name}" device)
  if(NOT device STREQUAL "")
    cmake_path(GET output PARENT_PATH output_dir)
    cmake_path(GET output STEM LAST_ONLY output_stem)
    cmake_path(GET output EXTENSION LAST_ONLY output_extension)
    cmake_path(APPEND output_dir "${output_stem}_clut${output_extension}"
               OUTPUT_VARIABLE renamed)
    _borven_cmake_argument("${renamed}" renamed)
    if(caller STREQUAL "borven_target_clut_headers")
      _borven_cmake_argument("${tim}" pasted)
      set(device_fix "HEADERS ${pasted} ${renamed}")
    else()
      set(device_fix "OUTPUT ${renamed}")
    endif()
    _borven_check_device_name("${caller}" "${header}" "${output}"
                              "${device_fix}")
  endif()

  # Two TIMs of one stem in different directories would get one default
  # header; say so here rather than let one rule silently win.
  get_property(made GLOBAL PROPERTY "_borven_header:${header}")
  if(made)
    list(GET made 0 made_label)
    list(GET made -1 made_key)
    list(LENGTH made length)
    math(EXPR length "${length} - 2")
    list(SUBLIST made 1 ${length} made_tim)
    list(JOIN made_tim ";" made_tim)
    get_property(made_owner GLOBAL PROPERTY "_borven_rule:${made_key}:owner")
    get_property(made_options GLOBAL PROPERTY
                 "_borven_rule:${made_key}:options")
    get_property(made_site GLOBAL PROPERTY "_borven_rule:${made_key}:site")
    # Each form names the fix it takes, as printed for this call.
    if(caller STREQUAL "borven_target_clut_headers")
      _borven_headers_fix("${tim}" "${label}" headers_fix)
      set(own_header "a header of its own, such as ${headers_fix}")
    else()
      set(own_header "an OUTPUT of its own with borven_clut_header")
    endif()
    if(made_tim STREQUAL full AND NOT made_options STREQUAL call_shown_options)
      message(FATAL_ERROR "${caller}: ${made_site} asks for ${header} with "
                          "${made_options} and ${call_site} with "
                          "${call_shown_options}; a TIM makes one header per "
                          "build: give both calls the same options, or one "
                          "${own_header}")
    endif()
    # Only the target form shares a header, held by the call that made it.
    if(call_owner AND made_tim STREQUAL full AND made_label STREQUAL label)
      get_property(made_definition GLOBAL PROPERTY
                   "_borven_header:${header}:definition")
      get_property(made_language GLOBAL PROPERTY
                   "_borven_rule:${made_key}:language")
      if(call_split AND made_definition STREQUAL "")
        message(FATAL_ERROR "${caller}: SPLIT asks for the definition of "
                            "${header}, which ${call_site} shares with "
                            "${made_site}, which made it without SPLIT")
      endif()
      # A source file has one language in a directory.
      if(call_split AND NOT made_language STREQUAL call_language)
        message(FATAL_ERROR "${caller}: ${made_site} compiles the definition "
                            "of ${header} as ${made_language} and "
                            "${call_site} as ${call_language}; give both "
                            "SPLIT ${made_language}, or one a header of its "
                            "own, such as ${headers_fix}")
      endif()
      set(made_owner "${made_owner}" PARENT_SCOPE)
      set(made_new OFF PARENT_SCOPE)
      set(made_definition "${made_definition}" PARENT_SCOPE)
      return()
    endif()
    if(caller STREQUAL "borven_target_clut_headers")
      set(advice "give each ${own_header}")
      set(default_advice "give one ${own_header}")
    else()
      set(advice "give each its own OUTPUT")
      set(default_advice "give one an OUTPUT")
    endif()
    if(NOT output_given)
      set(advice "both are named ${stem}.h by default: ${default_advice}")
    endif()
    message(FATAL_ERROR "${caller}: ${made_tim} and ${full} would "
                        "both write ${header}; ${advice}")
  endif()

  set(made_new ON PARENT_SCOPE)
endfunction()

# Sets `out_var` to the language that SPLIT names among `args`, a call's
# arguments: the word after SPLIT when it is C or CXX, C when it is none, ""
# without SPLIT; `index_var` to that word's place in `args`, or -1.
function(_borven_split_language out_var index_var)
  set(args "${ARGN}")
  list(FIND args SPLIT at)
  set(language "")
  set(index -1)
  if(NOT at EQUAL -1)
    set(language C)
    math(EXPR next "${at} + 1")
    list(LENGTH args count)
    if(next LESS count)
      list(GET args ${next} word)
      if(word MATCHES "^(C|CXX)$")
        set(language "${word}")
        set(index ${next})
      endif()
    endif()
  endif()
  set(${out_var} "${language}" PARENT_SCOPE)
  set(${index_var} ${index} PARENT_SCOPE)
endfunction()

# Gives the definition `definition`, in the directory of `target`, what a
# compile of it in `language` needs: with `include_first`, `header` ahead
# of it, through the compiler's forced include.
function(_borven_definition_properties target definition language
         include_first header)
  set(where "")
  if(NOT target STREQUAL "")
    set(where TARGET_DIRECTORY "${target}")
  endif()
  set_property(SOURCE "${definition}" ${where} PROPERTY GENERATED ON)
  if(language STREQUAL "CXX")
    set_property(SOURCE "${definition}" ${where} PROPERTY LANGUAGE CXX)
    if(include_first)
      set(forced -include "${header}")
      if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        set(forced "/FI${header}")
      endif()
      set_property(SOURCE "${definition}" ${where} PROPERTY COMPILE_OPTIONS
                   ${forced})
    endif()
  endif()
endfunction()

# The rule that makes `output` from `tim` through the quiet step, with
# borven's options after the step's own; `shown` and `given` name the output
# and the TIM in the build's line. Naming the tools' targets in DEPENDS makes
# a new build of the tool, or a newly installed one, make the output again
# as an edited TIM does; the step holds the same core as the tool, and both
# are installed together.
function(_borven_quiet_rule output tim label shown given)
  _borven_step_options(step_options)
  _borven_vram_height_option("the options for ${given}" "${ARGN}"
                              height)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND borven::quiet ${step_options} ${ARGN} ${height} "${tim}"
            "${output}" "${label}"
    DEPENDS "${tim}" borven::borven borven::quiet
    COMMENT "Generating ${shown} from ${given}"
    VERBATIM)
endfunction()

# Sets `out_var` to the quiet step's own options for this build. Its lines
# take the form compilers give, so an IDE lists a TIM's warnings and errors
# with the compilers' and opens the TIM.
function(_borven_step_options out_var)
  set(step_options --diagnostics=gnu)
  if(BORVEN_VERBOSE)
    list(APPEND step_options --verbose)
  endif()
  # Ninja looks at an output's time stamp again after its rule ran (CMake
  # gives custom commands restat), so an unchanged header left untouched
  # spares every includer a compile. make would rather run the rule again on
  # every build while the TIM is newer: there the header is written anyway,
  # and its one includer is compiled once.
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    list(APPEND step_options --always-write)
  endif()
  set(${out_var} "${step_options}" PARENT_SCOPE)
endfunction()

# The rule for the picture of `header`'s CLUT, <stem>.svg beside it, made
# from `tim` (`given` as the call named it) by the header's step; `target`
# is the custom target that will hold it. Sets `out_var` to the picture when
# this call made the rule, or to "" when an earlier call did, and `wait_var`
# to that call's target.
function(_borven_preview_rule caller header tim given label strict target
         out_var wait_var)
  cmake_path(REPLACE_EXTENSION header LAST_ONLY .svg OUTPUT_VARIABLE svg)
  set(key "_borven_preview:${svg}")
  get_property(made_target GLOBAL PROPERTY "${key}:target")
  if(made_target)
    set(${out_var} "" PARENT_SCOPE)
    set(${wait_var} "${made_target}" PARENT_SCOPE)
    return()
  endif()
  if(svg STREQUAL header)
    message(FATAL_ERROR "${caller}: the header ${header} would be its own "
                        "preview; give it an OUTPUT that does not end in .svg")
  endif()
  # The tool refuses the C text's options with another format.
  set(preview_options --no-warnings --format=svg)
  # The picture's bytes then hold no path of the machine: a TIM the build
  # makes is shown below <build>, one of the sources from the top source
  # directory, any other as the call named it. The build tree comes first, as
  # it may lie within the sources.
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${tim}" NORMALIZE in_build)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${tim}" NORMALIZE in_sources)
  if(in_build)
    cmake_path(RELATIVE_PATH tim BASE_DIRECTORY "${CMAKE_BINARY_DIR}"
               OUTPUT_VARIABLE shown_name)
    set(shown_name "<build>/${shown_name}")
  elseif(in_sources)
    cmake_path(RELATIVE_PATH tim BASE_DIRECTORY "${CMAKE_SOURCE_DIR}"
               OUTPUT_VARIABLE shown_name)
  else()
    set(shown_name "${given}")
  endif()
  if(strict)
    list(APPEND preview_options --strict)
  endif()
  list(APPEND preview_options "--name=${shown_name}")
  cmake_path(GET svg FILENAME svg_name)
  _borven_quiet_rule("${svg}" "${tim}" "${label}" "${svg_name}" "${given}"
                     ${preview_options})
  set_property(GLOBAL PROPERTY "${key}:target" "${target}")
  set(${out_var} "${svg}" PARENT_SCOPE)
  set(${wait_var} "" PARENT_SCOPE)
endfunction()

# The first call of the build has the top directory define the build's page
# when it ends, and each directory's first call has that directory look,
# when it ends, for the TIMs its rules make.
function(_borven_page_defer)
  get_property(deferred GLOBAL PROPERTY _borven_page_deferred)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY _borven_page_deferred ON)
    cmake_language(EVAL CODE "
      cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                     CALL _borven_palettes_page)")
  endif()
  # The top directory's are looked at by the page's own call, which must
  # see them first.
  get_property(deferred DIRECTORY PROPERTY _borven_page_deferred)
  if(NOT deferred AND NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    set_property(DIRECTORY PROPERTY _borven_page_deferred ON)
    cmake_language(DEFER CALL _borven_page_made_tims)
  endif()
endfunction()

# Puts the list `tims`, full paths, on the build's page, after
# _borven_page_defer. What grows with the build is gathered in properties,
# an append a call, and read once, when a TIM that several calls name is
# kept once.
function(_borven_page_tims tims)
  set_property(GLOBAL APPEND PROPERTY _borven_page_tims ${tims})
  set_property(DIRECTORY APPEND PROPERTY _borven_page_tims ${tims})
endfunction()

# `target`, a helper's custom target of the current directory whose rules
# read TIMs, waits for the TIMs this directory makes and, with BORVEN_PAGE,
# for the page.
function(_borven_page_waits target)
  set_property(DIRECTORY APPEND PROPERTY _borven_page_waiting "${target}")
  set_property(GLOBAL APPEND PROPERTY _borven_page_waiting "${target}")
endfunction()

# At the end of a directory: the TIMs of its helpers that its rules make are
# made by one custom target of it, which the page and the helpers' targets
# here wait for. The page's rule, in the top directory, has no rule for them
# with the Makefile generators; and there each target that depends on a made
# file runs its rule itself, so two of them at once would write it together.
function(_borven_page_made_tims)
  get_property(tims DIRECTORY PROPERTY _borven_page_tims)
  list(REMOVE_DUPLICATES tims)
  foreach(tim IN LISTS tims)
    get_source_file_property(generated "${tim}" GENERATED)
    if(generated)
      set_property(DIRECTORY APPEND PROPERTY _borven_page_made "${tim}")
    endif()
  endforeach()
  get_property(made DIRECTORY PROPERTY _borven_page_made)
  if(NOT made)
    return()
  endif()
  get_property(count GLOBAL PROPERTY _borven_page_made_count)
  if("${count}" STREQUAL "")
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY _borven_page_made_count ${count})
  _borven_free_name("borven_palettes_tims_${count}" maker)
  add_custom_target("${maker}" DEPENDS ${made})
  get_property(waiting DIRECTORY PROPERTY _borven_page_waiting)
  foreach(target IN LISTS waiting)
    add_dependencies("${target}" "${maker}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY _borven_page_makers "${maker}")
endfunction()

# At the end of the top directory: borven_palettes, whose step writes the
# page with borven-vram. Each checked set is a --set of its own with the
# areas and TIMs of its check (borven_vram_check gathers them), then every
# TIM of the helpers follows --show; the program shows each TIM once. Never
# --strict: a set's failing check must not withhold the page, which shows
# its findings. The page is the step's byproduct beside a stamp, as the
# check's map is: the Makefiles CMake writes delete a failed rule's output
# (.DELETE_ON_ERROR), and a page that marks a broken TIM must stay.
function(_borven_palettes_page)
  set(BORVEN_PAGE OFF CACHE BOOL
      "Write borven_palettes.html, the page of every TIM, in every build")
  if(NOT TARGET borven::vram)
    message(FATAL_ERROR "borven_palettes: the target borven::vram is "
                        "missing; find_package(borven) or add the source tree")
  endif()
  _borven_page_made_tims()
  get_property(tims GLOBAL PROPERTY _borven_page_tims)
  list(REMOVE_DUPLICATES tims)
  get_property(sets GLOBAL PROPERTY _borven_page_sets)
  get_property(makers GLOBAL PROPERTY _borven_page_makers)
  get_property(waiting GLOBAL PROPERTY _borven_page_waiting)
  set(page "${CMAKE_BINARY_DIR}/borven_palettes.html")
  set(stamp "${CMAKE_BINARY_DIR}/CMakeFiles/borven_palettes.stamp")
  set(list_file "${CMAKE_BINARY_DIR}/CMakeFiles/borven_palettes.args")
  _borven_vram_height_option(borven_palettes "" height)
  set(options "--page=${page}" "--project=${CMAKE_PROJECT_NAME}"
      "--root=${CMAKE_SOURCE_DIR}" "--build-root=${CMAKE_BINARY_DIR}"
      --no-warnings --diagnostics=gnu ${height})
  # One argument a line, as the check's: file(GENERATE) rewrites the file
  # only when it changes, and the step depends on it.
  list(JOIN options "\n" content)
  list(JOIN tims "\n" shown)
  file(GENERATE OUTPUT "${list_file}"
       CONTENT "${content}\n${sets}--show\n${shown}\n")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS "${page}"
    COMMAND borven::vram "@${list_file}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${list_file}" ${tims} borven::vram
    COMMENT "Writing borven_palettes.html"
    VERBATIM)
  set(all "")
  if(BORVEN_PAGE)
    set(all ALL)
  endif()
  add_custom_target(borven_palettes ${all} DEPENDS "${stamp}")
  if(makers)
    add_dependencies(borven_palettes ${makers})
  endif()
  # A step that fails stops the build before the steps not yet started:
  # the page, which shows the failure, is written first.
  if(BORVEN_PAGE)
    foreach(target IN LISTS waiting)
      add_dependencies("${target}" borven_palettes)
    endforeach()
  endif()
endfunction()

# At the end of the directory of a call whose TIM did not exist: a rule for
# it made there, before or after the call, will make it.
function(_borven_check_tim caller given tim)
  get_source_file_property(generated "${tim}" GENERATED)
  if(NOT EXISTS "${tim}" AND NOT generated)
    message(FATAL_ERROR "${caller}: the TIM ${given} does not exist "
                        "(${tim}); a TIM made by the build needs its rule, or "
                        "the GENERATED property, in this directory")
  endif()
endfunction()

# At the end of a directory: targets of it that list a made file among
# their sources get its rule too; made to wait for the file's custom target
# (_borven_made:<file>), they never run it at the same time as it (the
# Makefile generator would). Once the directory is read, one look over its
# targets serves every file.
function(_borven_order_consumers)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(consumer IN LISTS targets)
    get_target_property(sources "${consumer}" SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY
                 "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
      get_property(owner DIRECTORY PROPERTY "_borven_made:${source}")
      if(NOT "${owner}" STREQUAL "" AND NOT consumer STREQUAL owner)
        add_dependencies("${consumer}" "${owner}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Has borven_headers, made by the first call, wait for `target`: one target
# that makes every header and builds nothing else.
function(_borven_add_to_all_headers target)
  if(NOT TARGET borven_headers)
    add_custom_target(borven_headers)
  endif()
  add_dependencies(borven_headers "${target}")
endfunction()

# `name` if no target has it, or else the first of name_2, name_3, ... that
# none has, in `out_var`.
function(_borven_free_name name out_var)
  set(free "${name}")
  set(n 1)
  while(TARGET "${free}")
    math(EXPR n "${n} + 1")
    set(free "${name}_${n}")
  endwhile()
  set(${out_var} "${free}" PARENT_SCOPE)
endfunction()

# Stops configuring unless `header`, which HEADERS pairs with `tim`, lies
# below the call's build directory: that directory alone goes on the
# target's include path, so a header is found by the path given and never
# by its name alone.
function(_borven_check_given_header tim header)
  set(caller borven_target_clut_headers)
  cmake_path(GET tim STEM LAST_ONLY stem)
  _borven_cmake_argument("${tim}" given_tim)
  _borven_cmake_argument("${stem}.h" stem_header)
  set(fix "HEADERS ${given_tim} ${stem_header}")
  if(header STREQUAL "")
    message(FATAL_ERROR "${caller}: HEADERS gives ${tim} an empty header; "
                        "give a path, such as ${fix}")
  endif()
  cmake_path(NORMAL_PATH header OUTPUT_VARIABLE normal)
  cmake_path(IS_ABSOLUTE header absolute)
  if(absolute OR normal MATCHES "^\\.\\.(/|$)" OR normal STREQUAL "./"
     OR normal STREQUAL ".")
    message(FATAL_ERROR "${caller}: HEADERS gives ${tim} the header "
                        "${header}, which is not inside the call's build "
                        "directory ${CMAKE_CURRENT_BINARY_DIR}; give a "
                        "relative path below it, such as ${fix}")
  endif()
endfunction()

function(borven_clut_header)
  set(caller borven_clut_header)
  cmake_parse_arguments(PARSE_ARGV 0 arg "SPLIT;PREVIEW" "OUTPUT_VARIABLE" "")
  # PREVIEW, OUTPUT_VARIABLE and its name, and the word after SPLIT that
  # names its language are this function's; the rest go to the rule.
  set(rule_args "${ARGN}")
  set(language "")
  if(arg_SPLIT OR arg_PREVIEW OR "OUTPUT_VARIABLE" IN_LIST ARGN)
    set(rule_args "")
    set(skip OFF)
    _borven_split_language(language language_at ${ARGN})
    foreach(i RANGE ${ARGC})
      if(i EQUAL ARGC)
        break()
      elseif(skip)
        set(skip OFF)
      elseif("${ARGV${i}}" STREQUAL "OUTPUT_VARIABLE")
        set(skip ON)
      elseif(NOT "${ARGV${i}}" STREQUAL "PREVIEW" AND NOT i EQUAL language_at)
        list(APPEND rule_args "${ARGV${i}}")
      endif()
    endforeach()
  endif()
  if(language)
    list(APPEND rule_args SPLIT_LANGUAGE ${language})
  endif()
  cmake_parse_arguments(rule "SPLIT" "OUTPUT;TIM;LABEL;TARGET;SPLIT_LANGUAGE"
                        "OPTIONS" ${rule_args})
  if(rule_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "${caller}: unexpected arguments: ${rule_UNPARSED_ARGUMENTS}")
  endif()
  set(preview OFF)
  if(arg_PREVIEW OR BORVEN_PREVIEW)
    set(preview ON)
  endif()
  # An empty value given (LABEL "") is not one left out: only the latter
  # gets the default.
  set(empty "")
  if("OUTPUT" IN_LIST rule_args AND "${rule_OUTPUT}" STREQUAL "")
    set(empty OUTPUT)
  elseif("TARGET" IN_LIST rule_args AND "${rule_TARGET}" STREQUAL "")
    set(empty TARGET)
  endif()
  set(options "${BORVEN_OPTIONS}")
  set(whence BORVEN_OPTIONS)
  if("OPTIONS" IN_LIST rule_args)
    set(options "${rule_OPTIONS}")
    set(whence OPTIONS)
  endif()
  set(tim "${rule_TIM}")
  cmake_path(GET tim FILENAME tim_name)
  _borven_call_site(${caller} "${tim_name}" site)
  set(named "${tim}")
  set(split "${rule_SPLIT}")
  set(language "${rule_SPLIT_LANGUAGE}")
  set(owner "")
  _borven_rule_setup()
  set(call_target "${rule_TARGET}")
  set(call_preview ${preview})
  set(call_previews OFF)
  cmake_path(ABSOLUTE_PATH tim BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             NORMALIZE OUTPUT_VARIABLE full)
  if("LABEL" IN_LIST rule_args)
    set("label_of_${full}" "${rule_LABEL}")
  endif()
  if("OUTPUT" IN_LIST rule_args)
    set("header_of_${full}" "${rule_OUTPUT}")
  endif()
  _borven_index_label_names()
  _borven_name_header()
  set(given "${tim}")
  set(tims "${full}")
  set(labels "${made_label}")
  set(outputs "${one_output}")
  set(headers "${made_header}")
  _borven_header_rules()
  _borven_page_tims("${full}")
  add_custom_target("${made_owner}" DEPENDS "${made_header}"
                    ${made_definition})
  _borven_add_to_all_headers("${made_owner}")
  _borven_page_waits("${made_owner}")
  if(preview)
    _borven_preview_rule(${caller} "${made_header}" "${full}" "${tim}"
                         "${made_label}" ${call_strict} "${made_target}" svg
                         wait)
    add_custom_target("${made_target}" DEPENDS ${svg})
    add_dependencies("${made_target}" "${made_owner}")
    _borven_page_waits("${made_target}")
  endif()
  if(arg_SPLIT)
    # Compiled here, where the definition's rule is; a target linking it
    # gets the object, the header's directory and the wait for the header.
    set(objects "${made_target}_definition")
    if(TARGET "${objects}")
      message(FATAL_ERROR "${caller}: the target ${objects}, for the "
                          "definition of ${made_header}, exists already; give "
                          "the call a TARGET <name>")
    endif()
    add_library("${objects}" OBJECT "${made_definition}")
    _borven_definition_properties("" "${made_definition}" ${language}
                                  ${call_include_first} "${made_header}")
    cmake_path(GET made_header PARENT_PATH header_dir)
    target_include_directories("${objects}" INTERFACE "${header_dir}")
    add_dependencies("${objects}" "${made_owner}")
  endif()
  if(arg_OUTPUT_VARIABLE)
    set(${arg_OUTPUT_VARIABLE} "${made_header}" PARENT_SCOPE)
  endif()
endfunction()

# In borven_target_clut_headers, for a header that another call made: its
# owner, which holds the rule, is waited for, and its definition, if it made
# one, is compiled for this call's target too. A macro, as it sets the
# call's own variables.
macro(_borven_share_header)
  set_property(GLOBAL APPEND PROPERTY "${lists}:shared" "${made_header}"
               ${made_definition})
  set_property(GLOBAL APPEND PROPERTY "${lists}:definitions"
               ${made_definition})
  if(NOT DEFINED "waits:${made_owner}")
    set("waits:${made_owner}" ON)
    list(APPEND waits "${made_owner}")
  endif()
endmacro()

# In borven_target_clut_headers: `tim`, as the call names it, takes the next
# place among the call's TIMs unless it has one: `full`, its full path, goes
# on <lists>:tims and the name on <lists>:given. A macro, as it sets the
# call's own variables.
macro(_borven_take_tim)
  cmake_path(ABSOLUTE_PATH tim BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             NORMALIZE OUTPUT_VARIABLE full)
  if(NOT DEFINED "taken:${full}")
    set("taken:${full}" ON)
    set_property(GLOBAL APPEND PROPERTY "${lists}:tims" "${full}")
    set_property(GLOBAL APPEND PROPERTY "${lists}:given" "${tim}")
  endif()
endmacro()

function(borven_target_clut_headers target scope)
  set(caller borven_target_clut_headers)
  # The file form's keywords would be taken for TIMs, labels or headers.
  set(other_keywords
      "OUTPUT|gives a TIM its header with HEADERS <file.tim> <header>"
      "LABEL|gives a TIM its label with LABELS <file.tim> <label>"
      "TIM|names TIMs with TIMS <file.tim>...")
  foreach(row IN LISTS other_keywords)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 keyword)
    if("${keyword}" IN_LIST ARGN)
      list(GET row 1 instead)
      message(FATAL_ERROR "${caller}: ${keyword} is a keyword of "
                          "borven_clut_header; this form ${instead}")
    endif()
  endforeach()
  cmake_parse_arguments(PARSE_ARGV 2 arg "SPLIT;PREVIEW" ""
                        "TIMS;LABELS;HEADERS;OPTIONS")
  # The word after SPLIT, an option, is left unparsed.
  set(language "")
  set(language_at -1)
  if(arg_SPLIT)
    _borven_split_language(language language_at ${ARGN})
  endif()
  if(NOT language_at EQUAL -1)
    list(GET ARGN ${language_at} word)
    list(FIND arg_UNPARSED_ARGUMENTS "${word}" at)
    list(REMOVE_AT arg_UNPARSED_ARGUMENTS ${at})
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "${caller}: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT scope MATCHES "^(PRIVATE|PUBLIC|INTERFACE)$")
    message(FATAL_ERROR "${caller}: the scope is PRIVATE, PUBLIC or "
                        "INTERFACE, not \"${scope}\"")
  endif()
  if(NOT arg_TIMS AND NOT arg_LABELS AND NOT arg_HEADERS)
    message(FATAL_ERROR "${caller}: TIMS <file.tim>..., LABELS <file.tim> "
                        "<label>... or HEADERS <file.tim> <header>... is "
                        "required")
  endif()
  foreach(keyword IN ITEMS LABELS HEADERS)
    string(TOLOWER "${keyword}" value)
    string(REGEX REPLACE "s$" "" value "${value}")
    list(LENGTH arg_${keyword} count)
    math(EXPR odd "${count} % 2")
    if(odd)
      message(FATAL_ERROR "${caller}: ${keyword} takes pairs, <file.tim> "
                          "<${value}>; the last TIM, of ${arg_${keyword}}, "
                          "has no ${value}")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${target}" safe)
  _borven_free_name("borven_${safe}_headers" holder)
  # What grows with the TIMs is gathered in GLOBAL properties of this call,
  # which take an append at a time (a list variable is copied whole by each).
  set(lists "_borven_lists:${holder}")
  set(preview OFF)
  if(arg_PREVIEW OR BORVEN_PREVIEW)
    set(preview ON)
  endif()
  # The common call names TIMS alone, each once, by a plain path (relative,
  # or absolute, with no . or .. in it) whose name makes a plain label and
  # no device's header: its TIMs' full paths, labels and headers are made
  # for all of them at once, a list command each.
  set(batch OFF)
  if(NOT arg_LABELS AND NOT arg_HEADERS AND NOT preview)
    set(name "[A-Za-z][A-Za-z0-9]*([-_][A-Za-z0-9]+)*\\.[A-Za-z0-9]+$")
    set(directory "[^/\\\\.:][^/\\\\:]*/")
    set(odd "${arg_TIMS}")
    list(FILTER odd EXCLUDE REGEX "^(${directory})*${name}")
    if(odd STREQUAL "")
      list(TRANSFORM arg_TIMS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/"
           OUTPUT_VARIABLE tims)
      set(batch ON)
    else()
      set(odd "${arg_TIMS}")
      list(FILTER odd EXCLUDE REGEX "^(/|[A-Za-z]:/)(${directory})*${name}")
      if(odd STREQUAL "")
        set(tims "${arg_TIMS}")
        set(batch ON)
      endif()
    endif()
  endif()
  if(batch)
    list(TRANSFORM arg_TIMS REPLACE "^(.*/)?([^/]*)\\.[^./]+$" "\\2"
         OUTPUT_VARIABLE stems)
    list(TRANSFORM stems APPEND ".h" OUTPUT_VARIABLE outputs)
    set(unique "${tims}")
    list(REMOVE_DUPLICATES unique)
    set(devices "${outputs}")
    get_property(hint GLOBAL PROPERTY _borven_device_hint)
    list(FILTER devices INCLUDE REGEX "${hint}")
    # No label a library declares: none of them is among the names.
    list(TRANSFORM stems REPLACE "-" "_" OUTPUT_VARIABLE labels)
    _borven_all_label_names(names)
    list(LENGTH names count)
    list(REMOVE_ITEM names ${labels})
    list(LENGTH names left)
    if(NOT unique STREQUAL tims OR NOT devices STREQUAL ""
       OR NOT count EQUAL left)
      set(batch OFF)
    endif()
  endif()
  if(batch)
    set(given "${arg_TIMS}")
    list(TRANSFORM outputs PREPEND "${CMAKE_CURRENT_BINARY_DIR}/"
         OUTPUT_VARIABLE headers)
  else()
    # TIMS take the label made from the name and the header <stem>.h, LABELS
    # and HEADERS what they pair with the TIM, which each of them hands over
    # as TIMS does; of two pairs for one TIM the later wins. Each TIM is kept
    # once, by its full path, its label and header in label_of_<path> and
    # header_of_<path>: a call of thousands of TIMs looks each one up, it
    # searches no list.
    foreach(tim IN LISTS arg_TIMS)
      _borven_take_tim()
    endforeach()
    foreach(keyword IN ITEMS LABELS HEADERS)
      set(tim "")
      set(pair_tim ON)
      foreach(value IN LISTS arg_${keyword})
        # The words alternate: a TIM, then its label or header.
        if(pair_tim)
          set(tim "${value}")
          set(pair_tim OFF)
          continue()
        endif()
        set(pair_tim ON)
        if(keyword STREQUAL "LABELS")
          set(values label)
          if(value STREQUAL "")
            message(FATAL_ERROR "${caller}: LABELS gives ${tim} an empty "
                                "label; give a C identifier")
          endif()
        else()
          set(values header)
          _borven_check_given_header("${tim}" "${value}")
        endif()
        _borven_take_tim()
        set("${values}_of_${full}" "${value}")
      endforeach()
    endforeach()
    foreach(name IN ITEMS given tims)
      get_property(${name} GLOBAL PROPERTY "${lists}:${name}")
      set_property(GLOBAL PROPERTY "${lists}:${name}")
    endforeach()
  endif()

  set(first "")
  if(NOT "${given}" STREQUAL "")
    list(GET given 0 first)
  endif()
  cmake_path(GET first FILENAME tim_name)
  _borven_call_site(${caller} "${tim_name}" site)
  string(LENGTH "borven_${safe}_headers" length)
  string(SUBSTRING "${holder}" ${length} -1 suffix)
  set(objects "borven_${safe}_definitions${suffix}")
  set(header_holder "${holder}")
  if(preview)
    _borven_free_name("${holder}_headers_only" header_holder)
  endif()
  set(options "${BORVEN_OPTIONS}")
  set(whence BORVEN_OPTIONS)
  if("OPTIONS" IN_LIST ARGN)
    set(options "${arg_OPTIONS}")
    set(whence OPTIONS)
  endif()
  # An empty TIM (the only empty word left among the lists) is refused
  # before any rule is made.
  set(named ON)
  if("" IN_LIST arg_TIMS OR "" IN_LIST arg_LABELS OR "" IN_LIST arg_HEADERS)
    set(named "")
  endif()
  set(empty "")
  set(split "${arg_SPLIT}")
  set(owner "${header_holder}")
  _borven_rule_setup()

  # Every header lies below it, by default or as HEADERS names it: a game
  # includes "l1/tiles.h", never a tiles.h that search order picks.
  set(header_dirs "${CMAKE_CURRENT_BINARY_DIR}")
  set(waits "")
  set(preview_waits "")
  if(NOT batch)
    _borven_index_label_names()
    foreach(tim full IN ZIP_LISTS given tims)
      _borven_name_header()
      set_property(GLOBAL APPEND PROPERTY "${lists}:labels" "${made_label}")
      set_property(GLOBAL APPEND PROPERTY "${lists}:outputs" "${one_output}")
      set_property(GLOBAL APPEND PROPERTY "${lists}:headers" "${made_header}")
    endforeach()
    foreach(name IN ITEMS labels outputs headers)
      get_property(${name} GLOBAL PROPERTY "${lists}:${name}")
      set_property(GLOBAL PROPERTY "${lists}:${name}")
    endforeach()
  endif()
  set(call_previews ${preview})
  set(made_owner "${header_holder}")
  _borven_header_rules()
  foreach(name IN ITEMS previews definitions shared)
    get_property(${name} GLOBAL PROPERTY "${lists}:${name}")
    set_property(GLOBAL PROPERTY "${lists}:${name}")
  endforeach()
  _borven_page_tims("${tims}")
  # This call's rules: the headers and definitions that no other call made.
  set(outputs ${headers} ${definitions})
  if(shared)
    list(REMOVE_ITEM outputs ${shared})
  endif()

  # The rules stay in this directory, each held by this one custom target
  # (or by the one of the call that made it first): the target waits for it
  # and is never given a header as a source, so no second copy of a rule
  # exists for the Makefile generators to run as well.
  add_custom_target("${header_holder}" DEPENDS ${outputs})
  if(waits)
    add_dependencies("${header_holder}" ${waits})
  endif()
  _borven_add_to_all_headers("${header_holder}")
  _borven_page_waits("${header_holder}")
  if(preview)
    # The previews' rules, by the same token, in the call's own target.
    add_custom_target("${holder}" DEPENDS ${previews})
    add_dependencies("${holder}" "${header_holder}" ${preview_waits})
    _borven_page_waits("${holder}")
  endif()

  # What needs the target waits for the end of the top directory, so that
  # the target may be defined anywhere, before or after this call; the
  # values are this call's, the lists in properties under `lists` rather
  # than in the deferred call's text, which would be parsed again whole.
  foreach(name IN ITEMS headers definitions labels tims given)
    set_property(GLOBAL PROPERTY "${lists}:${name}" "${${name}}")
  endforeach()
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
      CALL _borven_attach [[${target}]] [[${scope}]] [[${site}]]
           [[${holder}]] [[${header_dirs}]] [[${language}]]
           [[${call_include_first}]] [[${objects}]] [[${lists}]])")
endfunction()

# The part of a borven_target_clut_headers call that needs its target.
function(_borven_attach target scope site holder header_dirs language
         include_first objects lists)
  foreach(name IN ITEMS headers definitions labels tims given)
    get_property(${name} GLOBAL PROPERTY "${lists}:${name}")
    set_property(GLOBAL PROPERTY "${lists}:${name}")
  endforeach()
  set(caller borven_target_clut_headers)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "${caller}: ${target} is not a target (the call at "
                        "${site}); no directory of the build defines it")
  endif()
  get_target_property(real "${target}" ALIASED_TARGET)
  if(real)
    set(target "${real}")
  endif()
  # Two arrays of one name would meet only when the target is linked. The
  # TIM that took a label is kept in a property of the target named after
  # the label, across the calls for it in any directory; the first call for
  # a target, whose labels all differ, needs no look, and its labels wait as
  # two lists until another call for the target comes.
  get_property(pending_labels TARGET "${target}" PROPERTY
               _borven_pending_labels)
  get_property(indexed TARGET "${target}" PROPERTY _borven_labels_indexed)
  set(unique "")
  if(NOT indexed AND "${pending_labels}" STREQUAL "")
    set(unique "${labels}")
    list(REMOVE_DUPLICATES unique)
  endif()
  set(new_tims "${tims}")
  if(NOT unique STREQUAL "" AND unique STREQUAL labels)
    set_property(TARGET "${target}" PROPERTY _borven_pending_labels
                 "${labels}")
    set_property(TARGET "${target}" PROPERTY _borven_pending_tims "${tims}")
  else()
    if(NOT indexed)
      get_property(pending_tims TARGET "${target}" PROPERTY
                   _borven_pending_tims)
      foreach(label tim IN ZIP_LISTS pending_labels pending_tims)
        set_property(TARGET "${target}" PROPERTY "_borven_label:${label}"
                     "${tim}")
      endforeach()
      set_property(TARGET "${target}" PROPERTY _borven_labels_indexed ON)
    endif()
    set(known "")
    foreach(label tim given_tim IN ZIP_LISTS labels tims given)
      get_property(other TARGET "${target}" PROPERTY "_borven_label:${label}")
      if(NOT "${other}" STREQUAL "")
        if(NOT other STREQUAL tim)
          # A label from the path the call gives, which no TIM of the target
          # has yet.
          cmake_path(REMOVE_EXTENSION given_tim LAST_ONLY
                     OUTPUT_VARIABLE name)
          _borven_check_label("${name}" "${label}" problem declared free)
          set(base "${free}")
          set(n 1)
          while(TRUE)
            get_property(taken TARGET "${target}" PROPERTY
                         "_borven_label:${free}")
            if("${taken}" STREQUAL "")
              break()
            endif()
            math(EXPR n "${n} + 1")
            set(free "${base}_${n}")
          endwhile()
          _borven_cmake_argument("${given_tim}" given_tim)
          message(FATAL_ERROR "${caller}: ${other} and ${tim} both give "
                              "${target} the label ${label}; rename one, or "
                              "give one a label of its own, such as LABELS "
                              "${given_tim} ${free}")
        endif()
        # The target has it from an earlier call.
        list(APPEND known "${tim}")
        continue()
      endif()
      set_property(TARGET "${target}" PROPERTY "_borven_label:${label}"
                   "${tim}")
    endforeach()
    # The call's TIMs are each named once; a TIM the target has already
    # is not named again.
    if(known)
      list(REMOVE_ITEM new_tims ${known})
    endif()
  endif()
  # Read back only at generate time, by borven_vram_check's TARGETS.
  set_property(TARGET "${target}" APPEND PROPERTY _borven_tims ${new_tims})

  add_dependencies("${target}" "${holder}")
  set_source_files_properties(${headers} TARGET_DIRECTORY "${target}"
                              PROPERTIES GENERATED ON)
  target_include_directories("${target}" ${scope} ${header_dirs})
  if(definitions STREQUAL "")
    return()
  endif()
  # The target compiles the definitions itself, with its own flags: a
  # $<TARGET_PROPERTY:...> among them reads the target that compiles the
  # file, so no other library could be given them. PRIVATE, whatever the
  # scope: a consumer compiling them too would link them twice.
  get_target_property(type "${target}" TYPE)
  set(compiler "${target}")
  if(type STREQUAL "INTERFACE_LIBRARY")
    # One library compiles them for every target that links this one, with
    # the flags of the top directory, where it is made, and none of theirs;
    # as sources rather than linked, which would clash with a target linked
    # by the plain signature of target_link_libraries.
    set(compiler "${objects}")
    add_library("${objects}" OBJECT)
    add_dependencies("${objects}" "${holder}")
    target_sources("${target}" INTERFACE "$<TARGET_OBJECTS:${objects}>")
    add_dependencies("${target}" "${objects}")
  endif()
  foreach(definition header IN ZIP_LISTS definitions headers)
    _borven_definition_properties("${compiler}" "${definition}" ${language}
                                  ${include_first} "${header}")
  endforeach()
  target_sources("${compiler}" PRIVATE ${definitions})
endfunction()
