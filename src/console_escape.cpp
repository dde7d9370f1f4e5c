// Names and option texts as standard error shows them: one line, nothing a
// terminal would take as a command.
#include "console_escape.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "wtf8.h"

namespace {

const char hex_digit[] = "0123456789abcdef";

void append_hex(std::string& shown, const char* prefix, unsigned value)
{
  shown += prefix;
  shown += hex_digit[value >> 4 & 0xf];
  shown += hex_digit[value & 0xf];
}

// C0, DEL and C1: a terminal acts on them, or a log reader breaks a line.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

void append_control(std::string& shown, char32_t c)
{
  if (c == U'\n')
    shown += "\\n";
  else if (c == U'\t')
    shown += "\\t";
  else if (c == U'\r')
    shown += "\\r";
  else if (c < 0x80)
    append_hex(shown, "\\x", static_cast<unsigned>(c));
  // The character, not its two UTF-8 bytes: `\xNN` above 7f would read as
  // a stray byte on POSIX, and a Windows name has no bytes at all.
  else
    append_hex(shown, "\\u00", static_cast<unsigned>(c));
}

// A Windows name as UTF-8, each unpaired surrogate as U+FFFD: there is no
// character a console could show for it.
std::string without_lone_surrogates(std::string_view wtf8)
{
  std::u16string units = utf16_from_wtf8(wtf8);
  const auto high = [](char16_t u) { return u >= 0xd800 && u < 0xdc00; };
  const auto low = [](char16_t u) { return u >= 0xdc00 && u < 0xe000; };
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (high(units[i]) && i + 1 < units.size() && low(units[i + 1]))
      ++i;
    else if (high(units[i]) || low(units[i]))
      units[i] = u'\ufffd';
  }
  return wtf8_from_utf16(units);
}

}  // namespace

std::string console_escaped(std::string_view text, name_host host)
{
  const bool windows = host == name_host::windows;
  const std::string valid = windows ? without_lone_surrogates(text) : "";
  if (windows) text = valid;
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
    const char32_t c = code_point_at(text, at, next);
    const std::string_view part = text.substr(at, next - at);
    if (c == U'\ufffd' && part != "\xef\xbf\xbd") {
      for (const char byte : part)
        append_hex(shown, "\\x", static_cast<unsigned char>(byte));
    } else if (c == U'\\' && !windows) {
      shown += "\\\\";
    } else if (is_control(c)) {
      append_control(shown, c);
    } else {
      shown += part;
    }
  }
  return shown;
}
