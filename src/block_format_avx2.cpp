// The block formatter made with AVX2: two lines at a time, one in each
// 128-bit lane, with the same byte shuffles as the SSSE3 form. The build
// compiles this file alone for AVX2, so the binary still runs on every
// x86-64 CPU: nothing here runs before the CPU is known to have it.
#include "block_format.h"

#if defined(BORVEN_AVX2_FORM)
#include <immintrin.h>

#include <cstddef>

namespace {

// The SSSE3 form's constants, in both lanes.
__m256i both_lanes(__m128i pattern)
{
  return _mm256_broadcastsi128_si256(pattern);
}

// Lines `input` and `input + 16` into `out` and `out + whole_line_chars`.
void format_two_lines(const unsigned char* input, char* out)
{
  static_assert(whole_line_chars == 47, "three stores at 0, 16 and 31");
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input));
  x = _mm256_shuffle_epi8(
      x, both_lanes(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14,
                                  13, 12)));
  const __m256i low_nibbles = _mm256_set1_epi8(0x0f);
  const __m256i digit_of =
      both_lanes(_mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                               'a', 'b', 'c', 'd', 'e', 'f'));
  const __m256i high = _mm256_shuffle_epi8(
      digit_of, _mm256_and_si256(_mm256_srli_epi16(x, 4), low_nibbles));
  const __m256i low =
      _mm256_shuffle_epi8(digit_of, _mm256_and_si256(x, low_nibbles));
  const __m256i first_two = _mm256_unpacklo_epi8(high, low);
  const __m256i last_two = _mm256_unpackhi_epi8(high, low);
  const __m256i head = _mm256_or_si256(
      _mm256_shuffle_epi8(
          first_two, both_lanes(_mm_setr_epi8(-1, -1, 0, 1, 2, 3, 4, 5, 6, 7,
                                              -1, -1, -1, 8, 9, 10))),
      both_lanes(_mm_setr_epi8('0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, ',', '0', 'x',
                               0, 0, 0)));
  const __m256i middle = _mm256_or_si256(
      _mm256_shuffle_epi8(_mm256_alignr_epi8(last_two, first_two, 11),
                          both_lanes(_mm_setr_epi8(0, 1, 2, 3, 4, -1, -1, -1, 5,
                                                   6, 7, 8, 9, 10, 11, 12))),
      both_lanes(
          _mm_setr_epi8(0, 0, 0, 0, 0, ',', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0)));
  const __m256i tail = _mm256_or_si256(
      _mm256_shuffle_epi8(
          last_two, both_lanes(_mm_setr_epi8(7, -1, -1, -1, 8, 9, 10, 11, 12,
                                             13, 14, 15, -1, -1, -1, -1))),
      both_lanes(_mm_setr_epi8(0, ',', '0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, ',',
                               '\r', '\n', '\t')));
  char* const second = out + whole_line_chars;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(head));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                   _mm256_castsi256_si128(middle));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 31),
                   _mm256_castsi256_si128(tail));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second),
                   _mm256_extracti128_si256(head, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 16),
                   _mm256_extracti128_si256(middle, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 31),
                   _mm256_extracti128_si256(tail, 1));
}

// One line: the pair's work for a line whose partner would be read from
// past the block; the second half of the pair is written to a scratch line.
void format_one_line(const unsigned char* input, char* out)
{
  unsigned char pair[2 * line_bytes] = {};
  char lines[2 * whole_line_chars];
  for (std::size_t i = 0; i < line_bytes; ++i) pair[i] = input[i];
  format_two_lines(pair, lines);
  for (std::size_t i = 0; i < whole_line_chars; ++i) out[i] = lines[i];
}

}  // namespace

std::size_t format_block_avx2(const unsigned char* entries, std::size_t count,
                              bool ends_clut, char* out)
{
  return format_block<format_one_line, format_two_lines>(entries, count,
                                                         ends_clut, out);
}
#endif
