// Hands borven-vram its command line as WTF-8, as the tool gets its own, so
// names reach the wide file functions exactly as the system gave them.
#include <cwchar>
#include <string>
#include <vector>

#include "vram_program.h"
#include "wtf8.h"

int wmain(int argc, wchar_t** argv)
{
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(wtf8_from_utf16(
        std::u16string(argv[i], argv[i] + std::wcslen(argv[i]))));
  return run_vram(args);
}
