// The CLUT's forms besides C text: a picture (SVG), a report (JSON) and the
// entries' bytes as stored (raw), made piece by piece as the entries come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run_options.h"
#include "tim_reader.h"

/// What a form shows besides the entries.
struct form_facts {
  clut_header header;
  std::string tim_name;  // as given
  std::string label;
  std::vector<std::string> warnings;  // the GPU placement problems
};

/// Most text that add_entries appends for one entry, in any form.
inline constexpr std::size_t form_entry_chars_limit = 512;

/// One run's text in `format` (not c), appended to `text`: the head when
/// made, the entries as they come, the rest at finish. The caller may hand
/// `text` on and empty it between calls.
class form_writer {
 public:
  form_writer(output_format format, const form_facts& facts, std::string& text);
  /// Appends the text of `count` bytes of entries (even) that follow the
  /// ones added before; at most form_entry_chars_limit per entry.
  void add_entries(const unsigned char* entries, std::size_t count);
  /// Appends what follows the last entry.
  void finish();

 private:
  void add_json_entry(std::uint16_t entry);
  void add_svg_entry(std::uint16_t entry);

  output_format format_;
  const form_facts& facts_;
  std::string& text_;
  std::uint64_t count_;    // entries in the CLUT
  std::uint64_t row_len_;  // entries in a row: w, or all of them for a w of 0
  std::uint64_t index_ = 0;
  std::uint64_t rows_top_ = 0;   // svg: where the first row's block starts
  std::uint64_t row_pitch_ = 0;  // svg: from one row's block to the next
  std::uint64_t transparent_ = 0;
  std::uint64_t stp_ = 0;
  std::uint64_t opaque_black_ = 0;
};

/// An upper bound on the length of the whole text form_writer makes: exact
/// for raw.
std::uint64_t form_text_bytes(output_format format, const form_facts& facts);

/// `text` as valid UTF-8: each ill-formed part (the longest that starts as a
/// character could) becomes U+FFFD, so a name of any bytes can be shown.
std::string valid_utf8(std::string_view text);
