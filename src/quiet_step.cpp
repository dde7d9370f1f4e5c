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
  const std::string& header = args[first + 1];

  // Over an existing header the tool writes a file beside it, which then
  // replaces the header only if the text differs. A link, a device or a
  // missing header gets the tool's own handling of the path.
  const bool compare = !always_write && is_plain_file(header);
  const std::string written = compare ? temporary_beside(header) : header;
  std::string text;
  const int status = run_tool_captured({tim, written, args[first + 2]}, text);
  if (status != 0) {
    if (compare) remove_file(written);
    return report_failure(tim, status, text);
  }
  if (verbose) write_console(stdout, text);
  if (!compare) return 0;

  std::string old_text;
  std::string new_text;
  if (!read_whole_file(written, new_text)) {
    remove_file(written);
    write_console(stderr, "borven-quiet: cannot read " + written + "\n");
    return 1;
  }
  if (read_whole_file(header, old_text) && old_text == new_text) {
    remove_file(written);
    return 0;
  }
  if (!replace_file(written, header)) {
    remove_file(written);
    write_console(stderr, "borven-quiet: cannot replace " + header + "\n");
    return 1;
  }
  return 0;
}
