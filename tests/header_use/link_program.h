/* What the unit that includes the header offers the linked program's other
   unit, and how both print the array they see. The label is pal. */
#ifndef BORVEN_LINK_PROGRAM_H
#define BORVEN_LINK_PROGRAM_H

#ifdef __cplusplus
extern "C" {
#endif
/* Prints the defines, the entries and the placement as that unit sees them. */
void show_included(void);
unsigned long included_entries(void);
const void *included_address(void);
#ifdef __cplusplus
}
#endif

/* Decimal, so that the test compares numbers rather than hex spellings. */
#define BORVEN_SHOW_ENTRIES(unit, count)                                     \
  do {                                                                       \
    unsigned long i_;                                                        \
    printf("%s: %lu entries:", unit, (unsigned long)(count));                \
    for (i_ = 0; i_ < (count); ++i_) printf(" %lu", (unsigned long)pal[i_]); \
    printf("\n");                                                            \
  } while (0)

/* The array's address on a 4-byte boundary, which the GPU's DMA needs. A
   pointer fits an unsigned long on the hosts this runs on (LP64, ILP32). */
#define BORVEN_ADDRESS_MOD4 ((unsigned long)(const void *)pal % 4)

#endif
