// borven-vram: the TIMs of each resident set read, checked together, and
// the findings shown on standard error.
#pragma once

#include <string>
#include <vector>

/// Runs `borven-vram` on `args` (the program's name not among them), file
/// names as the host's file functions take them, and returns its exit
/// status: 0 when every TIM was read (and, under --strict, nothing was
/// found), 1 when one was not or --strict found something, 2 for a command
/// line it refuses.
int run_vram(const std::vector<std::string>& args);
