// Hands the command line to the tool as UTF-8, whatever the code page.
#include "windows_arguments.h"

int wmain(int argc, wchar_t** argv)
{
  std::vector<std::string> args = utf8_arguments(argc, argv);
  run_tool_on(args);
}
