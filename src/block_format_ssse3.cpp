// The block formatter made with SSSE3's byte shuffles. The build compiles
// this file alone for SSSE3, so the binary still runs on every x86-64 CPU:
// nothing here runs before the CPU is known to have them, and the file calls
// no inline code that another file's copy could stand in for.
#include "block_format.h"

#if defined(BORVEN_SSSE3_FORM)
#include <tmmintrin.h>

#include <cstddef>

namespace {

// The whole line in three overlapping 16-byte stores: a table lookup turns
// nibbles into digits, and byte shuffles put digits, "0x", commas and the
// line end where the text wants them. Positions marked -1 take the
// constant's byte instead.
void format_line_ssse3(const unsigned char* input, char* out)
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

}  // namespace

std::size_t format_block_ssse3(const unsigned char* entries, std::size_t count,
                               bool ends_clut, char* out)
{
  return format_block<format_line_ssse3>(entries, count, ends_clut, out);
}
#endif
