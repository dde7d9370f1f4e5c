// POSIX side of console text: a terminal takes the bytes as they are.
#include <cstdio>
#include <string_view>

#include "console_host.h"

void put_console_text(std::FILE* stream, std::string_view text)
{
  std::fwrite(text.data(), 1, text.size(), stream);
}
