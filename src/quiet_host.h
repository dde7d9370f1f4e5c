// What the quiet build step needs of its host: running the tool with its
// console text captured, and reading and replacing files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

/// Runs the tool's entry on `args` (input, output, label) in a child process
/// and waits for it; `text` gets all the tool printed. Returns its exit
/// status, or -1 when it could not start or did not exit (then `text` says
/// why).
int run_tool_captured(const std::vector<std::string>& args, std::string& text);
/// True when `path` itself (not through a link) is a regular file.
bool is_plain_file(const std::string& path);
/// Reads all of `path` into `contents`; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& contents);
/// A name beside `path` that no other running step picks.
std::string temporary_beside(const std::string& path);
/// Moves `from` over `to`, with `to`'s permission bits where the host has
/// them; false when the move fails, and then `from` is still there.
bool replace_file(const std::string& from, const std::string& to);
/// Removes `path` if it is there.
void remove_file(const std::string& path);
/// Writes `text` to `stream` byte for byte, newlines untranslated.
void write_console(std::FILE* stream, const std::string& text);
