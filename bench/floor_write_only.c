/* Writing alone: `size` bytes to standard output in pre-made 1 MiB pieces. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
  if (argc != 2) return 2;
  enum { piece = 1 << 20 };
  static char text[piece];
  memset(text, 'x', sizeof text);
  long long left = atoll(argv[1]);
  while (left > 0) {
    const size_t n = left < piece ? (size_t)left : piece;
    if (write(1, text, n) != (ssize_t)n) return 1;
    left -= (long long)n;
  }
  return 0;
}
