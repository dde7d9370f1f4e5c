// The quiet build step: runs the tool for one header and shows its console
// text only when the run fails, and its warnings always.
#pragma once

#include <string>
#include <vector>

/// Runs `[--verbose] [--always-write] [borven options] <infile.tim>
/// <outfile.h> <label>` in this process: returns only when it refuses the
/// command line (status 2); otherwise the tool's run ends the process, with
/// its status.
int run_quiet_step(const std::vector<std::string>& args);
