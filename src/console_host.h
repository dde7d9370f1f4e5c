// How console text reaches the screen on each host: the one place the tool
// and its quiet step write their lines through.
#pragma once

#include <cstdio>
#include <string_view>

/// Writes `text` (WTF-8) to `stream`: to a console window as characters, so
/// every name shows as typed whatever the console's code page; to a pipe or
/// a file as the bytes themselves.
void put_console_text(std::FILE* stream, std::string_view text);
