// What every form of the output is made from besides the entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_options.h"
#include "tim_reader.h"

/// The CLUT's header, its names and its problems, as the run hands them in;
/// the entries themselves stand next in in_file.
struct form_facts {
  clut_header header;
  std::string_view tim_name;  // as given
  std::string_view label;
  std::vector<std::string> warnings;  // the GPU placement problems
  run_options options;                // the shape of the C text
};
