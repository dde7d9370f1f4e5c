// Writes a CLUT to out_file as C source text, or in another of its forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "run_options.h"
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

/// Length of the whole text that write_palette_source writes for this CLUT,
/// label and options; for the formats other than C an upper bound.
std::uint64_t source_text_bytes(const clut_header& header, const char* label,
                                const run_options& options = run_options{});

/// Writes the four definitions and the array (or, with --extern, its
/// declaration) for the CLUT whose entries stand next in in_file, in the
/// form the options ask for, or the CLUT in the format they name; a failed
/// write ends the run.
void write_palette_source(const clut_header& header, const char* label,
                          const run_options& options = run_options{});
/// The first bytes that write_palette_source wrote, at most tim_rule_bytes
/// (fewer for a shorter text): what the output starts as.
std::string_view written_front();
