// The block formatter for any host, and the CLUT's last line for every form.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_format.h"
#include "tim_reader.h"

namespace {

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

// A whole line from its sixteen bytes of input: four words, each followed
// by ",", then CR, LF and TAB.
void format_line_portable(const unsigned char* input, char* out)
{
  for (std::size_t i = 0; i < words_per_line; ++i) {
    char* word = out + i * (word_chars + 1);
    format_word(word, le32_at(input + i * word_bytes));
    word[word_chars] = item_separator;
  }
  std::memcpy(out + whole_line_chars - (sizeof line_end - 1), line_end,
              sizeof line_end - 1);
}

}  // namespace

void format_word(char* out, std::uint32_t word)
{
  std::memcpy(out, "0x", 2);
  const std::uint64_t digits = hex_digits(word);
  std::memcpy(out + 2, &digits, sizeof digits);
}

std::size_t format_last_line(const unsigned char* input, std::size_t count,
                             char* out)
{
  const std::size_t words = (count + word_bytes - 1) / word_bytes;
  char* at = out;
  for (std::size_t i = 0; i < words; ++i) {
    const unsigned char* bytes = input + i * word_bytes;
    const bool last = i + 1 == words;
    format_word(
        at, last && count % word_bytes != 0 ? le16_at(bytes) : le32_at(bytes));
    at += word_chars;
    if (last) {
      std::memcpy(at, file_end, sizeof file_end - 1);
      at += sizeof file_end - 1;
    } else {
      *at++ = item_separator;
    }
  }
  return static_cast<std::size_t>(at - out);
}

std::size_t format_block_portable(const unsigned char* entries,
                                  std::size_t count, bool ends_clut, char* out)
{
  return format_block<format_line_portable>(entries, count, ends_clut, out);
}
