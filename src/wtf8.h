// The tool's text encodings: UTF-8 read and written a character at a time,
// and lossless conversion between the UTF-16 that Windows hands out and the
// byte strings the tool works with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The character of UTF-8 `text` that starts at `at`, and in `next` where
/// the next one starts; U+FFFD for an ill-formed part (an overlong form, a
/// surrogate, a stray or cut byte): the longest that starts as a character
/// could, so that valid text after it is kept whole.
char32_t code_point_at(std::string_view text, std::size_t at,
                       std::size_t& next);
/// Appends the UTF-8 bytes of `point` (a surrogate too, as its own three
/// bytes) to `bytes`.
void append_utf8(std::string& bytes, char32_t point);

/// The WTF-8 form of `text`: exactly its UTF-8 when it is valid UTF-16, and
/// an unpaired surrogate as its own three bytes, so no name is changed.
std::string wtf8_from_utf16(std::u16string_view text);
/// The UTF-16 units that wtf8_from_utf16 turned into `text`; a byte that no
/// such form holds becomes U+FFFD.
std::u16string utf16_from_wtf8(std::string_view text);

#ifdef _WIN32
/// utf16_from_wtf8 as the wide string that Windows' functions take.
inline std::wstring wide_from_wtf8(std::string_view text)
{
  const std::u16string units = utf16_from_wtf8(text);
  return std::wstring(units.begin(), units.end());
}
#endif
