// borven-vram: the TIMs of each resident set read, checked together, the
// findings shown on standard error, and the map and report published.
//
// Only the front of each TIM is read, through the parser the tool uses, and
// every TIM is read even after one fails, so a build is told of all that is
// wrong at once.
#include "vram_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "console.h"
#include "console_escape.h"
#include "host_files.h"
#include "run_control.h"
#include "run_options.h"
#include "vram_check.h"
#include "vram_forms.h"
#include "vram_page.h"

namespace {

constexpr char usage[] =
    "usage: borven-vram [options] [--set=NAME] <tim>... "
    "[--set=NAME <tim>...]... [--show <tim>...]\n";

constexpr char options_help[] =
    "\nChecks the TIMs that are in VRAM together: CLUTs and images over one\n"
    "another, over reserved areas and past VRAM's edge.\n"
    "\nOptions (before the first TIM; -- ends them; @FILE reads arguments\n"
    "from FILE, one a line):\n"
    "  --help          this text\n"
    "  --version       the version only\n"
    "  --set=NAME      the TIMs after it form the resident set NAME; those\n"
    "                  before any --set, the set vram\n"
    "  --show          the TIMs after it are on the page but in no set,\n"
    "                  never checked against others\n"
    "  --reserve=X,Y,W,H[,NAME]\n"
    "                  an area the game keeps for itself, in 16-bit units\n"
    "                  (a frame buffer, say), in every set; any number;\n"
    "                  after --set=NAME, in that set alone\n"
    "  --vram-height=1024\n"
    "                  VRAM of 1024 rows (2 MiB), not 512\n"
    "  --strict        each warning is an error: exit status 1\n"
    "  --list          a table of every TIM's rectangles on standard output\n"
    "  --map=FILE.svg  a map of each set's VRAM, in one picture\n"
    "  --json=FILE.json\n"
    "                  the sets, their TIMs and findings as JSON\n"
    "  --page=FILE.html\n"
    "                  a page of every TIM's palette, each set's map on top;\n"
    "                  written even when a TIM cannot be read, which it marks\n"
    "  --project=NAME  the project the page names at its top\n"
    "  --no-warnings   findings and the GPU's warnings on the page and map\n"
    "                  only, not on standard error\n"
    "  --root=DIR      the outputs name TIMs under DIR relative to it\n"
    "  --build-root=DIR\n"
    "                  and those under DIR as <build>/ and the rest\n"
    "  --diagnostics=gnu\n"
    "                  warnings and causes as <file>:1:1: warning: lines,\n"
    "                  the form compilers print and IDEs read\n";

// Of the tool's options, the ones that mean something here.
constexpr const char* tool_options_taken[] = {"--help", "--version", "--strict",
                                              "--diagnostics", "--vram-height"};

bool gnu_form = false;

// The command line's fault, as borven-quiet tells its own: the usage under
// it, exit status 2.
int refuse(const std::string& why)
{
  std::fflush(stdout);
  const std::string line =
      (gnu_form ? "borven-vram: error: " : "borven-vram: ") +
      console_escaped(why) + "\n" + usage;
  std::fputs(line.c_str(), stderr);
  return 2;
}

bool starts_with(const std::string& text, const char* front)
{
  return text.compare(0, std::char_traits<char>::length(front), front) == 0;
}

// The whole stream, or as much of its front as `limit` asks; false when a
// read fails.
bool read_stream(std::FILE* stream, std::uint64_t limit, std::string& bytes)
{
  char chunk[64 << 10];
  while (bytes.size() < limit) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(sizeof chunk, limit - bytes.size()));
    const std::size_t got = std::fread(chunk, 1, want, stream);
    bytes.append(chunk, got);
    if (got < want) return std::ferror(stream) == 0;
  }
  return true;
}

// An argument file's lines: a trailing CR dropped (a list written on
// Windows), empty lines skipped, a UTF-8 byte-order mark at its start too.
bool read_argument_file(const std::string& path,
                        std::vector<std::string>& lines)
{
  std::FILE* const stream = open_input(path.c_str());
  if (stream == nullptr) return false;
  std::string text;
  const bool read = read_stream(stream, UINT64_MAX, text);
  std::fclose(stream);
  if (!read) {
    note_cause(path, "cannot be read");
    return false;
  }
  if (starts_with(text, "\xef\xbb\xbf")) text.erase(0, 3);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return true;
}

// Every @FILE before the first "--" replaced by its lines, which are taken
// as they stand: a "--" among them ends the expansion too, and a line that
// starts with @ is a name.
bool expand_argument_files(const std::vector<std::string>& args,
                           std::vector<std::string>& expanded)
{
  bool ended = false;
  for (const std::string& arg : args) {
    if (ended || arg.size() < 2 || arg[0] != '@') {
      ended = ended || arg == "--";
      expanded.push_back(arg);
      continue;
    }
    std::vector<std::string> lines;
    if (!read_argument_file(arg.substr(1), lines)) return false;
    for (const std::string& line : lines) {
      ended = ended || line == "--";
      expanded.push_back(line);
    }
  }
  return true;
}

// A number of --reserve's: decimal digits, at most `limit`.
bool take_number(const std::string& text, unsigned limit, std::uint16_t& to)
{
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long value = std::stoul(text);
  if (value > limit) return false;
  to = static_cast<std::uint16_t>(value);
  return true;
}

// --reserve=X,Y,W,H[,NAME]: empty, or why it cannot be taken.
std::string take_reserve(const std::string& arg, unsigned height,
                         reserved_area& reserved)
{
  const std::string value = arg.substr(arg.find('=') + 1);
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (at > value.size()) {
      fields.emplace_back();
      continue;
    }
    const std::size_t comma = value.find(',', at);
    fields.push_back(value.substr(at, comma - at));
    at = comma == std::string::npos ? value.size() + 1 : comma + 1;
  }
  const bool named = at <= value.size();
  vram_rect& r = reserved.area;
  if (!take_number(fields[0], vram_width, r.x) ||
      !take_number(fields[1], height, r.y) ||
      !take_number(fields[2], vram_width, r.w) ||
      !take_number(fields[3], height, r.h))
    return arg + ": needs X,Y,W,H or X,Y,W,H,NAME, in 16-bit units";
  if (r.w == 0 || r.h == 0) return arg + ": W and H must be at least 1";
  if (r.x + r.w > vram_width) return arg + ": ends past VRAM's width of 1024";
  if (r.y + r.h > height)
    return arg + ": ends past VRAM's height of " + std::to_string(height);
  reserved.name = named ? value.substr(at) : rect_text(r);
  if (reserved.name.empty()) return arg + ": needs a name after the comma";
  return std::string();
}

// A set as the command line gave it; the TIMs after --show are a group
// that is checked as no set.
struct named_set {
  std::string name;
  std::vector<std::string> paths;
  std::vector<reserved_area> reserved;  // its own, after --set=NAME
  bool checked = true;
};

// Starts the set `arg` names ("--set=NAME"): empty, or why not.
std::string start_set(const std::string& arg, std::vector<named_set>& sets)
{
  const std::string name = arg.substr(arg.find('=') + 1);
  if (name.empty()) return arg + ": needs a name";
  if (std::any_of(sets.begin(), sets.end(), [&](const named_set& set) {
        return set.checked && set.name == name;
      }))
    return arg + ": given twice";
  sets.push_back({name, {}, {}, true});
  return std::string();
}

// The TIMs, read once each however often and however spelt they are named.
class tim_reader {
 public:
  explicit tim_reader(vram_layout& layout) : layout_(layout) {}

  // The TIM's index among the layout's, or none when it cannot be checked
  // (its cause told already, once).
  std::optional<std::size_t> index_of(const std::string& path)
  {
    const auto spelt = by_path_.find(path);
    if (spelt != by_path_.end()) return spelt->second;
    const std::optional<std::size_t> index = read(path);
    by_path_[path] = index;
    return index;
  }

  bool all_read() const { return all_read_; }
  /// The name a TIM that could not be read was first given: another
  /// spelling of the same file is the same TIM.
  const std::string& spelling_of(const std::string& path) const
  {
    const auto alias = first_spelling_.find(path);
    return alias == first_spelling_.end() ? path : alias->second;
  }
  /// Why the TIM at `path`, which could not be read, could not.
  const std::string& cause_of(const std::string& path) const
  {
    return causes_.at(spelling_of(path));
  }

 private:
  std::optional<std::size_t> read(const std::string& path)
  {
    std::FILE* const stream = open_input(path.c_str());
    if (stream == nullptr) return fails(path, std::string());
    const file_identity id = identity_of(stream);
    const auto key = std::make_tuple(id.volume, id.index);
    if (id.known) {
      const auto known = by_identity_.find(key);
      if (known != by_identity_.end()) {
        std::fclose(stream);
        if (!known->second) first_spelling_[path] = broken_names_.at(key);
        return known->second;
      }
    }
    std::string bytes;
    bool read = read_stream(stream, tim_clut_front_bytes, bytes);
    if (read) read = read_stream(stream, vram_tim_bytes(bytes), bytes);
    std::fclose(stream);
    vram_tim tim;
    const std::string cause =
        read ? read_vram_tim(bytes, tim) : "cannot be read";
    std::optional<std::size_t> index;
    if (cause.empty()) {
      tim.name = path;
      index = layout_.tims.size();
      layout_.tims.push_back(std::move(tim));
    } else {
      fails(path, cause);
      if (id.known) broken_names_[key] = path;
    }
    if (id.known) by_identity_[key] = index;
    return index;
  }

  std::optional<std::size_t> fails(const std::string& path,
                                   const std::string& cause)
  {
    all_read_ = false;
    if (!cause.empty()) note_cause(path, cause);
    causes_[path] = noted_cause().empty() ? "cannot be read" : noted_cause();
    tell_noted_cause();
    return std::nullopt;
  }

  vram_layout& layout_;
  std::map<std::string, std::optional<std::size_t>> by_path_;
  std::map<std::string, std::string> causes_;
  std::map<std::string, std::string> first_spelling_;
  std::map<std::tuple<std::uint64_t, std::uint64_t>, std::string> broken_names_;
  std::map<std::tuple<std::uint64_t, std::uint64_t>, std::optional<std::size_t>>
      by_identity_;
  bool all_read_ = true;
};

// --list: a line for each rectangle of each set, its fields apart by tabs.
void print_table(const vram_layout& layout)
{
  std::string table = "set\tname\tpart\tx\ty\tw\th\tmode\n";
  const auto row = [&](const std::string& set, const std::string& name,
                       const char* part, const vram_rect& r, const char* mode) {
    table += console_escaped(set) + "\t" + console_escaped(name) + "\t" + part +
             "\t" + std::to_string(r.x) + "\t" + std::to_string(r.y) + "\t" +
             std::to_string(r.w) + "\t" + std::to_string(r.h) + "\t" + mode +
             "\n";
  };
  for (const resident_set& set : layout.sets) {
    for (const std::size_t index : set.tims) {
      const vram_tim& tim = layout.tims[index];
      if (tim.clut)
        row(set.name, tim.name, "clut", *tim.clut, pixel_mode_name(tim.mode));
      row(set.name, tim.name, "image", tim.image, pixel_mode_name(tim.mode));
    }
    for (const reserved_area& reserved : layout.reserved)
      row(set.name, reserved.name, "reserved", reserved.area, "-");
  }
  std::fputs(table.c_str(), stdout);
  std::fflush(stdout);
}

// What the command line asks for, once read.
struct vram_command {
  run_options options;
  bool list = false;
  std::string map;   // --map's file, if given
  std::string json;  // --json's
  std::string page;  // --page's
  std::string project;
  bool no_warnings = false;
  name_roots roots;
  vram_layout layout;  // its height and reserved areas
  std::vector<named_set> sets;
};

// Where an option that names a file or a directory goes; null for others.
std::string* path_option(const std::string& name, vram_command& command)
{
  if (name == "--map") return &command.map;
  if (name == "--json") return &command.json;
  if (name == "--page") return &command.page;
  if (name == "--root") return &command.roots.root;
  if (name == "--build-root") return &command.roots.build_root;
  return nullptr;
}

// Takes `arg`, an option that names a file or a directory: empty, or why
// it cannot be taken.
std::string take_path(const std::string& arg, std::string& path)
{
  const std::string name = arg.substr(0, arg.find('='));
  if (!path.empty()) return name + ": given twice";
  path = arg.substr(name.size() + 1);
  if (path.empty()) return arg + ": needs a file or directory name";
  return std::string();
}

// --reserve=...: an area of every set before the first --set, of the set
// just started after it. Empty, or why it cannot be taken.
std::string take_reserve_arg(const std::string& arg, vram_command& command)
{
  reserved_area reserved;
  std::string why = take_reserve(arg, command.layout.height, reserved);
  if (!why.empty()) return why;
  if (command.sets.empty()) {
    command.layout.reserved.push_back(reserved);
    return std::string();
  }
  named_set& set = command.sets.back();
  if (!set.checked || !set.paths.empty())
    return arg + ": a set's own areas go right after its --set=NAME";
  set.reserved.push_back(reserved);
  return std::string();
}

// The caller's own options of borven-vram's, in the order given: empty, or
// why they cannot be taken.
std::string take_own_options(const std::vector<std::string>& own,
                             vram_command& command)
{
  for (const std::string& arg : own) {
    std::string why;
    std::string* const path =
        path_option(arg.substr(0, arg.find('=')), command);
    if (arg == "--list") {
      command.list = true;
    } else if (arg == "--no-warnings") {
      command.no_warnings = true;
    } else if (starts_with(arg, "--project=")) {
      if (!command.project.empty()) return "--project: given twice";
      command.project = arg.substr(arg.find('=') + 1);
      if (command.project.empty()) return arg + ": needs a name";
    } else if (path != nullptr) {
      why = take_path(arg, *path);
    } else if (starts_with(arg, "--reserve=")) {
      why = take_reserve_arg(arg, command);
    } else if (arg == "--show") {
      command.sets.push_back({"", {}, {}, false});
    } else {
      why = start_set(arg, command.sets);
    }
    if (!why.empty()) return why;
  }
  return std::string();
}

// The TIMs and the --set between them: empty, or why they cannot be taken.
std::string take_sets(const parsed_command& parsed, vram_command& command)
{
  bool names_only = parsed.options_ended;
  for (const std::string& arg : parsed.positional) {
    if (names_only || !starts_with(arg, "--")) {
      if (command.sets.empty()) command.sets.push_back({"vram", {}, {}, true});
      command.sets.back().paths.push_back(arg);
      continue;
    }
    std::string why;
    if (arg == "--")
      names_only = true;
    else if (starts_with(arg, "--set="))
      why = start_set(arg, command.sets);
    else if (arg == "--show")
      command.sets.push_back({"", {}, {}, false});
    else if (starts_with(arg, "--reserve="))
      why = take_reserve_arg(arg, command);
    else if (arg == "--set")
      why = arg + ": needs a value";
    else
      why = arg + ": options go before the first TIM";
    if (!why.empty()) return why;
  }
  return std::string();
}

// Why two of the outputs cannot be written, being one file; empty if not.
std::string same_file_twice(const vram_command& command)
{
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--map", &command.map},
      {"--json", &command.json},
      {"--page", &command.page}};
  for (std::size_t i = 0; i < std::size(outputs); ++i)
    for (std::size_t j = i + 1; j < std::size(outputs); ++j)
      if (!outputs[i].second->empty() &&
          *outputs[i].second == *outputs[j].second)
        return std::string(outputs[i].first) + " and " + outputs[j].first +
               " name the same file: " + *outputs[i].second;
  return std::string();
}

// Reads `args` into `command`: none when there is a check to run; otherwise
// the exit status, what the run had to say already said.
std::optional<int> read_command(const std::vector<std::string>& args,
                                vram_command& command)
{
  std::vector<std::string> expanded;
  if (!expand_argument_files(args, expanded)) {
    tell_noted_cause();
    std::fputs(usage, stderr);
    return 2;
  }
  std::vector<std::string> own;
  const parsed_command parsed = parse_command(
      expanded,
      {"--set=", "--reserve=", "--list", "--map=", "--json=", "--page=",
       "--project=", "--no-warnings", "--show", "--root=", "--build-root="},
      &own);
  command.options = parsed.options;
  gnu_form = parsed.options.diagnostics == diagnostics_form::gnu;
  use_diagnostics(parsed.options.diagnostics);
  if (!parsed.error.empty()) return refuse(parsed.error);
  // The tool's options that shape its header mean nothing here.
  for (const std::string& option : parsed.tool_options) {
    const std::string name = option.substr(0, option.find('='));
    if (std::find(std::begin(tool_options_taken), std::end(tool_options_taken),
                  name) == std::end(tool_options_taken))
      return refuse(name + ": unknown option");
  }
  if (parsed.options.help) {
    std::fputs(usage, stdout);
    std::fputs(options_help, stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::fputs("borven-vram " BORVEN_VERSION "\n", stdout);
    return 0;
  }
  command.layout.height = parsed.options.vram_height;
  std::string why = take_own_options(own, command);
  if (why.empty()) why = take_sets(parsed, command);
  if (why.empty()) why = same_file_twice(command);
  if (why.empty() && command.page.empty() &&
      std::any_of(command.sets.begin(), command.sets.end(),
                  [](const named_set& set) { return !set.checked; }))
    why = "--show: its TIMs are for the page alone; give --page=FILE.html";
  if (!why.empty()) return refuse(why);
  const bool any_tim =
      std::any_of(command.sets.begin(), command.sets.end(),
                  [](const named_set& set) { return !set.paths.empty(); });
  if (!any_tim) {
    std::fputs(usage, stderr);
    return 2;
  }
  return std::nullopt;
}

// Each warning of every set, a pair that two sets share shown once unless
// `quiet`; true when there was one.
bool tell_findings(const vram_layout& layout, bool strict, bool quiet)
{
  std::set<std::pair<std::string, std::string>> shown;
  for (const resident_set& set : layout.sets)
    for (const vram_finding& finding : set.findings) {
      if (!finding.warning) continue;
      const std::string& path = layout.tims[finding.subject.index].name;
      std::string text = finding_text(layout, finding);
      if (!shown.emplace(path, text).second || quiet) continue;
      if (strict)
        tell_error(path, text);
      else
        warn(path, text);
    }
  return !shown.empty();
}

// Publishes `text` at `path` through the tool's one output handling: a TIM
// there is never replaced, nothing is seen there before the text is whole.
// False, the cause told, when it cannot be.
bool publish(const std::string& path, const std::string& text)
{
  out_name = path.c_str();
  std::FILE* const stream = open_output(path.c_str());
  if (stream == nullptr) {
    note_cause_if_none(path, "cannot be opened for writing");
    tell_noted_cause();
    out_name = "";
    return false;
  }
  bool done = false;
  if (output_replaces_tim()) {
    note_cause(path, "is a TIM image, which is never replaced");
  } else {
    // Unbuffered, as start_output_text asks: the one write goes to the file
    // that the host makes at that moment.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const bool started = start_output_text(stream);
    done = started &&
           std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (started && !done) note_system_cause(path, errno);
  }
  const bool closed = std::fclose(stream) == 0;
  if (done && !closed) note_system_cause(path, errno);
  done = done && closed && commit_output();
  if (!done) {
    discard_output();
    note_cause_if_none(path, "the text could not be put in place");
  }
  tell_noted_cause();
  out_name = "";
  return done;
}

// The build directory as the page names it: relative to the source tree,
// never a path of the machine the page was made on.
std::string build_directory_shown(const name_roots& roots)
{
  if (roots.build_root.empty()) return std::string();
  std::string inside =
      shown_name(roots.build_root, {roots.working_directory, roots.root, ""});
  if (roots.root.empty() || inside == roots.build_root) return outside_sources;
  return inside;
}

// The map and the report (when `whole`, every TIM read) and the page, made
// whole first, then published one after the other; one that cannot be
// after another was fails the run and says which stands, for a build
// deletes neither by itself.
bool publish_outputs(const vram_command& command, const vram_layout& checked,
                     page_facts page, bool whole)
{
  vram_layout shown = checked;
  name_roots roots = command.roots;
  roots.working_directory = working_directory();
  for (vram_tim& tim : shown.tims) tim.name = shown_name(tim.name, roots);
  std::vector<std::pair<std::string, std::string>> outputs;
  if (whole && !command.map.empty())
    outputs.emplace_back(command.map, vram_map_text(shown));
  if (whole && !command.json.empty())
    outputs.emplace_back(command.json, vram_json_text(shown));
  if (!command.page.empty()) {
    for (page_tim& tim : page.tims) tim.name = shown_name(tim.name, roots);
    page.project = command.project;
    page.version = BORVEN_VERSION;
    page.build_directory = build_directory_shown(roots);
    outputs.emplace_back(command.page, vram_page_text(shown, page));
  }
  if (outputs.empty()) return true;
  prepare_run();
  std::string published;
  for (const auto& [path, text] : outputs) {
    if (!publish(path, text)) {
      if (!published.empty())
        tell_error(path, "not written, while " + published +
                             " was: it stands as this run made it");
      return false;
    }
    published += (published.empty() ? "" : " and ") + path;
    start_next_output();
  }
  return true;
}

// The page's TIMs, each once, in the order first named.
class page_list {
 public:
  void add(const std::string& path, std::optional<std::size_t> index,
           const tim_reader& reader, page_facts& page)
  {
    if (index) {
      if (read_.insert(*index).second) page.tims.push_back({path, index, ""});
      return;
    }
    const std::string& name = reader.spelling_of(path);
    if (broken_.insert(name).second)
      page.tims.push_back({name, index, reader.cause_of(name)});
  }

 private:
  std::set<std::size_t> read_;
  std::set<std::string> broken_;
};

// Every TIM of `given` read into `layout`, each checked set with its areas
// (every set's, then its own) and TIMs, and each TIM once on the page, in
// the order first named.
void read_sets(const std::vector<named_set>& given, tim_reader& reader,
               vram_layout& layout, page_facts& page)
{
  page_list on_page;
  const std::size_t everywhere = layout.reserved.size();
  for (const named_set& named : given) {
    resident_set set;
    set.name = named.name;
    for (std::size_t area = 0; area < everywhere; ++area)
      set.reserved.push_back(area);
    for (const reserved_area& own : named.reserved) {
      set.reserved.push_back(layout.reserved.size());
      layout.reserved.push_back(own);
    }
    for (const std::string& path : named.paths) {
      const std::optional<std::size_t> index = reader.index_of(path);
      on_page.add(path, index, reader, page);
      if (index && named.checked &&
          std::find(set.tims.begin(), set.tims.end(), *index) == set.tims.end())
        set.tims.push_back(*index);
    }
    if (named.checked) layout.sets.push_back(set);
  }
}

}  // namespace

int run_vram(const std::vector<std::string>& args)
{
  use_program_name("borven-vram");
  // Told before the lists are read, so a list that cannot be read is told
  // in the form asked for on the command line.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--diagnostics=gnu") use_diagnostics(diagnostics_form::gnu);
  }
  vram_command command;
  const std::optional<int> answered = read_command(args, command);
  if (answered) return *answered;

  vram_layout& layout = command.layout;
  tim_reader reader(layout);
  page_facts page;
  read_sets(command.sets, reader, layout, page);
  const vram_layout checked = check_vram(std::move(layout));
  if (command.list) print_table(checked);
  const bool warned =
      tell_findings(checked, command.options.strict, command.no_warnings);
  // A map of some TIMs, or of a layout --strict refused, would pass for one
  // of the whole build: the old files are left as they were. The page says
  // what it lacks, so it is written all the same.
  const bool whole = reader.all_read() && !(command.options.strict && warned);
  const bool published =
      publish_outputs(command, checked, std::move(page), whole);
  return whole && published ? 0 : 1;
}
