// The options ahead of the three arguments, read by one parser for the tool
// and its quiet build step.
#include "run_options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

bool complete_header(const run_options& options)
{
  return options.type != element_type::ulong || options.is_const ||
         options.is_static || options.is_extern || options.lf;
}

namespace {

// Sets `flag`, or says why it cannot be.
std::string take_flag(bool& flag, const std::string& name, bool has_value)
{
  if (has_value) return name + ": takes no value";
  if (flag) return name + ": given twice";
  flag = true;
  return std::string();
}

// One of an option's named values, such as uint16 of --type.
template <typename T>
struct choice {
  const char* value;
  T meaning;
};

// Values as a message lists them: "a, b or c".
std::string listing(const std::vector<std::string>& values)
{
  std::string listed;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) listed += i + 1 == values.size() ? " or " : ", ";
    listed += values[i];
  }
  return listed;
}

template <typename choices_type>
std::string listing(const choices_type& choices)
{
  std::vector<std::string> values(std::size(choices));
  std::transform(std::begin(choices), std::end(choices), values.begin(),
                 [](const auto& c) { return c.value; });
  return listing(values);
}

// The forms that the options shaping the C text go with.
std::string c_options_forms()
{
  std::vector<std::string> options;
  for (const output_form& form : output_forms)
    if (form.takes_c_options)
      options.push_back(std::string("--format=") + form.name);
  return listing(options);
}

// The forms that show the TIM's name.
std::string named_forms()
{
  std::vector<std::string> options;
  for (const output_form& form : output_forms)
    if (form.shows_name)
      options.push_back(std::string("--format=") + form.name);
  return listing(options);
}

// Sets `field` to the meaning of `value` among `choices`, or says why it
// cannot be; `kind` names the values in the message.
template <typename T, typename choices_type>
std::string take_choice(T& field, bool& seen, const std::string& name,
                        bool has_value, const std::string& value,
                        const choices_type& choices, const char* kind)
{
  if (!has_value || value.empty())
    return name + ": needs a value: " + listing(choices);
  if (seen) return name + ": given twice";
  seen = true;
  const auto c =
      std::find_if(std::begin(choices), std::end(choices),
                   [&](const choice<T>& each) { return value == each.value; });
  if (c == std::end(choices))
    return name + "=" + value + ": unknown " + kind + ": " + listing(choices);
  field = c->meaning;
  return std::string();
}

constexpr choice<element_type> types[] = {{"ulong", element_type::ulong},
                                          {"uint32", element_type::uint32},
                                          {"uint16", element_type::uint16}};
constexpr std::array<choice<output_format>, std::size(output_forms)>
named_formats()
{
  std::array<choice<output_format>, std::size(output_forms)> named{};
  for (std::size_t i = 0; i < named.size(); ++i)
    named[i] = {output_forms[i].name, output_forms[i].format};
  return named;
}
constexpr auto formats = named_formats();
constexpr choice<diagnostics_form> diagnostics_forms[] = {
    {"gnu", diagnostics_form::gnu}};
constexpr choice<std::uint16_t> vram_heights[] = {{"512", 512}, {"1024", 1024}};

// What the parse has met so far.
struct parse_state {
  run_options options;
  bool type_seen = false;
  bool format_seen = false;
  bool diagnostics_seen = false;
  bool vram_height_seen = false;
  // The first option given that shapes the C text alone.
  std::string c_form_option;
  std::vector<std::string> extra_seen;
};

bool shapes_c_text(const std::string& name)
{
  return name == "--type" || name == "--const" || name == "--static" ||
         name == "--extern" || name == "--lf";
}

// One of the caller's own options: a flag, given once, or one that takes a
// value (`valued`), given as often as the caller likes.
std::string take_extra(parse_state& state, const std::string& arg,
                       const std::string& name, bool has_value, bool valued)
{
  if (valued) {
    if (!has_value) return name + ": needs a value";
    state.extra_seen.push_back(arg);
    return std::string();
  }
  if (has_value) return name + ": takes no value";
  if (std::find(state.extra_seen.begin(), state.extra_seen.end(), name) !=
      state.extra_seen.end())
    return name + ": given twice";
  state.extra_seen.push_back(name);
  return std::string();
}

// One of the tool's options; empty, or what was wrong with it.
std::string take_option(parse_state& state, const std::string& name,
                        bool has_value, const std::string& value)
{
  run_options& options = state.options;
  const std::pair<const char*, bool*> flags[] = {
      {"--help", &options.help},        {"--version", &options.version},
      {"--const", &options.is_const},   {"--static", &options.is_static},
      {"--extern", &options.is_extern}, {"--lf", &options.lf},
      {"--strict", &options.strict},
  };
  const auto* const flag =
      std::find_if(std::begin(flags), std::end(flags),
                   [&](const auto& f) { return name == f.first; });
  if (flag != std::end(flags)) return take_flag(*flag->second, name, has_value);
  if (name == "--format")
    return take_choice(options.format, state.format_seen, name, has_value,
                       value, formats, "format");
  if (name == "--diagnostics")
    return take_choice(options.diagnostics, state.diagnostics_seen, name,
                       has_value, value, diagnostics_forms, "form");
  if (name == "--vram-height")
    return take_choice(options.vram_height, state.vram_height_seen, name,
                       has_value, value, vram_heights, "height");
  if (name == "--name") {
    if (!has_value || value.empty()) return name + ": needs a value";
    if (options.name_given) return name + ": given twice";
    options.name_given = true;
    options.shown_name = value;
    return std::string();
  }
  if (name == "--type")
    return take_choice(options.type, state.type_seen, name, has_value, value,
                       types, "type");
  return name + ": unknown option";
}

// The faults of options that are each well formed but do not go together.
std::string clash_of(const parse_state& state)
{
  // A header cannot both hold the only copy of its data and none of it.
  if (state.options.is_static && state.options.is_extern)
    return "--extern: cannot be combined with --static";
  // Quietly dropped, such an option would leave a build believing it asked
  // for something it did not get.
  if (!form_for(state.options.format).takes_c_options &&
      !state.c_form_option.empty())
    return state.c_form_option + ": only with " + c_options_forms();
  // A name no output shows is as quietly lost as a C option.
  if (state.options.name_given && !form_for(state.options.format).shows_name)
    return "--name: only with " + named_forms();
  return std::string();
}

// An option's text and what it does, the latter in the column where the
// other options' start; an option too long for it has its own line.
std::string help_line(const std::string& option, const char* text)
{
  constexpr std::size_t text_column = 18;
  std::string line = "  " + option;
  if (line.size() < text_column)
    line.append(text_column - line.size(), ' ');
  else
    line += "\n" + std::string(text_column, ' ');
  return line + text + "\n";
}

}  // namespace

std::string options_help()
{
  std::string help =
      "\nOptions (before <infile>; -- ends them):\n"
      "  --help          this text\n"
      "  --version       the banner only\n";
  for (const output_form& form : output_forms)
    help += help_line(std::string("--format=") + form.name, form.help);
  help += help_line("--name=TEXT",
                    "the TIM's name that svg and json show, not its path");
  return help +
         "  --type=ulong    unsigned long words, two entries each (the "
         "default)\n"
         "  --type=uint32   uint32_t words, two entries each\n"
         "  --type=uint16   uint16_t, one entry each\n"
         "  --const         a const array\n"
         "  --static        a static array: any number of files may include "
         "it\n"
         "  --extern        the definitions and an extern declaration, no "
         "data\n"
         "  --lf            LF line ends, ending in a newline\n"
         "  --strict        a CLUT the GPU cannot use as placed fails the "
         "run\n"
         "  --diagnostics=gnu\n"
         "                  warnings and causes as <file>:1:1: warning: "
         "lines,\n"
         "                  the form compilers print and IDEs read\n"
         "  --vram-height=1024\n"
         "                  VRAM of 1024 rows (2 MiB), not 512\n";
}

parsed_command parse_command(const std::vector<std::string>& args,
                             const std::vector<std::string>& extra,
                             std::vector<std::string>* taken)
{
  parsed_command command;
  parse_state state;
  std::size_t at = 0;
  for (; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (arg.compare(0, 2, "--") != 0) break;
    if (arg == "--") {
      ++at;
      command.options_ended = true;
      break;
    }
    const std::string::size_type equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? arg.substr(equals + 1) : "";
    const bool valued =
        std::find(extra.begin(), extra.end(), name + "=") != extra.end();
    const bool own =
        valued || std::find(extra.begin(), extra.end(), name) != extra.end();
    const std::string error =
        own ? take_extra(state, arg, name, has_value, valued)
            : take_option(state, name, has_value, value);
    if (!own) command.tool_options.push_back(arg);
    if (state.c_form_option.empty() && shapes_c_text(name))
      state.c_form_option = name;
    // The first fault is the one told; --help and --version still win.
    if (command.error.empty()) command.error = error;
  }
  if (command.error.empty()) command.error = clash_of(state);
  command.options = state.options;
  command.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(at),
                            args.end());
  for (std::size_t i = 3; i < command.positional.size(); ++i)
    if (command.positional[i].size() > 2 &&
        command.positional[i].compare(0, 2, "--") == 0)
      command.ignored_options.push_back(command.positional[i]);
  if (taken != nullptr) *taken = state.extra_seen;
  return command;
}
