// The command line as UTF-8, whatever the code page, for the Windows entries:
// the label reaches the output as UTF-8 and paths reach the wide file
// functions intact.
#pragma once

#include <string>
#include <vector>

/// Every argument of a wmain, argv[0] included, converted to UTF-8.
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
/// Runs the whole tool on arguments as utf8_arguments gives them; never
/// returns.
[[noreturn]] void run_tool_on(std::vector<std::string>& args);
