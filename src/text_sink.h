// The one way every form's output reaches out_file: a buffer, flushed in
// large checked writes, and the loop over the CLUT's entries in in_file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tim_reader.h"

/// Size of the buffer that gathers the text: a longer text goes to out_file
/// in more than one write.
inline constexpr std::size_t text_buffer_bytes = 192 << 10;

/// Appends `size` bytes to the output.
void put_text(const char* data, std::size_t size);
inline void put_text(std::string_view text)
{
  put_text(text.data(), text.size());
}
/// Room for at least `size` bytes (at most text_buffer_bytes) at the end of
/// the buffer, for a form that makes its text in place; text_made then
/// counts what it made there.
char* text_room(std::size_t size);
void text_made(std::size_t size);
/// Hands everything gathered to out_file; a form calls it once its text is
/// complete. A failed write ends the run.
void flush_text();
/// The first bytes that went to out_file, at most tim_rule_bytes (fewer for
/// a shorter text): what the output starts as.
std::string_view written_front();

/// Hands each block of the CLUT's entries, read in turn from in_file, to
/// `take` with whether it ends the CLUT: the one loop over the input for
/// every form. A short read ends the run.
template <typename take_block>
void for_each_block(const clut_header& header, take_block take)
{
  auto left = static_cast<std::uint64_t>(clut_entry_bytes(header));
  while (left != 0) {
    const bool ends_clut = left <= read_bytes_limit;
    const std::size_t count =
        ends_clut ? static_cast<std::size_t>(left) : read_bytes_limit;
    take(read_bytes(count), count, ends_clut);
    left -= count;
  }
}
