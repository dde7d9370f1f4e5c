// Windows side of the quiet build step: paths are WTF-8 inside, wide
// outside, as for the tool.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "console_host.h"
#include "quiet_host.h"
#include "quiet_step.h"
#include "wtf8.h"

void write_console(std::FILE* stream, const std::string& text)
{
  // Text mode: the captured lines end in "\n", and the console's in CR LF.
  put_console_text(stream, text);
  std::fflush(stream);
}

// Windows has no names for a process's own descriptors.
bool names_console(const std::string& /*path*/) { return false; }

// The tool's own run, under the step, refuses a device there.
bool names_non_file(const std::string& /*path*/) { return false; }

int wmain(int argc, wchar_t** argv)
{
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(wtf8_from_utf16(
        std::u16string(argv[i], argv[i] + std::wcslen(argv[i]))));
  return run_quiet_step(args);
}
