// What the console's GPU would do wrong with a CLUT where its header puts
// it: warnings on every run, errors under --strict, text in the SVG and JSON
// forms, all from one list made once per run.
#pragma once

#include <string>
#include <vector>

#include "tim_reader.h"

/// What the console's GPU would do wrong with this CLUT where the header puts
/// it in a VRAM of `vram_height` rows, one sentence each; none for a CLUT it
/// can use as placed.
std::vector<std::string> gpu_placement_problems(const clut_header& header,
                                                unsigned vram_height);
/// From now on the call below checks against `vram_height` rows, not 512:
/// the run's --vram-height, set once before the first check.
void use_vram_height(unsigned vram_height);
/// gpu_placement_problems for the run's VRAM height.
std::vector<std::string> gpu_placement_problems(const clut_header& header);
