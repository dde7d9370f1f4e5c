// WTF-8: UTF-8 extended to the unpaired surrogates that Windows names and
// command lines may hold.
#include "wtf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

constexpr char32_t replacement = 0xfffd;

bool is_high_surrogate(char32_t unit)
{
  return unit >= 0xd800 && unit < 0xdc00;
}
bool is_low_surrogate(char32_t unit) { return unit >= 0xdc00 && unit < 0xe000; }

void append_unit(std::u16string& units, char32_t point)
{
  if (point < 0x10000) {
    units.push_back(static_cast<char16_t>(point));
  } else {
    point -= 0x10000;
    units.push_back(static_cast<char16_t>(0xd800 | point >> 10));
    units.push_back(static_cast<char16_t>(0xdc00 | (point & 0x3ff)));
  }
}

}  // namespace

void append_utf8(std::string& bytes, char32_t point)
{
  const auto byte = [&bytes](char32_t value) {
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(value)));
  };
  if (point < 0x80) {
    byte(point);
  } else if (point < 0x800) {
    byte(0xc0 | point >> 6);
    byte(0x80 | (point & 0x3f));
  } else if (point < 0x10000) {
    byte(0xe0 | point >> 12);
    byte(0x80 | (point >> 6 & 0x3f));
    byte(0x80 | (point & 0x3f));
  } else {
    byte(0xf0 | point >> 18);
    byte(0x80 | (point >> 12 & 0x3f));
    byte(0x80 | (point >> 6 & 0x3f));
    byte(0x80 | (point & 0x3f));
  }
}

char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& next)
{
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned lead = byte(at);
  next = at + 1;
  if (lead < 0x80) return static_cast<char32_t>(lead);
  // The bytes that follow the lead, and the range of the second, narrower
  // where an overlong form or a surrogate would start.
  struct lead_form {
    unsigned first, last, follow, mask, low, high;
  };
  static constexpr lead_form forms[] = {
      {0xc2, 0xdf, 1, 0x1f, 0x80, 0xbf}, {0xe0, 0xe0, 2, 0x0f, 0xa0, 0xbf},
      {0xe1, 0xec, 2, 0x0f, 0x80, 0xbf}, {0xed, 0xed, 2, 0x0f, 0x80, 0x9f},
      {0xee, 0xef, 2, 0x0f, 0x80, 0xbf}, {0xf0, 0xf0, 3, 0x07, 0x90, 0xbf},
      {0xf1, 0xf3, 3, 0x07, 0x80, 0xbf}, {0xf4, 0xf4, 3, 0x07, 0x80, 0x8f},
  };
  const lead_form* const form = std::find_if(
      std::begin(forms), std::end(forms),
      [&](const lead_form& f) { return lead >= f.first && lead <= f.last; });
  if (form == std::end(forms)) return U'\uFFFD';
  char32_t value = lead & form->mask;
  for (unsigned i = 0; i < form->follow; ++i, ++next) {
    const unsigned low = i == 0 ? form->low : 0x80;
    const unsigned high = i == 0 ? form->high : 0xbf;
    if (next == text.size() || byte(next) < low || byte(next) > high)
      return U'\uFFFD';
    value = value << 6 | (byte(next) & 0x3f);
  }
  return value;
}

std::string wtf8_from_utf16(std::u16string_view text)
{
  std::string bytes;
  bytes.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() &&
        is_low_surrogate(text[i + 1])) {
      append_utf8(bytes,
                  0x10000 + ((unit - 0xd800) << 10) + (text[i + 1] - 0xdc00));
      ++i;
    } else {
      append_utf8(bytes, unit);  // an unpaired surrogate as it stands
    }
  }
  return bytes;
}

std::u16string utf16_from_wtf8(std::string_view text)
{
  std::u16string units;
  units.reserve(text.size());
  std::size_t i = 0;
  bool after_high_surrogate = false;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Length of the sequence, and the smallest code point that needs it:
    // anything shorter written long is not a form wtf8_from_utf16 makes.
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xc2 && lead < 0xe0) {
      length = 2;
      point = lead & 0x1f;
      least = 0x80;
    } else if (lead >= 0xe0 && lead < 0xf0) {
      length = 3;
      point = lead & 0x0f;
      least = 0x800;
    } else if (lead >= 0xf0 && lead < 0xf5) {
      length = 4;
      point = lead & 0x07;
      least = 0x10000;
    }
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xc0) == 0x80;
      point = point << 6 | (next & 0x3f);
    }
    if (!whole || point < least || point > 0x10ffff) {
      units.push_back(static_cast<char16_t>(replacement));
      after_high_surrogate = false;
      ++i;
      continue;
    }
    // A pair written as two three-byte forms is CESU-8, not WTF-8: taken as
    // it stands it would turn into a pair whose form is four bytes.
    const bool cesu_pair = after_high_surrogate && is_low_surrogate(point);
    append_unit(units, cesu_pair ? replacement : point);
    after_high_surrogate = is_high_surrogate(point);
    i += length;
  }
  return units;
}
