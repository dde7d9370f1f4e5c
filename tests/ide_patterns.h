// The patterns by which IDEs pick a compiler's diagnostics out of a build
// log, for the tests of the tools' --diagnostics=gnu lines.
#pragma once

#include <string>
#include <vector>

/// The groups of VS Code's $gcc problem matcher for `line` (file, line,
/// column, severity, message), or none when it does not match.
std::vector<std::string> vs_code_gcc_groups(const std::string& line);
