// Writes a CLUT to out_file as C source text.
#include "palette_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run_control.h"

namespace {

constexpr std::size_t words_per_line = 4;
constexpr char item_separator[] = ",";
constexpr char array_close[] = "};";
constexpr char line_break[] = "\r\n\t";
constexpr std::int64_t clut_block_header_bytes = 12;

// Text is gathered here and handed to out_file in large pieces, so a word
// costs a few stores rather than a formatted-output call.
char text[1 << 16];
std::size_t text_used = 0;

void flush_text()
{
  if (text_used != 0 &&
      std::fwrite(text, 1, text_used, out_file) != text_used) {
    std::fputs(text_cannot_write_output, stdout);
    close_and_exit(EXIT_FAILURE);
  }
  text_used = 0;
}

void put_text(const char* data, std::size_t size)
{
  while (size != 0) {
    if (text_used == sizeof text) flush_text();
    std::size_t piece = sizeof text - text_used;
    if (piece > size) piece = size;
    std::memcpy(text + text_used, data, piece);
    text_used += piece;
    data += piece;
    size -= piece;
  }
}

template <std::size_t n>
void put_literal(const char (&literal)[n])
{
  put_text(literal, n - 1);
}

void put_text(const char* data) { put_text(data, std::strlen(data)); }

void put_number(unsigned value)
{
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%u", value);
  put_text(digits, static_cast<std::size_t>(length));
}

void put_define(const char* label, const char* suffix, std::uint16_t value)
{
  put_literal("#define ");
  put_text(label);
  put_text(suffix);
  put_number(value);
  put_literal("\r\n");
}

constexpr std::array<char, 512> make_hex_pairs()
{
  std::array<char, 512> pairs{};
  constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 256; ++i) {
    pairs[2 * i] = digits[i >> 4];
    pairs[2 * i + 1] = digits[i & 15];
  }
  return pairs;
}

constexpr std::array<char, 512> hex_pairs = make_hex_pairs();
constexpr std::size_t word_chars = 10;  // "0x" and eight digits

// Same text as "0x%08lx" of the word taken as unsigned.
void put_word(std::uint32_t word)
{
  if (sizeof text - text_used < word_chars) flush_text();
  char* out = text + text_used;
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < 4; ++i) {
    const std::size_t byte = (word >> (24 - 8 * i)) & 0xff;
    out[2 + 2 * i] = hex_pairs[2 * byte];
    out[3 + 2 * i] = hex_pairs[2 * byte + 1];
  }
  text_used += word_chars;
}

}  // namespace

void write_palette_source(const clut_header& header, const char* label)
{
  put_define(label, "_x ", header.x);
  put_define(label, "_y ", header.y);
  put_define(label, "_w ", header.w);
  put_define(label, "_h ", header.h);
  put_literal("unsigned long ");
  put_text(label);
  put_literal("[]={");

  // Two 16-bit entries to a word; an odd last entry gets a zero high half.
  const std::uint64_t entries = static_cast<std::uint64_t>(
                                    header.size - clut_block_header_bytes) / 2;
  const std::uint64_t words = (entries + 1) / 2;
  for (std::uint64_t i = 0; i < words; ++i) {
    const bool last = i + 1 == words;
    const bool half = last && entries % 2 != 0;
    put_word(half ? read_le16() : static_cast<std::uint32_t>(read_le32()));
    if (last)
      put_literal(array_close);
    else
      put_literal(item_separator);
    if (last || (i + 1) % words_per_line == 0) put_literal(line_break);
  }
  flush_text();
}
