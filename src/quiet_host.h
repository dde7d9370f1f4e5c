// What the quiet build step needs of its host: telling the console's names
// and writing the captured text out.
#pragma once

#include <cstdio>
#include <string>

/// True when `path` names standard output or error, which the step takes
/// for the tool's console text: a header written there would be lost with it.
bool names_console(const std::string& path);
/// True when something other than a regular file stands at `path` (a FIFO,
/// a device): the step writes headers to files only.
bool names_non_file(const std::string& path);
/// Writes `text` to `stream` as console text.
void write_console(std::FILE* stream, const std::string& text);
