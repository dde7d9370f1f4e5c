// The forms of the block formatter and the choice among them: for the writer
// and the tests that compare the forms, not part of the writer's interface.
#pragma once

#include <cstddef>

/// Text of `count` bytes of CLUT entries, written to `out` (room for
/// line_chars_limit per started line of line_bytes); returns its length.
/// Without `ends_clut`, count is a multiple of line_bytes and every line ends
/// in ",\r\n\t"; with it, count is even and not 0, the last line may be short
/// and end in a half word (high half 0), and "};\r\n\t" closes the array.
/// Reads nothing but `entries` and writes nothing but `out`.
using block_formatter = std::size_t (*)(const unsigned char* entries,
                                        std::size_t count, bool ends_clut,
                                        char* out);

/// One form of the formatter, by name.
struct formatter_form {
  const char* name;
  block_formatter format;
  bool (*runs_here)();  ///< whether this CPU has the instructions it needs
};
/// The forms in this build, from slowest to fastest.
struct formatter_list {
  const formatter_form* first;
  const formatter_form* last;
  const formatter_form* begin() const { return first; }
  const formatter_form* end() const { return last; }
};
formatter_list formatter_forms();
/// The fastest form this CPU runs: the one every run uses.
const formatter_form& chosen_formatter();
