// Writes a CLUT to out_file as C source text.
#pragma once

#include <cstddef>

#include "tim_reader.h"

/// Words on every line of the array but its last, and the CLUT bytes (two
/// entries to a word) that they show.
inline constexpr std::size_t words_per_line = 4;
inline constexpr std::size_t line_bytes = words_per_line * 4;
/// Longest text of one line: four words of "0x" and eight digits, three
/// separators and the closing "};\r\n\t", one more than a whole line's
/// ",\r\n\t".
inline constexpr std::size_t line_chars_limit = words_per_line * 10 + 3 + 5;
/// Size of the buffer that gathers the text: a longer text goes to out_file
/// in more than one write.
inline constexpr std::size_t text_buffer_bytes = 192 << 10;

/// Text of `count` bytes of CLUT entries, written to `out` (room for
/// line_chars_limit per started line of line_bytes); returns its length.
/// Without `ends_clut`, count is a multiple of line_bytes and every line ends
/// in ",\r\n\t"; with it, count is even and not 0, the last line may be short
/// and end in a half word (high half 0), and "};\r\n\t" closes the array.
/// Reads nothing but `entries` and writes nothing but `out`.
using block_formatter = std::size_t (*)(const unsigned char* entries,
                                        std::size_t count, bool ends_clut,
                                        char* out);
/// The formatter for any host.
std::size_t format_block_portable(const unsigned char* entries,
                                  std::size_t count, bool ends_clut, char* out);
#if defined(__SSE2__)
/// The same text, its whole lines made with SSE2.
std::size_t format_block_sse2(const unsigned char* entries, std::size_t count,
                              bool ends_clut, char* out);
#endif

/// Writes the four definitions and the word array for the CLUT whose entries
/// stand next in in_file; a failed write ends the run.
void write_palette_source(const clut_header& header, const char* label);
