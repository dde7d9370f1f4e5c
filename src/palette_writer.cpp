// Writes a CLUT to out_file as C source text.
#include "palette_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "block_format.h"
#include "formatter_forms.h"
#include "host_files.h"
#include "run_control.h"

namespace {

// Text is gathered here and handed to out_file in large pieces, so a word
// costs a few stores rather than a formatted-output call, and a large CLUT
// few write calls; the size still keeps the tool's memory small and flat.
char text[text_buffer_bytes];
std::size_t text_used = 0;

// The most text that one block read from in_file turns into.
constexpr std::size_t block_text_limit =
    read_bytes_limit / line_bytes * line_chars_limit;
static_assert(read_bytes_limit % line_bytes == 0,
              "a block that is not the last holds whole lines only");
static_assert(block_text_limit <= text_buffer_bytes);

// Whether text went to out_file yet: the host may make the file it goes to
// only then (a named temporary lives no longer than it must).
bool output_started = false;

void flush_text()
{
  if (text_used == 0) return;
  if (!output_started) output_started = start_output_text(out_file);
  if (!output_started ||
      std::fwrite(text, 1, text_used, out_file) != text_used) {
    std::fputs(text_cannot_write_output, stdout);
    close_and_exit(EXIT_FAILURE);
  }
  text_used = 0;
}

void put_text(const char* data, std::size_t size)
{
  while (size != 0) {
    if (text_used == sizeof text) flush_text();
    std::size_t piece = sizeof text - text_used;
    if (piece > size) piece = size;
    std::memcpy(text + text_used, data, piece);
    text_used += piece;
    data += piece;
    size -= piece;
  }
}

template <std::size_t n>
void put_literal(const char (&literal)[n])
{
  put_text(literal, n - 1);
}

void put_text(const char* data) { put_text(data, std::strlen(data)); }

void put_number(unsigned value)
{
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%u", value);
  put_text(digits, static_cast<std::size_t>(length));
}

void put_define(const char* label, const char* suffix, std::uint16_t value)
{
  put_literal("#define ");
  put_text(label);
  put_text(suffix);
  put_number(value);
  put_literal("\r\n");
}

}  // namespace

std::uint64_t source_text_bytes(const clut_header& header, const char* label)
{
  const std::uint64_t label_chars = std::strlen(label);
  std::uint64_t length = 0;
  for (const unsigned value : {header.x, header.y, header.w, header.h})
    length +=
        std::strlen("#define ") + label_chars + std::strlen("_x ") +
        static_cast<std::uint64_t>(std::snprintf(nullptr, 0, "%u", value)) +
        std::strlen("\r\n");
  length += std::strlen("unsigned long ") + label_chars + std::strlen("[]={");
  const std::int64_t entry_bytes = clut_entry_bytes(header);
  if (entry_bytes <= 0) return length;
  // Every word but the last is followed by ",", every whole line but the
  // last by its line end, and the last word by the closing text.
  const auto words =
      (static_cast<std::uint64_t>(entry_bytes) + word_bytes - 1) / word_bytes;
  return length + words * (word_chars + 1) - 1 +
         (words - 1) / words_per_line * (sizeof line_end - 1) +
         sizeof file_end - 1;
}

void write_palette_source(const clut_header& header, const char* label)
{
  // Chosen once per run.
  const block_formatter format = chosen_formatter().format;
  put_define(label, "_x ", header.x);
  put_define(label, "_y ", header.y);
  put_define(label, "_w ", header.w);
  put_define(label, "_h ", header.h);
  put_literal("unsigned long ");
  put_text(label);
  put_literal("[]={");

  // The entries go through in blocks, each turned into text straight in the
  // buffer; the last block ends the array.
  auto left = static_cast<std::uint64_t>(clut_entry_bytes(header));
  while (left != 0) {
    const bool ends_clut = left <= read_bytes_limit;
    const std::size_t count =
        ends_clut ? static_cast<std::size_t>(left) : read_bytes_limit;
    const unsigned char* entries = read_bytes(count);
    if (sizeof text - text_used < block_text_limit) flush_text();
    text_used += format(entries, count, ends_clut, text + text_used);
    left -= count;
  }
  flush_text();
}
