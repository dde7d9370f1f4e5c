// What the forms of the block formatter share: the CLUT's last line and the
// one loop over a block that every form instantiates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_layout.h"

/// The same text as "0x%08lx" of `word` taken as unsigned: word_chars
/// characters at `out`.
void format_word(char* out, std::uint32_t word);

/// Text of the line with the CLUT's last word, from its 2 to 16 bytes (the
/// last word a half word when the entry count is odd); returns its length.
std::size_t format_last_line(const unsigned char* input, std::size_t count,
                             char* out);

/// A block formatter (see block_formatter) from one that turns sixteen bytes
/// into a whole line, and, where a form makes two lines at a time, one that
/// turns thirty-two into two. Give it line formatters of internal linkage
/// only: the loop then stays in the file that their instruction set was
/// compiled for, and is not merged with another file's copy.
template <void (*format_line)(const unsigned char* input, char* out),
          void (*format_two_lines)(const unsigned char* input,
                                   char* out) = nullptr>
std::size_t format_block(const unsigned char* entries, std::size_t count,
                         bool ends_clut, char* out)
{
  // Lines that end in ",\r\n\t"; the CLUT's last line is closed differently,
  // whether it is whole or short.
  const std::size_t whole_lines =
      ends_clut ? (count - 1) / line_bytes : count / line_bytes;
  std::size_t line = 0;
  if constexpr (format_two_lines != nullptr)
    for (; line + 2 <= whole_lines; line += 2)
      format_two_lines(entries + line * line_bytes,
                       out + line * whole_line_chars);
  for (; line < whole_lines; ++line)
    format_line(entries + line * line_bytes, out + line * whole_line_chars);
  std::size_t length = whole_lines * whole_line_chars;
  if (ends_clut)
    length += format_last_line(entries + whole_lines * line_bytes,
                               count - whole_lines * line_bytes, out + length);
  return length;
}

/// The forms, each in a file of its own.
std::size_t format_block_portable(const unsigned char* entries,
                                  std::size_t count, bool ends_clut, char* out);
#if defined(__SSE2__)
/// Whole lines made with SSE2, which every x86-64 CPU has.
std::size_t format_block_sse2(const unsigned char* entries, std::size_t count,
                              bool ends_clut, char* out);
#endif
#if defined(BORVEN_AVX2_FORM)
/// Two whole lines at a time made with AVX2; call it only on a CPU (and a
/// system) that has it.
std::size_t format_block_avx2(const unsigned char* entries, std::size_t count,
                              bool ends_clut, char* out);
#endif
#if defined(BORVEN_SSSE3_FORM)
/// Whole lines made with SSSE3's byte shuffles; call it only on a CPU that
/// has them.
std::size_t format_block_ssse3(const unsigned char* entries, std::size_t count,
                               bool ends_clut, char* out);
#endif
