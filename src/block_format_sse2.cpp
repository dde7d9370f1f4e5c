// The block formatter made with SSE2, part of every x86-64 CPU. Kept apart
// from the SSSE3 form: compiled for SSSE3, these intrinsics may become its
// byte shuffles (clang merges them into one), which older CPUs lack.
#include "block_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

namespace {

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

}  // namespace

std::size_t format_block_sse2(const unsigned char* entries, std::size_t count,
                              bool ends_clut, char* out)
{
  return format_block<format_line_sse2>(entries, count, ends_clut, out);
}
#endif
