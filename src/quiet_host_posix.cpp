// POSIX side of the quiet build step.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "posix_output_path.h"
#include "quiet_host.h"
#include "quiet_step.h"

// Answers the quiet step's two questions about the header path before the tool runs, and writes
// out its console text.
void write_console(std::FILE* stream, const std::string& text)
{
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

bool names_console(const std::string& path)
{
  const resolved_output output = resolve_output(path);
  // A path whose links cannot be followed counts as no console.
  return output.ok && (output.descriptor == 1 || output.descriptor == 2);
}

bool names_non_file(const std::string& path)
{
  struct stat info {};
  // A missing path gives false, so a new header is accepted; a link to a FIFO gives true, since
  // stat follows links.
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

int main(int argc, char** argv)
{
  // Comes back only with a refusal's status 2; otherwise run_tool ends the process.
  return run_quiet_step(std::vector<std::string>(argv + 1, argv + argc));
}
