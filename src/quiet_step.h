// The quiet build step: runs the tool for one header and shows its console
// text only when the run fails.
#pragma once

#include <string>
#include <vector>

/// Runs `[--verbose] [--always-write] <infile.tim> <outfile.h> <label>`;
/// returns the exit status for the process: 0 when the header holds the
/// TIM's CLUT.
int run_quiet_step(const std::vector<std::string>& args);
