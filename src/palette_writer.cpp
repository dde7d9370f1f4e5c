// Writes a CLUT to out_file as C source text.
#include "palette_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run_control.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t words_per_line = 4;
constexpr char item_separator[] = ",";
constexpr char file_end[] = "};\r\n\t";

// Text is gathered here and handed to out_file in large pieces, so a word
// costs a few stores rather than a formatted-output call, and a large CLUT
// few write calls; the size still keeps the tool's memory small and flat.
char text[192 << 10];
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

// The eight lower-case hexadecimal digits of a word, most significant first,
// as the bytes of a 64-bit value in memory order.
std::uint64_t hex_digits(std::uint32_t word)
{
  // Spread the nibbles over the bytes, lowest nibble in the lowest byte.
  std::uint64_t x = word;
  x = (x & 0xffff0000u) << 16 | (x & 0x0000ffffu);
  x = (x & 0x0000ff000000ff00u) << 8 | (x & 0x000000ff000000ffu);
  x = (x & 0x00f000f000f000f0u) << 4 | (x & 0x000f000f000f000fu);
  // '0' + n, plus the step from '9' + 1 to 'a' for every n above 9.
  const std::uint64_t above_nine =
      (x + 0x0606060606060606u) >> 4 & 0x0101010101010101u;
  x += 0x3030303030303030u + above_nine * ('a' - '9' - 1);
  // Most significant digit first in memory, whatever the host's byte order.
  unsigned char in_order[8];
  for (int i = 0; i < 8; ++i)
    in_order[i] = static_cast<unsigned char>(x >> (56 - 8 * i));
  std::uint64_t result;
  std::memcpy(&result, in_order, sizeof result);
  return result;
}

constexpr std::size_t word_chars = 10;  // "0x" and eight digits
constexpr std::size_t word_bytes = 4;
constexpr std::size_t line_bytes = words_per_line * word_bytes;
constexpr char line_end[] = "\r\n\t";
constexpr std::size_t line_chars =
    words_per_line * (word_chars + 1) + sizeof line_end - 1;

// The same text as "0x%08lx" of the word taken as unsigned.
void format_word(char* out, std::uint32_t word)
{
  std::memcpy(out, "0x", 2);
  const std::uint64_t digits = hex_digits(word);
  std::memcpy(out + 2, &digits, sizeof digits);
}

template <std::size_t n>
void put_word(std::uint32_t word, const char (&after)[n])
{
  if (sizeof text - text_used < word_chars + n - 1) flush_text();
  format_word(text + text_used, word);
  std::memcpy(text + text_used + word_chars, after, n - 1);
  text_used += word_chars + n - 1;
}

// A whole line from its sixteen bytes of input: four words, each followed
// by ",", then CR, LF and TAB.
void put_line(const unsigned char* input)
{
  if (sizeof text - text_used < line_chars) flush_text();
  char* out = text + text_used;
#if defined(__SSE2__)
  // Nearly all the work of a large CLUT is here, so all 32 digits are made
  // at once: bytes most significant first within each word, split into
  // nibbles, each nibble turned into its digit.
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input));
  x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xb1), 0xb1);
  x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
  const __m128i low_nibbles = _mm_set1_epi8(0x0f);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), low_nibbles);
  const __m128i low = _mm_and_si128(x, low_nibbles);
  const auto to_digits = [](__m128i nibbles) {
    const __m128i above_nine = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
    const __m128i step =
        _mm_and_si128(above_nine, _mm_set1_epi8('a' - '9' - 1));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), step);
  };
  const __m128i first_two = to_digits(_mm_unpacklo_epi8(high, low));
  const __m128i last_two = to_digits(_mm_unpackhi_epi8(high, low));
  const auto put = [out](std::size_t i, __m128i digits) {
    char* word = out + i * (word_chars + 1);
    std::memcpy(word, "0x", 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(word + 2), digits);
    word[word_chars] = ',';
  };
  put(0, first_two);
  put(1, _mm_srli_si128(first_two, 8));
  put(2, last_two);
  put(3, _mm_srli_si128(last_two, 8));
#else
  for (std::size_t i = 0; i < words_per_line; ++i) {
    const unsigned char* b = input + i * word_bytes;
    format_word(out + i * (word_chars + 1),
                static_cast<std::uint32_t>(b[0]) |
                    static_cast<std::uint32_t>(b[1]) << 8 |
                    static_cast<std::uint32_t>(b[2]) << 16 |
                    static_cast<std::uint32_t>(b[3]) << 24);
    out[i * (word_chars + 1) + word_chars] = ',';
  }
#endif
  std::memcpy(out + line_chars - (sizeof line_end - 1), line_end,
              sizeof line_end - 1);
  text_used += line_chars;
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
  const std::uint64_t entries =
      static_cast<std::uint64_t>(clut_entry_bytes(header)) / 2;
  const std::uint64_t words = (entries + 1) / 2;
  // Every line but the one with the last word is a whole line of four.
  const std::uint64_t whole_lines = (words - 1) / words_per_line;
  constexpr std::uint64_t lines_per_read = read_bytes_limit / line_bytes;
  for (std::uint64_t done = 0; done < whole_lines;) {
    const std::uint64_t lines = std::min(whole_lines - done, lines_per_read);
    const unsigned char* input = read_bytes(lines * line_bytes);
    for (std::uint64_t line = 0; line < lines; ++line)
      put_line(input + line * line_bytes);
    done += lines;
  }
  for (std::uint64_t i = whole_lines * words_per_line; i < words; ++i) {
    const bool last = i + 1 == words;
    const std::uint32_t word = last && entries % 2 != 0
                                   ? read_le16()
                                   : static_cast<std::uint32_t>(read_le32());
    if (last)
      put_word(word, file_end);
    else
      put_word(word, item_separator);
  }
  flush_text();
}
