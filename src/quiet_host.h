// What the quiet build step needs of its host: running the tool with its
// console text captured, and writing that text out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

/// What the tool's run does with an existing header that already holds the
/// new text.
enum class identical_header { rewrite, keep };

/// Runs the tool's entry on `args` (input, output, label) in a child process
/// and waits for it; `text` gets all the tool printed. Returns its exit
/// status, or -1 when it could not start or did not exit (then `text` says
/// why).
int run_tool_captured(const std::vector<std::string>& args,
                      identical_header identical, std::string& text);
/// True when `path` names standard output or error, which the step takes
/// for the tool's console text: a header written there would be lost with it.
bool names_console(const std::string& path);
/// Writes `text` to `stream` byte for byte, newlines untranslated.
void write_console(std::FILE* stream, const std::string& text);
