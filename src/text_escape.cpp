// Names and messages as the forms' markup holds them: JSON strings and XML
// text, from bytes that need not be valid UTF-8.
#include "text_escape.h"

#include <cstddef>

#include "wtf8.h"

namespace {

// Calls `take(code_point)` for each character of `text`, U+FFFD for each
// ill-formed part.
template <typename take_code_point>
void for_each_code_point(std::string_view text, take_code_point take)
{
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    take(code_point_at(text, at, next));
    at = next;
  }
}

constexpr char hex_digit[] = "0123456789abcdef";

}  // namespace

std::string json_string(std::string_view value)
{
  std::string text = "\"";
  for_each_code_point(value, [&](char32_t c) {
    if (c == U'"' || c == U'\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20) {
      text += "\\u00";
      text += hex_digit[c >> 4];
      text += hex_digit[c & 0xf];
    } else {
      append_utf8(text, c);
    }
  });
  return text + "\"";
}

std::string xml_text(std::string_view value)
{
  std::string text;
  for_each_code_point(value, [&](char32_t c) {
    switch (c) {
      case U'&':
        text += "&amp;";
        return;
      case U'<':
        text += "&lt;";
        return;
      case U'>':
        text += "&gt;";
        return;
      case U'"':
        text += "&quot;";
        return;
      case U'\'':
        text += "&apos;";
        return;
      default:
        break;
    }
    append_utf8(text, c < 0x20 || c == 0xfffe || c == 0xffff ? U'\uFFFD' : c);
  });
  return text;
}

std::uint64_t code_points(std::string_view text)
{
  std::uint64_t count = 0;
  for_each_code_point(text, [&](char32_t) { ++count; });
  return count;
}
