// Hands the command line to the tool as WTF-8, whatever the code page: the
// label reaches the output as UTF-8 and paths reach the wide file functions
// exactly as the system gave them, unpaired surrogates included.
#include <cwchar>
#include <string>
#include <vector>

#include "run_control.h"
#include "wtf8.h"

int wmain(int argc, wchar_t** argv)
{
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::u16string units(argv[i], argv[i] + std::wcslen(argv[i]));
    args.push_back(wtf8_from_utf16(units));
  }
  // What every Windows console program answers: "borven /?" is --help.
  if (args.size() == 2 && args[1] == "/?") args[1] = "--help";
  std::vector<char*> pointers(args.size() + 1, nullptr);  // and argv's null
  for (std::size_t i = 0; i < args.size(); ++i) pointers[i] = args[i].data();
  run_tool(argc, pointers.data());
}
