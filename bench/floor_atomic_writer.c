/* The least a run that publishes its output atomically can do: open the
 * input, read it, write a file without a name beside the output and give it
 * the output's name; with "rename", give it a temporary name and rename that
 * over the existing output. No formatting and no checks beyond failing. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
  if (argc != 4) return 2;
  static char data[4096];
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  const ssize_t size = in < 0 ? -1 : read(in, data, sizeof data);
  const int out = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (size < 0 || out < 0 || write(out, data, (size_t)size) != size) return 1;
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", out);
  if (strcmp(argv[3], "rename") != 0)
    return linkat(AT_FDCWD, path, AT_FDCWD, argv[2], AT_SYMLINK_FOLLOW) != 0;
  if (linkat(AT_FDCWD, path, AT_FDCWD, ".floor.tmp", AT_SYMLINK_FOLLOW) != 0)
    return 1;
  return rename(".floor.tmp", argv[2]) != 0;
}
