/* Writing alone: `size` bytes to standard output in pre-made 1 MiB pieces.
 * With "reserve", room for them is set aside first and the file is cut to
 * them at the end, as the tool does for a large text (reserve_room,
 * cut_to_text), so the two pay for the same allocation. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 3) return 2;
  enum { piece = 1 << 20 };
  static char text[piece];
  memset(text, 'x', sizeof text);
  const long long size = atoll(argv[1]);
  const int reserve = argc == 3 && strcmp(argv[2], "reserve") == 0;
  if (reserve) fallocate(1, 0, 0, (off_t)size);
  long long left = size;
  while (left > 0) {
    const size_t n = left < piece ? (size_t)left : piece;
    if (write(1, text, n) != (ssize_t)n) return 1;
    left -= (long long)n;
  }
  return reserve && ftruncate(1, (off_t)size) != 0;
}
