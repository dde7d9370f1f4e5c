// The layout of today's C text that the block formatter makes: words to a
// line, the separators and the closing text, and the room a line takes.
#pragma once

#include <cstddef>

/// Words on every line of the array but its last, and the CLUT bytes (two
/// entries to a word) that they show.
inline constexpr std::size_t words_per_line = 4;
inline constexpr std::size_t word_bytes = 4;
inline constexpr std::size_t line_bytes = words_per_line * word_bytes;
inline constexpr std::size_t word_chars = 10;  // "0x" and eight digits
inline constexpr char item_separator = ',';
inline constexpr char line_end[] = "\r\n\t";
// The TAB after the last line break is part of the output the tool has
// always written (README "Output"; FourBitClutIsWrittenExactly pins it).
inline constexpr char file_end[] = "};\r\n\t";
inline constexpr std::size_t whole_line_chars =
    words_per_line * (word_chars + 1) + sizeof line_end - 1;
/// Longest text of one line: four words, three separators and the closing
/// "};\r\n\t", one more than a whole line's ",\r\n\t".
inline constexpr std::size_t line_chars_limit =
    words_per_line * word_chars + words_per_line - 1 + sizeof file_end - 1;
static_assert(line_chars_limit == whole_line_chars + 1);
