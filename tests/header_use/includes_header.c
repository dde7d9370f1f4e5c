/* A game's unit that includes a generated header: every name in it is used.
   Build with -DBORVEN_HEADER="\"file.h\"" -DBORVEN_LABEL=label; it has no
   main, so a test that links it adds its own. C89, and C++98 on. */
#include BORVEN_HEADER

/* Two levels, so that BORVEN_LABEL is replaced by the label before pasting. */
#define BORVEN_PASTE2(a, b) a##b
#define BORVEN_PASTE(a, b) BORVEN_PASTE2(a, b)
#define BORVEN_NAME(suffix) BORVEN_PASTE(BORVEN_LABEL, suffix)

/* Number of words in the array. */
unsigned long BORVEN_NAME(_words)(void);
/* The defines in their order in the header: 0 x, 1 y, 2 w, 3 h. */
unsigned long BORVEN_NAME(_define)(int which);

unsigned long BORVEN_NAME(_words)(void)
{
  return (unsigned long)(sizeof BORVEN_LABEL / sizeof BORVEN_LABEL[0]);
}

unsigned long BORVEN_NAME(_define)(int which)
{
  switch (which) {
    case 0:
      return BORVEN_NAME(_x);
    case 1:
      return BORVEN_NAME(_y);
    case 2:
      return BORVEN_NAME(_w);
    case 3:
      return BORVEN_NAME(_h);
    default:
      return 0;
  }
}
