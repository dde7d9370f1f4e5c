// Test helper for Windows: keeps a file open, never sharing deletion, until
// its standard input ends; says "held" once it has it.
//   hold_open <path> <r|rw|w|none>   (what others may open it for: rw also
//   for writing; w and none not for reading, as an editor that is saving it)
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
  if (argc != 3) return 2;
  const DWORD share = std::wcscmp(argv[2], L"rw") == 0
                          ? FILE_SHARE_READ | FILE_SHARE_WRITE
                      : std::wcscmp(argv[2], L"w") == 0    ? FILE_SHARE_WRITE
                      : std::wcscmp(argv[2], L"none") == 0 ? 0
                                                           : FILE_SHARE_READ;
  const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  ::CloseHandle(file);
  return 0;
}
