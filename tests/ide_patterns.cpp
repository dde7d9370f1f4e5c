// A file of its own: GCC 12 warns of an uninitialised std::function deep in
// <regex> when it is inlined under the sanitizers (a false positive), and
// only this file is compiled without that warning.
#include "ide_patterns.h"

#include <regex>

std::vector<std::string> vs_code_gcc_groups(const std::string& line)
{
  // As VS Code publishes it, a JavaScript pattern, which ECMAScript reads
  // alike.
  static const std::regex pattern(
      R"(^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error):\s+(.*)$)");
  std::smatch parts;
  if (!std::regex_match(line, parts, pattern)) return {};
  std::vector<std::string> groups;
  for (std::size_t i = 1; i < parts.size(); ++i) groups.push_back(parts[i]);
  return groups;
}
