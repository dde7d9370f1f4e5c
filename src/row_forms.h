// What the forms that show the CLUT row by row (the picture and the report)
// share: the rows' shape, decimal numbers, the entries' meaning to the GPU,
// and writing a text made piece by piece through the sink.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "form_facts.h"
#include "text_sink.h"
#include "tim_reader.h"

/// The GPU draws an entry of 0x0000 not at all; bit 15 is the semi-
/// transparency bit, and with it set an entry of colour 0 is drawn black.
inline constexpr std::uint16_t transparent_entry = 0x0000;
inline constexpr std::uint16_t stp_bit = 0x8000;
inline constexpr std::uint16_t opaque_black_entry = 0x8000;

/// How many of a palette's entries are transparent, have the STP bit (opaque
/// black among them) and are opaque black: what the report gives per row
/// and the page per palette.
struct entry_counts {
  std::uint64_t transparent = 0;
  std::uint64_t stp = 0;
  std::uint64_t opaque_black = 0;
  void add(std::uint16_t entry)
  {
    transparent += entry == transparent_entry;
    stp += (entry & stp_bit) != 0;
    opaque_black += entry == opaque_black_entry;
  }
};

/// Entries on one line of the report, and squares on one line of the picture.
inline constexpr std::size_t entries_per_line = 16;

inline std::uint64_t entry_count(const clut_header& header)
{
  const std::int64_t bytes = clut_entry_bytes(header);
  return bytes > 0 ? static_cast<std::uint64_t>(bytes) / 2 : 0;
}

/// Entries in a row: w, or, as a w of 0 would make no row at all, the whole
/// CLUT.
inline std::uint64_t row_length(const clut_header& header)
{
  return header.w != 0 ? header.w
                       : std::max<std::uint64_t>(entry_count(header), 1);
}

inline std::uint64_t rows_of(const clut_header& header)
{
  const std::uint64_t length = row_length(header);
  return (entry_count(header) + length - 1) / length;
}

/// Lines of entries_per_line that `entries` take.
inline std::uint64_t lines_of(std::uint64_t entries)
{
  return (entries + entries_per_line - 1) / entries_per_line;
}

inline std::uint64_t digits_of(std::uint64_t value)
{
  std::uint64_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

inline void append_number(std::string& text, std::uint64_t value)
{
  char digits[20];  // of the largest std::uint64_t
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text.append(digits + at, sizeof digits - at);
}

/// Most text that a row form appends for one entry.
inline constexpr std::size_t form_entry_chars_limit = 512;

/// Writes the text of `form_type` (made from the facts and a string it
/// appends to: its head when made, then add_entries for each piece of
/// entries, finish for the rest) through the sink.
template <typename form_type>
void write_in_pieces(const form_facts& facts)
{
  // Entries handed to the form at a time: its text for them stays far below
  // the buffer's size, so memory is as flat as for the C text.
  constexpr std::size_t piece_bytes = 512;
  static_assert(piece_bytes / 2 * form_entry_chars_limit <= text_buffer_bytes);
  std::string piece;
  piece.reserve(piece_bytes / 2 * form_entry_chars_limit);
  form_type form(facts, piece);
  for_each_block(facts.header, [&](const unsigned char* entries,
                                   std::size_t count, bool /*ends_clut*/) {
    for (std::size_t at = 0; at < count; at += piece_bytes) {
      form.add_entries(entries + at, std::min(piece_bytes, count - at));
      put_text(piece);
      piece.clear();
    }
  });
  form.finish();
  put_text(piece);
  flush_text();
}
