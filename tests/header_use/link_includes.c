/* The unit of a linked program that includes the generated header (with
   --extern, its declarations) and prints what it sees there. Build with
   -DBORVEN_HEADER="\"file.h\"", and -DBORVEN_DECLARATIONS_ONLY for an
   --extern header; the label is pal. C89, and C++98 on. */
#include <stdio.h>

#include BORVEN_HEADER
#include "link_program.h"

unsigned long included_entries(void)
{
  return (unsigned long)(sizeof pal / sizeof pal[0]);
}

const void *included_address(void) { return (const void *)pal; }

void show_included(void)
{
  /* The alignment the compiler gives the definition: a run-time address
     may be on a 4-byte boundary by luck, this may not. A declaration alone
     carries none, so there only the address counts. */
#if defined(__GNUC__) && !defined(BORVEN_DECLARATIONS_ONLY)
  const unsigned long declared = (unsigned long)__alignof__(pal);
#else
  const unsigned long declared = 4;
#endif
  printf("header: x %ld y %ld w %ld h %ld\n", (long)pal_x, (long)pal_y,
         (long)pal_w, (long)pal_h);
  BORVEN_SHOW_ENTRIES("header", included_entries());
  if (BORVEN_ADDRESS_MOD4 == 0 && declared >= 4)
    printf("header: aligned\n");
  else
    printf("header: address %% 4 = %lu, declared alignment %lu\n",
           BORVEN_ADDRESS_MOD4, declared);
}
