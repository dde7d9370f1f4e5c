// A build runs the tool once per header; this step keeps its banner and
// report out of the build log unless the run fails, and leaves a header whose
// text did not change untouched, so a build tool that looks at the time stamp
// again after a rule ran (Ninja's restat) recompiles nothing for it. make
// would instead run the rule on every build while the TIM is newer, so for
// make the header is written whatever its text (--always-write).
#include "quiet_step.h"

#include <cstdio>
#include <string>
#include <vector>

#include "quiet_host.h"

namespace {

constexpr char usage[] =
    "usage: borven-quiet [--verbose] [--always-write] <infile.tim> "
    "<outfile.h> <label>\n";

// Everything the tool printed, under a line naming the TIM, so that a build
// of many headers says which one failed.
int report_failure(const std::string& tim, int status, const std::string& text)
{
  std::string line = "borven-quiet: borven failed on " + tim;
  if (status > 0) line += " (exit status " + std::to_string(status) + ")";
  write_console(stderr, line + ":\n" + text);
  if (!text.empty() && text.back() != '\n') write_console(stderr, "\n");
  return 1;
}

}  // namespace

int run_quiet_step(const std::vector<std::string>& args)
{
  std::size_t first = 0;
  bool verbose = false;
  bool always_write = false;
  for (; first < args.size(); ++first) {
    if (args[first] == "--verbose") {
      verbose = true;
    } else if (args[first] == "--always-write") {
      always_write = true;
    } else {
      break;
    }
  }
  if (args.size() != first + 3) {
    write_console(stderr, usage);
    return 2;
  }
  const std::string& tim = args[first];
  if (names_console(args[first + 1])) {
    write_console(stderr, "borven-quiet: " + args[first + 1] +
                              " is the console, which the step keeps for "
                              "borven's text: give the header a file\n");
    return 2;
  }
  // The tool's own publishing step compares, so the header keeps everything
  // the tool keeps of a replaced file, and nothing of the step's is left
  // beside it.
  std::string text;
  const int status = run_tool_captured(
      {tim, args[first + 1], args[first + 2]},
      always_write ? identical_header::rewrite : identical_header::keep, text);
  if (status != 0) return report_failure(tim, status, text);
  if (verbose) write_console(stdout, text);
  return 0;
}
