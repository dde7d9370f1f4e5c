// The tool's console: the report and error lines on standard output, the
// warnings and causes on standard error, or both kept in memory for the quiet
// build step.
#pragma once

#include <string>

#include "run_options.h"

/// Gives standard output its buffer before the first print, so the C library
/// asks nothing of the descriptor (a terminal is then no longer written line
/// by line: the run flushes where order matters).
void prepare_console();
/// Writes `text` to standard output.
void say(const char* text);
/// Writes `text` to standard output.
void say(const std::string& text);
/// From now on warnings and causes take `form`: the tool's own lines, or
/// "`path`:1:1: warning: `text`" and "`path`:1:1: error: `text`" (a position
/// for the whole file, as compilers give one), "borven: error: `text`" for a
/// cause that names no file.
void use_diagnostics(diagnostics_form form);
/// From now on the lines below name the program `name`, not borven: for the
/// tool's other programs, such as borven-vram (a literal, kept as given).
void use_program_name(const char* name);
/// Writes the warning `text` about the file `path` to standard error
/// ("borven: `path`: warning: `text`"), names and text escaped as
/// console_escaped does, standard output flushed first so a terminal shows
/// both in order; the lines below are escaped alike.
void warn(const std::string& path, const std::string& text);
/// Writes the warning `text` about `option`, which names no file.
void warn_about_option(const std::string& option, const std::string& text);
/// Writes the error `text` about the file `path` now, beside the cause
/// close_and_exit shows ("borven: `path`: `text`").
void tell_error(const std::string& path, const std::string& text);
/// Notes why the run is about to fail; close_and_exit shows the last one
/// noted under the error line.
void note_cause(const std::string& path, const std::string& cause);
/// Notes a cause that names no file: "borven: `text`".
void note_cause(const std::string& text);
/// note_cause with the system's text for `error` (C locale).
void note_system_cause(const std::string& path, int error);
/// note_cause with "`what`: " and the system's text for `error`, where the
/// system's text alone would not say what failed.
void note_system_cause(const std::string& path, const std::string& what,
                       int error);
/// note_cause, unless a cause is noted already.
void note_cause_if_none(const std::string& path, const std::string& cause);
/// The noted cause's text, without the names before it; empty when none.
const std::string& noted_cause();
/// Shows the noted cause, if any, and forgets it.
void tell_noted_cause();
/// Flushes standard output, reporting nothing.
void flush_console();

/// What a captured console kept: standard output and standard error, apart.
struct captured_console {
  std::string out;
  std::string err;
};
/// From now on standard output and standard error are kept in memory rather
/// than written, and `show` is given them, with the exit status, when the
/// run ends: the quiet build step's way of running the tool.
void capture_console(void (*show)(int status, const captured_console& text));
/// True once capture_console was called: the run is the quiet step's.
bool console_captured();
/// Ends the process with `status`, the console written out first.
[[noreturn]] void end_console(int status);
