// The CLUT as a report (JSON): its fields, and its entries row by row with
// each row's counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "form_facts.h"
#include "row_forms.h"

/// The report's text, appended to `text`: the head when made, the entries as
/// they come, the rest at finish. The caller may hand `text` on and empty it
/// between calls.
class json_report {
 public:
  json_report(const form_facts& facts, std::string& text);
  /// Appends the text of `count` bytes of entries (even) that follow the
  /// ones added before; at most form_entry_chars_limit per entry.
  void add_entries(const unsigned char* entries, std::size_t count);
  /// Appends what follows the last entry.
  void finish();

 private:
  void add_entry(std::uint16_t entry);

  const form_facts& facts_;
  std::string& text_;
  std::uint64_t count_;    // entries in the CLUT
  std::uint64_t row_len_;  // entries in a row
  std::uint64_t index_ = 0;
  entry_counts row_counts_;  // of the row so far
};
