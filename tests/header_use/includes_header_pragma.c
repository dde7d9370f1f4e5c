/* includes_header.c as a game builds it with clang's -pedantic and no
   -Wno-newline-eof: the header's last line, a TAB without a newline, is let
   through for that one include, as README and borven(1) show. */
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnewline-eof"
#endif
#include "includes_header.c"
#ifdef __clang__
#pragma clang diagnostic pop
#endif
