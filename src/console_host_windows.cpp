// Windows side of console text: a console reads bytes in its code page, so
// UTF-8 names came out garbled ("fehlt Ã¼.tim"); its wide-character call
// shows them as typed. Pipes and files keep the UTF-8 bytes a build log has.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console_host.h"
#include "wtf8.h"

void put_console_text(std::FILE* stream, std::string_view text)
{
  const std::intptr_t os_handle = ::_get_osfhandle(::_fileno(stream));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the CRT gives it as intptr_t
  auto* const handle = reinterpret_cast<HANDLE>(os_handle);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // What the stream holds was written first.
  std::fflush(stream);
  // Line ends as text mode gives them to a pipe.
  std::wstring wide;
  for (const char16_t unit : utf16_from_wtf8(text)) {
    if (unit == u'\n') wide += L'\r';
    wide += static_cast<wchar_t>(unit);
  }
  constexpr std::size_t most_per_call = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    const auto part =
        static_cast<DWORD>(std::min(wide.size() - at, most_per_call));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data() + at, part, &written, nullptr) ||
        written == 0)
      return;
    at += written;
  }
}
