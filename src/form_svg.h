// The CLUT as a picture (SVG): a square for each entry, row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "form_facts.h"

/// The picture's text, appended to `text`: the head when made, the entries
/// as they come, the rest at finish. The caller may hand `text` on and empty
/// it between calls.
class svg_picture {
 public:
  svg_picture(const form_facts& facts, std::string& text);
  /// Appends the squares of `count` bytes of entries (even) that follow the
  /// ones added before; at most form_entry_chars_limit per entry.
  void add_entries(const unsigned char* entries, std::size_t count);
  /// Appends what follows the last entry.
  void finish();

 private:
  void add_entry(std::uint16_t entry);

  const form_facts& facts_;
  std::string& text_;
  std::uint64_t row_len_;    // entries in a row
  std::uint64_t per_line_;   // squares in a line of a row's block
  std::uint64_t rows_top_;   // where the first row's block starts
  std::uint64_t row_pitch_;  // from one row's block to the next
  std::uint64_t index_ = 0;
};
