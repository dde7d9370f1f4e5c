/* The tool's work without the hex digits: read the same input in the same
 * blocks, store the same 47 bytes of text per 16 bytes read (three 16-byte
 * stores, as the fastest formatter does) and write the text to standard
 * output in pieces of the same size. It reads `length` bytes from `offset`
 * on, the CLUT entries inside the very TIM the tool is timed on: the same
 * file, in the same page-cache state. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { block = 32 << 10, line = 16, line_text = 47, buffer = 192 << 10 };

int main(int argc, char** argv)
{
  if (argc != 4) return 2;
  static unsigned char in[block];
  static char text[buffer];
  size_t used = 0;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0 || lseek(fd, atol(argv[2]), SEEK_SET) < 0) return 1;
  long long left = atoll(argv[3]);
  while (left > 0) {
    const size_t want = left < block ? (size_t)left : sizeof in;
    const ssize_t n = read(fd, in, want);
    if (n <= 0) return 1;
    left -= n;
    if (sizeof text - used < (size_t)n / line * line_text + line_text) {
      if (write(1, text, used) != (ssize_t)used) return 1;
      used = 0;
    }
    for (ssize_t i = 0; i + line <= n; i += line) {
      memcpy(text + used, in + i, 16);
      memcpy(text + used + 16, in + i, 16);
      memcpy(text + used + 31, in + i, 16);
      used += line_text;
    }
  }
  return write(1, text, used) != (ssize_t)used;
}
