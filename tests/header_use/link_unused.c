/* A unit that includes the header and uses none of it, as most of a game's
   units may include a --static one: under __GNUC__ the header marks the
   array unused, so strict flags pass it in silence. */
#include BORVEN_HEADER
