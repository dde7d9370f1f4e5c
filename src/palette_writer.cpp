// Writes a CLUT to out_file as C source text.
#include "palette_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host_files.h"
#include "run_control.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
// The byte-shuffle form is compiled for SSSE3 function by function, so the
// binary itself still runs on every x86-64 CPU.
#define BORVEN_HAS_SSSE3_FORM 1
#include <tmmintrin.h>
// glibc's own view of the CPU; its header spells bool as _Bool, which
// clang's C++ does not take.
#if defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif
#endif
#if !defined(CPU_FEATURE_ACTIVE)
#include <cpuid.h>
#endif
#endif

namespace {

constexpr std::size_t word_bytes = 4;
constexpr std::size_t word_chars = 10;  // "0x" and eight digits
constexpr char item_separator = ',';
constexpr char line_end[] = "\r\n\t";
// The TAB after the last line break is part of the output the tool has
// always written (README "Output"; FourBitClutIsWrittenExactly pins it).
constexpr char file_end[] = "};\r\n\t";
constexpr std::size_t whole_line_chars =
    words_per_line * (word_chars + 1) + sizeof line_end - 1;
static_assert(line_bytes == words_per_line * word_bytes);
static_assert(line_chars_limit == whole_line_chars + 1);

// Text is gathered here and handed to out_file in large pieces, so a word
// costs a few stores rather than a formatted-output call, and a large CLUT
// few write calls; the size still keeps the tool's memory small and flat.
char text[text_buffer_bytes];
std::size_t text_used = 0;

// The most text that one block read from in_file turns into.
constexpr std::size_t block_text_limit =
    read_bytes_limit / line_bytes * line_chars_limit;
static_assert(read_bytes_limit % line_bytes == 0,
              "a block that is not the last holds whole lines only");
static_assert(block_text_limit <= text_buffer_bytes);

// Whether text went to out_file yet: the host may make the file it goes to
// only then (a named temporary lives no longer than it must).
bool output_started = false;

void flush_text()
{
  if (text_used == 0) return;
  if (!output_started) output_started = start_output_text(out_file);
  if (!output_started ||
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

// The same text as "0x%08lx" of the word taken as unsigned.
void format_word(char* out, std::uint32_t word)
{
  std::memcpy(out, "0x", 2);
  const std::uint64_t digits = hex_digits(word);
  std::memcpy(out + 2, &digits, sizeof digits);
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

#if defined(__SSE2__)
// Nearly all the work of a large CLUT is here, so all 32 digits are made at
// once: bytes most significant first within each word, split into nibbles,
// each nibble turned into its digit.
void format_line_sse2(const unsigned char* input, char* out)
{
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
    word[word_chars] = item_separator;
  };
  put(0, first_two);
  put(1, _mm_srli_si128(first_two, 8));
  put(2, last_two);
  put(3, _mm_srli_si128(last_two, 8));
  std::memcpy(out + whole_line_chars - (sizeof line_end - 1), line_end,
              sizeof line_end - 1);
}
#endif

#if defined(BORVEN_HAS_SSSE3_FORM)
// The whole line in three overlapping 16-byte stores: a table lookup turns
// nibbles into digits, and byte shuffles put digits, "0x", commas and the
// line end where the text wants them. Positions marked -1 take the
// constant's byte instead.
__attribute__((target("ssse3"))) inline void format_line_ssse3(
    const unsigned char* input, char* out)
{
  static_assert(whole_line_chars == 47, "three stores at 0, 16 and 31");
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input));
  // Most significant byte first within each word.
  x = _mm_shuffle_epi8(
      x, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  const __m128i low_nibbles = _mm_set1_epi8(0x0f);
  const __m128i digit_of =
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                    'c', 'd', 'e', 'f');
  const __m128i high = _mm_shuffle_epi8(
      digit_of, _mm_and_si128(_mm_srli_epi16(x, 4), low_nibbles));
  const __m128i low = _mm_shuffle_epi8(digit_of, _mm_and_si128(x, low_nibbles));
  // Digits of words 0 and 1, then of words 2 and 3.
  const __m128i first_two = _mm_unpacklo_epi8(high, low);
  const __m128i last_two = _mm_unpackhi_epi8(high, low);
  // out[0..15]: "0x" word 0 "," "0x" and word 1's first three digits.
  const __m128i head = _mm_or_si128(
      _mm_shuffle_epi8(first_two, _mm_setr_epi8(-1, -1, 0, 1, 2, 3, 4, 5, 6, 7,
                                                -1, -1, -1, 8, 9, 10)),
      _mm_setr_epi8('0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, ',', '0', 'x', 0, 0, 0));
  // out[16..31]: word 1's last five digits, "," "0x" and word 2.
  const __m128i middle = _mm_or_si128(
      _mm_shuffle_epi8(
          _mm_alignr_epi8(last_two, first_two, 11),
          _mm_setr_epi8(0, 1, 2, 3, 4, -1, -1, -1, 5, 6, 7, 8, 9, 10, 11, 12)),
      _mm_setr_epi8(0, 0, 0, 0, 0, ',', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0));
  // out[31..46]: word 2's last digit again, "," "0x", word 3, "," CR LF TAB.
  const __m128i tail = _mm_or_si128(
      _mm_shuffle_epi8(last_two, _mm_setr_epi8(7, -1, -1, -1, 8, 9, 10, 11, 12,
                                               13, 14, 15, -1, -1, -1, -1)),
      _mm_setr_epi8(0, ',', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, ',', '\r', '\n',
                    '\t'));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), middle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 31), tail);
}
#endif

// The line with the last word: one to four words from 2 to 16 bytes, the
// last of them a half word when the entry count is odd.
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

// Lines of the block that end in ",\r\n\t"; the last line of the CLUT is
// closed differently, whether it is whole or short.
std::size_t whole_lines_of(std::size_t count, bool ends_clut)
{
  return ends_clut ? (count - 1) / line_bytes : count / line_bytes;
}

std::size_t finish_block(const unsigned char* entries, std::size_t count,
                         bool ends_clut, std::size_t whole_lines, char* out)
{
  std::size_t length = whole_lines * whole_line_chars;
  if (ends_clut)
    length += format_last_line(entries + whole_lines * line_bytes,
                               count - whole_lines * line_bytes, out + length);
  return length;
}

template <void (*format_line)(const unsigned char*, char*)>
std::size_t format_block(const unsigned char* entries, std::size_t count,
                         bool ends_clut, char* out)
{
  const std::size_t whole_lines = whole_lines_of(count, ends_clut);
  for (std::size_t line = 0; line < whole_lines; ++line)
    format_line(entries + line * line_bytes, out + line * whole_line_chars);
  return finish_block(entries, count, ends_clut, whole_lines, out);
}

}  // namespace

std::size_t format_block_portable(const unsigned char* entries,
                                  std::size_t count, bool ends_clut, char* out)
{
  return format_block<format_line_portable>(entries, count, ends_clut, out);
}

#if defined(__SSE2__)
std::size_t format_block_sse2(const unsigned char* entries, std::size_t count,
                              bool ends_clut, char* out)
{
  return format_block<format_line_sse2>(entries, count, ends_clut, out);
}
#endif

#if defined(BORVEN_HAS_SSSE3_FORM)
// Its own loop rather than format_block's: a line formatter compiled for
// SSSE3 is inlined only into a caller compiled for it too.
namespace {

__attribute__((target("ssse3"))) std::size_t format_block_ssse3(
    const unsigned char* entries, std::size_t count, bool ends_clut, char* out)
{
  const std::size_t whole_lines = whole_lines_of(count, ends_clut);
  for (std::size_t line = 0; line < whole_lines; ++line)
    format_line_ssse3(entries + line * line_bytes,
                      out + line * whole_line_chars);
  return finish_block(entries, count, ends_clut, whole_lines, out);
}

bool cpu_has_ssse3()
{
#if defined(CPU_FEATURE_ACTIVE)
  // The C library asked the CPU at start-up; asking again costs a trap to
  // the hypervisor on a virtual machine, a few per cent of a small run.
  return CPU_FEATURE_ACTIVE(SSSE3);
#else
  unsigned regs[4] = {};
  return __get_cpuid(1, &regs[0], &regs[1], &regs[2], &regs[3]) != 0 &&
         (regs[2] & bit_SSSE3) != 0;
#endif
}

}  // namespace
#endif

namespace {

bool always() { return true; }

// From slowest to fastest.
const formatter_form all_forms[] = {
    {"portable", format_block_portable, always},
#if defined(__SSE2__)
    {"sse2", format_block_sse2, always},
#endif
#if defined(BORVEN_HAS_SSSE3_FORM)
    {"ssse3", format_block_ssse3, cpu_has_ssse3},
#endif
};

}  // namespace

formatter_list formatter_forms()
{
  return {all_forms, all_forms + sizeof all_forms / sizeof all_forms[0]};
}

const formatter_form& chosen_formatter()
{
  const formatter_form* best = &all_forms[0];
  for (const formatter_form& form : formatter_forms())
    if (form.runs_here()) best = &form;
  return *best;
}

std::uint64_t source_text_bytes(const clut_header& header, const char* label)
{
  const std::uint64_t label_chars = std::strlen(label);
  std::uint64_t length = 0;
  for (const unsigned value : {header.x, header.y, header.w, header.h})
    length +=
        std::strlen("#define ") + label_chars + std::strlen("_x ") +
        static_cast<std::uint64_t>(std::snprintf(nullptr, 0, "%u", value)) +
        std::strlen("\r\n");
  length += std::strlen("unsigned long ") + label_chars + std::strlen("[]={");
  const std::int64_t entry_bytes = clut_entry_bytes(header);
  if (entry_bytes <= 0) return length;
  // Every word but the last is followed by ",", every whole line but the
  // last by its line end, and the last word by the closing text.
  const auto words =
      (static_cast<std::uint64_t>(entry_bytes) + word_bytes - 1) / word_bytes;
  return length + words * (word_chars + 1) - 1 +
         (words - 1) / words_per_line * (sizeof line_end - 1) +
         sizeof file_end - 1;
}

void write_palette_source(const clut_header& header, const char* label)
{
  // Chosen once per run.
  const block_formatter format = chosen_formatter().format;
  put_define(label, "_x ", header.x);
  put_define(label, "_y ", header.y);
  put_define(label, "_w ", header.w);
  put_define(label, "_h ", header.h);
  put_literal("unsigned long ");
  put_text(label);
  put_literal("[]={");

  // The entries go through in blocks, each turned into text straight in the
  // buffer; the last block ends the array.
  auto left = static_cast<std::uint64_t>(clut_entry_bytes(header));
  while (left != 0) {
    const bool ends_clut = left <= read_bytes_limit;
    const std::size_t count =
        ends_clut ? static_cast<std::size_t>(left) : read_bytes_limit;
    const unsigned char* entries = read_bytes(count);
    if (sizeof text - text_used < block_text_limit) flush_text();
    text_used += format(entries, count, ends_clut, text + text_used);
    left -= count;
  }
  flush_text();
}
