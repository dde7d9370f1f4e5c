// The options ahead of the three arguments, read by one parser for the tool
// and its quiet build step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "form_table.h"

/// Element type of the array.
enum class element_type { ulong, uint32, uint16 };

/// How warnings and causes are written on standard error: the tool's own
/// lines, or one line each in the form compilers give and IDEs read.
enum class diagnostics_form { plain, gnu };

/// What the options ask of a run; the defaults give the text the tool has
/// always written.
struct run_options {
  output_format format = output_format::c;
  element_type type = element_type::ulong;
  bool is_const = false;
  bool is_static = false;
  bool is_extern = false;
  bool lf = false;
  bool strict = false;
  diagnostics_form diagnostics = diagnostics_form::plain;
  /// Rows of VRAM: 512, or 1024 for the 2 MiB VRAM of some arcade boards.
  std::uint16_t vram_height = 512;
  /// The TIM's name as the output shows it, from --name; else its path.
  std::string shown_name;
  bool name_given = false;
  bool help = false;
  bool version = false;
};

/// True when the options change the text from the one a call without options
/// gets: the header is then a complete one (include guard and all).
bool complete_header(const run_options& options);

/// What the command line held.
struct parsed_command {
  run_options options;
  /// The positional arguments, in order, the ignored ones after the third
  /// included.
  std::vector<std::string> positional;
  /// The tool's options as given, in order (not those of `extra`).
  std::vector<std::string> tool_options;
  /// Options placed after the label, which are ignored.
  std::vector<std::string> ignored_options;
  /// Empty, or what was wrong: "--foo: unknown option" and the like.
  std::string error;
  /// True when "--" ended the options: no positional argument is one.
  bool options_ended = false;
};

/// Reads `args` (the program's name not among them). `extra` names options
/// the caller takes for itself, such as the quiet step's; each one given is
/// put in `taken`. A name in `extra` that ends in "=" takes a value and may
/// be given any number of times: `taken` then holds the whole argument.
parsed_command parse_command(const std::vector<std::string>& args,
                             const std::vector<std::string>& extra = {},
                             std::vector<std::string>* taken = nullptr);

/// The options' lines of --help.
std::string options_help();
