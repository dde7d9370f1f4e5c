// Reads the front of a TIM image: header checks, CLUT block header, report.
#include "tim_reader.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "run_control.h"

namespace {

// Flag word: bits 0-2 the pixel mode, bit 3 set when a CLUT follows. Bits
// 4-31 are reserved; tools in the field leave them set, and readers ignore
// them, so only these bits decide.
constexpr std::uint32_t pixel_mode_mask = 0x7;
constexpr std::uint32_t clut_present_bit = 0x8;
constexpr std::uint32_t pixel_mode_4bit = 0;
constexpr std::uint32_t pixel_mode_8bit = 1;
// 2 and 3 are 16-bit and 24-bit; 5 to 7 no TIM has.
constexpr std::uint32_t pixel_mode_mixed = 4;
constexpr std::size_t header_bytes = 20;  // up to the first CLUT entry

bool known_pixel_mode(std::uint32_t flags)
{
  const std::uint32_t mode = flags & pixel_mode_mask;
  return mode == pixel_mode_4bit || mode == pixel_mode_8bit;
}

// Entries are 16-bit: an empty block, or one that ends inside an entry,
// cannot be turned into a well-formed array.
bool whole_entries(std::int64_t entry_bytes)
{
  return entry_bytes > 0 && entry_bytes % 2 == 0;
}

// Bytes are taken from in_file through this block, which is never filled
// past the bytes still wanted: nothing behind the CLUT block is ever read,
// not even ahead into a buffer.
unsigned char block[read_bytes_limit];
std::size_t block_pos = 0;
std::size_t block_end = 0;
std::uint64_t bytes_wanted = header_bytes;
bool reading_header = true;

std::string hex_word(std::uint32_t word)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(word));
  return text;
}

// VRAM is 1024 x 512 entries, and the GPU addresses a CLUT's x in units of
// 16 entries.
constexpr unsigned vram_width = 1024;
constexpr unsigned vram_height = 512;
constexpr unsigned clut_x_unit = 16;

// Refills the block so that at least `count` unread bytes stand in it, or
// ends the run.
void refill(std::size_t count)
{
  const std::size_t kept = block_end - block_pos;
  for (std::size_t i = 0; i < kept; ++i) block[i] = block[block_pos + i];
  block_pos = 0;
  block_end = kept;
  std::uint64_t room = sizeof block - kept;
  if (room > bytes_wanted) room = bytes_wanted;
  const std::size_t got =
      std::fread(block + kept, 1, static_cast<std::size_t>(room), in_file);
  bytes_wanted -= got;
  block_end += got;
  if (block_end < count) {
    if (std::ferror(in_file))
      note_system_cause(in_name, errno);
    else
      note_cause(in_name, reading_header ? "the file ends inside the TIM header"
                                         : "the file ends inside the CLUT");
    fail(text_corrupt_input);
  }
}

inline void need(std::size_t count)
{
  if (block_end - block_pos < count) refill(count);
}

}  // namespace

const unsigned char* read_bytes(std::size_t count)
{
  need(count);
  const unsigned char* bytes = block + block_pos;
  block_pos += count;
  return bytes;
}

std::int32_t read_le32()
{
  need(4);
  const std::uint32_t value = le32_at(block + block_pos);
  block_pos += 4;
  return static_cast<std::int32_t>(value);  // the bit pattern, taken as signed
}

std::uint16_t read_le16()
{
  need(2);
  const std::uint16_t value = le16_at(block + block_pos);
  block_pos += 2;
  return value;
}

clut_header read_clut_header()
{
  const auto identifier = static_cast<std::uint32_t>(read_le32());
  if (identifier != tim_identifier) {
    note_cause(in_name, "the first word is " + hex_word(identifier) +
                            ", where a TIM has 0x00000010");
    fail(text_not_tim);
  }
  const auto flags = static_cast<std::uint32_t>(read_le32());
  const std::uint32_t pixel_mode = flags & pixel_mode_mask;
  if ((flags & clut_present_bit) == 0) {
    note_cause(in_name, "the flag word " + hex_word(flags) +
                            " says the image has no CLUT (bit 3 clear)");
    fail(text_not_clut_tim);
  }
  if (!known_pixel_mode(flags)) {
    note_cause(in_name, "the flag word " + hex_word(flags) +
                            " gives pixel mode " + std::to_string(pixel_mode) +
                            ", where 0 is 4-bit and 1 is 8-bit");
    fail(text_not_clut_tim);
  }

  clut_header header{};
  header.size = read_le32();
  // Printed before the geometry is read, so a file cut there still shows its
  // size (CliTest's "cut in the geometry" row pins it); the three spaces in
  // the lines below are the report's own (README "Output").
  say("\nClut size: " + std::to_string(header.size) + "\n");
  header.x = read_le16();
  header.y = read_le16();
  header.w = read_le16();
  header.h = read_le16();
  say("Clut X: " + std::to_string(header.x) +
      "   Clut Y: " + std::to_string(header.y) + "\n");
  say("Clut W: " + std::to_string(header.w) +
      "   Clut H: " + std::to_string(header.h) + "\n");
  header.pixel_bits = pixel_mode == pixel_mode_4bit ? 4 : 8;

  const std::int64_t entry_bytes = clut_entry_bytes(header);
  if (!whole_entries(entry_bytes)) {
    note_cause_if_none(
        in_name,
        entry_bytes <= 0
            ? "the CLUT block's length " + std::to_string(header.size) +
                  " leaves no room for entries after its 12-byte "
                  "header"
            : "the CLUT block's length " + std::to_string(header.size) +
                  " ends inside a 16-bit entry");
    fail(text_corrupt_input);
  }
  bytes_wanted = static_cast<std::uint64_t>(entry_bytes);
  reading_header = false;
  return header;
}

bool starts_as_tim(const unsigned char* front, std::size_t got, tim_rule rule)
{
  if (got < 4 || le32_at(front) != static_cast<std::uint32_t>(tim_identifier))
    return false;
  // Too short for a flag word: a TIM cut short all the same.
  if (rule == tim_rule::identifier || got < 8) return true;
  return (le32_at(front + 4) & pixel_mode_mask) <= pixel_mode_mixed;
}

std::vector<std::string> gpu_placement_problems(const clut_header& header)
{
  std::vector<std::string> problems;
  const unsigned x = header.x;
  const unsigned y = header.y;
  const unsigned w = header.w;
  const unsigned h = header.h;
  if (x % clut_x_unit != 0)
    problems.push_back(
        "CLUT x " + std::to_string(x) +
        " is not a multiple of 16: the GPU will read it from x " +
        std::to_string(x - x % clut_x_unit));
  if (x + w > vram_width)
    problems.push_back("CLUT x " + std::to_string(x) + " + w " +
                       std::to_string(w) +
                       " ends past VRAM's width of 1024: the GPU will read "
                       "the entries past x 1023 from x 0 on");
  if (y >= vram_height)
    problems.push_back("CLUT y " + std::to_string(y) +
                       " is outside VRAM's height of 512: the GPU will read "
                       "it from y " +
                       std::to_string(y % vram_height));
  else if (y + h > vram_height)
    problems.push_back("CLUT y " + std::to_string(y) + " + h " +
                       std::to_string(h) +
                       " ends past VRAM's height of 512: the GPU will read "
                       "the rows past y 511 from y 0 on");
  const std::int64_t entries = clut_entry_bytes(header) / 2;
  if (entries != static_cast<std::int64_t>(w) * h)
    problems.push_back("the CLUT block holds " + std::to_string(entries) +
                       " entries where w " + std::to_string(w) + " x h " +
                       std::to_string(h) + " makes " + std::to_string(w * h) +
                       ": the array and the rectangle an upload takes "
                       "disagree");
  const unsigned palette = header.pixel_bits == 4 ? 16 : 256;
  if (header.pixel_bits != 0 && w < palette)
    problems.push_back(
        "a CLUT row of " + std::to_string(w) +
        " entries is narrower than the " + std::to_string(palette) + " that " +
        std::to_string(header.pixel_bits) +
        "-bit pixels index: the GPU will read entries " + std::to_string(w) +
        " to " + std::to_string(palette - 1) +
        " from whatever lies beside the row in VRAM");
  return problems;
}
