// Hands a wide command line to the tool as UTF-8.
#include "windows_arguments.h"

#include <windows.h>

#include <string>
#include <vector>

#include "run_control.h"

namespace {

std::string narrow(const wchar_t* text)
{
  // A length of -1 makes the call count the terminating null too: an empty argument gives 1 and a
  // failed call 0, and both return an empty string.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr,
                        nullptr);
  // Drops the null that the second call wrote last, so size() counts text alone.
  utf8.resize(static_cast<std::size_t>(length) - 1);
  return utf8;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv)
{
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i]));
  return args;
}

void run_tool_on(std::vector<std::string>& args)
{
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  // These pointers lead into args' own strings, which must stay unchanged while run_tool uses
  // them.
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  run_tool(static_cast<int>(args.size()), pointers.data());
}
