// The tool's console: the report and error lines on standard output, the
// warnings and causes on standard error, or both kept in memory for the quiet
// build step.
#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_escape.h"
#include "console_host.h"

namespace {

bool captured = false;
captured_console console;
void (*show_captured)(int, const captured_console&) = nullptr;
std::string cause_line;
std::string cause_text;

void write_err(const std::string& line)
{
  if (captured) {
    console.err += line;
    return;
  }
  // Standard output may be fully buffered (a pipe, a file): what it holds
  // was printed first.
  std::fflush(stdout);
  put_console_text(stderr, line);
  std::fflush(stderr);
}

diagnostics_form diagnostics = diagnostics_form::plain;
// A literal, set once: the lines name the program that prints them.
const char* program = "borven";

enum class severity { warning, error };

// What a line is about: a file, or something else the command line held.
enum class subject { file, option };

// Escaped whole, the tool's own words (printable ASCII) unchanged: a name
// also stands inside a cause ("names the same file as ..."), an option's text
// in its fault, and each line must stay one line. The gnu form gives a file
// a whole-file position, so IDEs and compilation buffers take the line for
// a compiler's and open the file as the build named it.
std::string line_of(const std::string& about, subject kind, severity level,
                    const std::string& text)
{
  const std::string name = console_escaped(about);
  const char* const word = level == severity::warning ? "warning: " : "error: ";
  if (diagnostics == diagnostics_form::gnu)
    return (kind == subject::file
                ? name + ":1:1: " + word
                : std::string(program) + ": " + word + name + ": ") +
           console_escaped(text) + "\n";
  return std::string(program) + ": " + name + ": " +
         (level == severity::warning ? word : "") + console_escaped(text) +
         "\n";
}

char out_buffer[4096];

}  // namespace

void prepare_console()
{
  if (!captured) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
}

void say(const char* text)
{
  if (captured)
    console.out += text;
  else
    put_console_text(stdout, text);
}

void say(const std::string& text) { say(text.c_str()); }

void use_diagnostics(diagnostics_form form) { diagnostics = form; }

void use_program_name(const char* name) { program = name; }

void warn(const std::string& path, const std::string& text)
{
  write_err(line_of(path, subject::file, severity::warning, text));
}

void warn_about_option(const std::string& option, const std::string& text)
{
  write_err(line_of(option, subject::option, severity::warning, text));
}

void tell_error(const std::string& path, const std::string& text)
{
  write_err(line_of(path, subject::file, severity::error, text));
}

void note_cause(const std::string& path, const std::string& cause)
{
  cause_line = line_of(path, subject::file, severity::error, cause);
  cause_text = cause;
}

void note_cause(const std::string& text)
{
  cause_line = std::string(program) +
               (diagnostics == diagnostics_form::gnu ? ": error: " : ": ") +
               console_escaped(text) + "\n";
  cause_text = text;
}

void note_system_cause(const std::string& path, int error)
{
  note_cause(path, std::strerror(error));
}

void note_system_cause(const std::string& path, const std::string& what,
                       int error)
{
  note_cause(path, what + ": " + std::strerror(error));
}

void note_cause_if_none(const std::string& path, const std::string& cause)
{
  if (cause_line.empty()) note_cause(path, cause);
}

const std::string& noted_cause() { return cause_text; }

void tell_noted_cause()
{
  if (cause_line.empty()) return;
  write_err(cause_line);
  cause_line.clear();
  cause_text.clear();
}

void flush_console()
{
  if (!captured) std::fflush(stdout);
}

void capture_console(void (*show)(int status, const captured_console& text))
{
  captured = true;
  show_captured = show;
}

bool console_captured() { return captured; }

void end_console(int status)
{
  if (captured && show_captured != nullptr) show_captured(status, console);
  std::exit(status);
}
