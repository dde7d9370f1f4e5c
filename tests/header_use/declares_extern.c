/* A second unit of the game that reaches the array by an extern declaration,
   as code does that does not include the header. Build with
   -DBORVEN_LABEL=label; it has no main. C89, and C++98 on. */

#define BORVEN_PASTE2(a, b) a##b
#define BORVEN_PASTE(a, b) BORVEN_PASTE2(a, b)
#define BORVEN_NAME(suffix) BORVEN_PASTE(BORVEN_LABEL, suffix)

extern unsigned long BORVEN_LABEL[];

/* Word i of the array, read through the declaration alone. */
unsigned long BORVEN_NAME(_word)(unsigned int i);

unsigned long BORVEN_NAME(_word)(unsigned int i) { return BORVEN_LABEL[i]; }
