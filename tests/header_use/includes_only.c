/* A unit that includes the header named by -DBORVEN_HEADER="\"file.h\"" and
   nothing else: most of a game's units may include a --static header and use
   none of it (under __GNUC__ the header marks the array unused, so strict
   flags pass it in silence), and the header's own text is checked by it. */
#include BORVEN_HEADER
