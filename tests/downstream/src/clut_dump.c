/* Prints the CLUT that gfx/ made into pal.h. */
#include <stdio.h>

#include "pal.h"

int main(void)
{
  size_t i;
  printf("pal_x %ld\npal_y %ld\npal_w %ld\npal_h %ld\n", (long)pal_x,
         (long)pal_y, (long)pal_w, (long)pal_h);
  for (i = 0; i < sizeof pal / sizeof pal[0]; ++i) printf("0x%08lx\n", pal[i]);
  return 0;
}
