// Entry of the tool: owns the two streams and every exit of a run; only a
// signal or a console break, seen by the host files' handlers, ends it
// elsewhere.
#include "run_control.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "form_facts.h"
#include "form_table.h"
#include "gpu_checks.h"
#include "host_files.h"
#include "run_options.h"
#include "text_sink.h"
#include "tim_reader.h"

std::FILE* in_file = nullptr;
std::FILE* out_file = nullptr;
const char* in_name = "";
const char* out_name = "";

namespace {

constexpr char text_banner[] =
    "\nBORVEN --- TIM CLUT EXTRACTOR\n"
    "Version " BORVEN_VERSION "  --- TIM CLUT to C source\n";

// The part of the CLUT that the input can still deliver: a header may claim
// 2 GiB in a file of 44 bytes, and room set aside for it would be taken from
// the disk, or on tmpfs from memory, for nothing.
clut_header deliverable_part(clut_header header, std::uint64_t bytes_left)
{
  if (clut_entry_bytes(header) > static_cast<std::int64_t>(bytes_left))
    header.size = static_cast<std::int32_t>(
        static_cast<std::int64_t>(bytes_left) + clut_block_header_bytes);
  return header;
}

// Set for an output whose own first bytes may be a TIM's: the old file is
// then judged only once the new text is complete.
bool tim_check_at_end = false;
// Set when they are: a later run that writes other bytes will refuse to
// replace them, which the run that makes them says, so the wall shows in
// the first build rather than after the next palette edit.
bool output_starts_as_tim = false;

constexpr char text_tim_never_replaced[] =
    "is a TIM image, which is never replaced";
constexpr char text_raw_never_replaces_tim[] =
    "starts as a TIM image does, which is never replaced: remove it if it is "
    "an earlier raw output, or write the raw CLUT under another name";
constexpr char text_raw_starts_as_tim[] =
    "these bytes start as a TIM image does, so a run that writes "
    "other bytes here will refuse to replace them: remove the file before the "
    "next change of its palette, or write the raw CLUT under another name";

// Warned about on every run, so every build shows a palette the GPU would
// draw wrongly; an error under --strict, before the output is made.
void check_gpu_placement(const std::vector<std::string>& problems, bool strict)
{
  if (problems.empty()) return;
  if (strict) {
    say(text_gpu_cannot_use);
    for (const std::string& problem : problems) tell_error(in_name, problem);
    close_and_exit(EXIT_FAILURE);
  }
  for (const std::string& problem : problems) warn(in_name, problem);
}

}  // namespace

void fail(const char* text)
{
  say(text);
  close_and_exit(EXIT_FAILURE);
}

// The process ends here and in print_usage only. Failures are detected deep
// inside the reader and the writer; ending at once, with the output
// discarded, keeps every caller free of error paths and means no half-made
// file can ever be published.
void close_and_exit(int status)
{
  if (in_file != nullptr) std::fclose(in_file);
  in_file = nullptr;
  if (out_file != nullptr) {
    const bool closed = std::fclose(out_file) == 0;
    if (status == EXIT_SUCCESS && !closed) note_system_cause(out_name, errno);
    out_file = nullptr;
    if (status == EXIT_SUCCESS && closed && tim_check_at_end &&
        output_replaces_tim()) {
      say(text_output_is_tim);
      note_cause(out_name, text_raw_never_replaces_tim);
      status = EXIT_FAILURE;
    } else if (status == EXIT_SUCCESS && !(closed && commit_output())) {
      say(text_cannot_write_output);
      note_cause_if_none(out_name, "the text could not be put in place");
      status = EXIT_FAILURE;
    }
  }
  if (status != EXIT_SUCCESS) {
    discard_output();
    tell_noted_cause();
  } else if (output_starts_as_tim) {
    warn(out_name, text_raw_starts_as_tim);
  }
  end_console(status);
}

void print_usage()
{
  say(text_usage);
  tell_noted_cause();
  end_console(EXIT_FAILURE);
}

void run_tool(int argc, char** argv)
{
  prepare_run();
  prepare_console();
  say(text_banner);
  const parsed_command command = parse_command(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  const run_options& options = command.options;
  use_diagnostics(options.diagnostics);
  use_vram_height(options.vram_height);
  if (options.help) {
    say(text_help_usage);
    say(options_help());
    end_console(EXIT_SUCCESS);
  }
  if (options.version) end_console(EXIT_SUCCESS);
  // Before anything is opened: a mistyped option must not write a header of
  // a form nobody asked for.
  if (!command.error.empty()) {
    say(text_bad_option);
    note_cause(command.error);
    print_usage();
  }
  for (const std::string& ignored : command.ignored_options)
    warn_about_option(ignored, "ignored: options go before <infile>");
  if (command.positional.size() < 3) print_usage();
  // Offsets into argv, so the names stay the platform's own strings.
  const int first = argc - static_cast<int>(command.positional.size());
  in_name = argv[first];
  out_name = argv[first + 1];
  const char* const label = argv[first + 2];

  in_file = open_input(in_name);
  if (in_file == nullptr) {
    note_cause_if_none(in_name, "cannot be opened");
    fail(text_source_not_found);
  }
  // The reader and the writer buffer for themselves; stdio's read-ahead would
  // also take bytes from behind the CLUT block out of a pipe.
  std::setvbuf(in_file, nullptr, _IONBF, 0);
  // Writing would empty the input before its first byte is read.
  if (is_input_file(out_name)) {
    note_cause(out_name, std::string("names the same file as ") + in_name);
    fail(text_same_file);
  }
  const output_form& form = form_for(options.format);
  tim_check_at_end = form.may_start_as_tim;
  if (tim_check_at_end) judge_tim_by_whole_front();
  out_file = open_output(out_name);
  if (out_file == nullptr) {
    note_cause_if_none(out_name, "cannot be opened for writing");
    fail(text_cannot_open_output);
  }
  // A glob typed by mistake, or another mount of the input, can name an
  // image where the header should go; only after the checks above, so an
  // output they refuse keeps its message.
  if (!tim_check_at_end && output_replaces_tim()) {
    note_cause(out_name, text_tim_never_replaced);
    fail(text_output_is_tim);
  }
  std::setvbuf(out_file, nullptr, _IONBF, 0);

  const clut_header header = read_clut_header();
  // Found once: warned about, and shown by the forms that show them.
  const form_facts facts{header,
                         options.name_given
                             ? std::string_view(options.shown_name)
                             : std::string_view(in_name),
                         label, gpu_placement_problems(header), options};
  check_gpu_placement(facts.warnings, options.strict);
  // The output may be standard output itself: the report goes before the
  // text there, as on the console.
  flush_console();
  // The input's length is asked only where the text could be long enough
  // to be given room: a small header's run makes no such call.
  if (form.text_bytes(facts) >= worth_reserving) {
    form_facts deliverable = facts;
    deliverable.header = deliverable_part(header, input_bytes_left(in_file));
    reserve_output(out_file, form.text_bytes(deliverable));
  }
  form.write(facts);
  const std::string_view front = written_front();
  output_starts_as_tim =
      tim_check_at_end && starts_as_tim(front, tim_rule::kind);
  close_and_exit(EXIT_SUCCESS);
}
