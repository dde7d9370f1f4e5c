/* The linked program's unit with main. It includes the header too
   (-DBORVEN_HEADER="\"file.h\"") or, as a unit that does not include it,
   declares the array: -DBORVEN_ELEMENT="const uint16_t", say, with
   -DBORVEN_STDINT for a uint*_t and -DBORVEN_CXX_DEFINITION when the
   definition has C++ linkage. C89, and C++98 on. */
#include <stdio.h>

#ifdef BORVEN_ELEMENT
#ifdef BORVEN_STDINT
#include <stdint.h>
#endif
#if defined(__cplusplus) && !defined(BORVEN_CXX_DEFINITION)
extern "C" BORVEN_ELEMENT pal[];
#else
extern BORVEN_ELEMENT pal[];
#endif
#else
#include BORVEN_HEADER
#endif
#include "link_program.h"

int main(void)
{
#ifdef BORVEN_ELEMENT
  const unsigned long entries = included_entries();
#else
  const unsigned long entries = (unsigned long)(sizeof pal / sizeof pal[0]);
#endif
  show_included();
  BORVEN_SHOW_ENTRIES("user", entries);
  if (BORVEN_ADDRESS_MOD4 == 0)
    printf("user: aligned\n");
  else
    printf("user: address %% 4 = %lu\n", BORVEN_ADDRESS_MOD4);
  printf("%s\n",
         (const void *)pal == included_address() ? "one array" : "two arrays");
  return 0;
}
