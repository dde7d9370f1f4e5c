// A build runs the tool once per header; this step keeps its banner and
// report out of the build log unless the run fails, and leaves a header whose
// text did not change untouched, so a build tool that looks at the time stamp
// again after a rule ran (Ninja's restat) recompiles nothing for it. make
// would instead run the rule on every build while the TIM is newer, so for
// make the header is written whatever its text (--always-write).
//
// The tool's entry runs in this very process, its console kept in memory:
// the run's one way out then ends the step too, so whatever signal reaches
// the step, no header is published that its exit status does not report, and
// nothing writes after it has ended. SIGKILL, which nothing can catch, is
// the exception: landing after the rename, it leaves the new header under a
// status that reports the kill.
#include "quiet_step.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "console_escape.h"
#include "host_files.h"
#include "quiet_host.h"
#include "run_control.h"
#include "run_options.h"

namespace {

constexpr char usage[] =
    "usage: borven-quiet [--verbose] [--always-write] [--no-warnings] "
    "[borven options] "
    "<infile.tim> <outfile.h> <label>\n";

std::string tim_name;
bool verbose = false;
// Set where another step for the same TIM shows its warnings (the header's),
// so that a build shows each once.
bool no_warnings = false;
bool gnu_form = false;

// Everything the tool printed, under a line naming the TIM, so that a build
// of many headers says which one failed; on success only its warnings, under
// the same line, so a build shows a palette the GPU would draw wrongly.
// The tool's lines on standard error come escaped already; only the step's
// own naming of the TIM is escaped here.
void show_run(int status, const captured_console& text)
{
  if (status != 0) {
    std::string shown = "borven-quiet: borven failed on " +
                        console_escaped(tim_name) + " (exit status " +
                        std::to_string(status) + "):\n" + text.out;
    if (shown.back() != '\n') shown += '\n';
    write_console(stderr, shown + text.err);
    return;
  }
  if (verbose) write_console(stdout, text.out);
  if (!text.err.empty() && !no_warnings)
    write_console(stderr, "borven-quiet: borven warns on " +
                              console_escaped(tim_name) + ":\n" + text.err);
}

// `why` escaped whole, as the tool's console escapes its lines: it may hold
// the header's name or an option's text.
int refuse(const std::string& why, bool with_usage)
{
  write_console(stderr,
                (gnu_form ? "borven-quiet: error: " : "borven-quiet: ") +
                    console_escaped(why) + "\n" + (with_usage ? usage : ""));
  return 2;
}

}  // namespace

int run_quiet_step(const std::vector<std::string>& args)
{
  std::vector<std::string> own;
  const parsed_command command = parse_command(
      args, {"--verbose", "--always-write", "--no-warnings"}, &own);
  gnu_form = command.options.diagnostics == diagnostics_form::gnu;
  if (!command.error.empty()) return refuse(command.error, true);
  if (command.options.help || command.options.version)
    return refuse("runs borven for a build; borven --help shows its options",
                  true);
  if (command.positional.size() != 3) {
    write_console(stderr, usage);
    return 2;
  }
  verbose = std::find(own.begin(), own.end(), "--verbose") != own.end();
  no_warnings = std::find(own.begin(), own.end(), "--no-warnings") != own.end();
  const bool always_write =
      std::find(own.begin(), own.end(), "--always-write") != own.end();
  tim_name = command.positional[0];
  const std::string& header = command.positional[1];
  if (names_console(header))
    return refuse(
        header +
            " is the console, which the step keeps for borven's text: "
            "give the header a file",
        false);
  if (names_non_file(header))
    return refuse(header +
                      " is not a regular file: the step writes headers "
                      "to files only",
                  false);

  // The tool's own command line: its options, "--" so that a TIM whose name
  // starts with "--" stays a name, then the three arguments.
  // On this frame, which never returns, they outlive the run and its exit.
  std::vector<std::string> tool_args = {"borven"};
  tool_args.insert(tool_args.end(), command.tool_options.begin(),
                   command.tool_options.end());
  tool_args.push_back("--");
  tool_args.insert(tool_args.end(), command.positional.begin(),
                   command.positional.end());
  std::vector<char*> argv(tool_args.size() + 1, nullptr);
  std::transform(tool_args.begin(), tool_args.end(), argv.begin(),
                 [](std::string& arg) { return arg.data(); });

  // The tool's publishing step compares, so the header keeps everything the
  // tool keeps of a replaced file, and nothing of the step's is left beside
  // it.
  if (!always_write) keep_identical_output();
  capture_console(show_run);
  run_tool(static_cast<int>(tool_args.size()), argv.data());
}
