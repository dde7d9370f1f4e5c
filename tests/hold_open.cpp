// Test helper for Windows: keeps a file open, sharing reading and writing but
// not deletion, until its standard input ends; says "held" once it has it.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
  if (argc != 2) return 2;
  const HANDLE file =
      ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  ::CloseHandle(file);
  return 0;
}
