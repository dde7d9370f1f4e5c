// Hands the command line to the tool as UTF-8, whatever the code page: the
// label reaches the output as UTF-8 and paths reach the wide file functions
// intact.
#include <windows.h>

#include <string>
#include <vector>

#include "run_control.h"

namespace {

std::string narrow(const wchar_t* text)
{
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr,
                        nullptr);
  utf8.resize(static_cast<std::size_t>(length) - 1);
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i]));
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  run_tool(argc, pointers.data());
}
