// Reads the front of a TIM image: header checks, CLUT block header, report.
#include "tim_reader.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "run_control.h"

namespace {

// Flag word: bits 0-2 the pixel mode, bit 3 set when a CLUT follows. Bits
// 4-31 are reserved; tools in the field leave them set, and readers ignore
// them, so only these bits decide.
constexpr std::uint32_t pixel_mode_mask = 0x7;
constexpr std::uint32_t clut_present_bit = 0x8;
constexpr std::uint32_t pixel_mode_4bit = 0;
constexpr std::uint32_t pixel_mode_8bit = 1;
constexpr std::size_t header_bytes = 20;  // up to the first CLUT entry

// Bytes are taken from in_file through this block, which is never filled
// past the bytes still wanted: nothing behind the CLUT block is ever read,
// not even ahead into a buffer.
unsigned char block[read_bytes_limit];
std::size_t block_pos = 0;
std::size_t block_end = 0;
std::uint64_t bytes_wanted = header_bytes;

[[noreturn]] void fail(const char* text)
{
  std::fputs(text, stdout);
  close_and_exit(EXIT_FAILURE);
}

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
  if (block_end < count) fail(text_corrupt_input);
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
  if (read_le32() != tim_identifier) fail(text_not_tim);
  const auto flags = static_cast<std::uint32_t>(read_le32());
  const std::uint32_t pixel_mode = flags & pixel_mode_mask;
  if ((flags & clut_present_bit) == 0 ||
      (pixel_mode != pixel_mode_4bit && pixel_mode != pixel_mode_8bit))
    fail(text_not_clut_tim);

  clut_header header{};
  header.size = read_le32();
  // Printed before the geometry is read, so a file cut there still shows its
  // size (CliTest's "cut in the geometry" row pins it); the three spaces in
  // the lines below are the report's own (README "Output").
  std::printf("\nClut size: %ld\n", static_cast<long>(header.size));
  header.x = read_le16();
  header.y = read_le16();
  header.w = read_le16();
  header.h = read_le16();
  std::printf("Clut X: %ld   Clut Y: %ld\n", static_cast<long>(header.x),
              static_cast<long>(header.y));
  std::printf("Clut W: %ld   Clut H: %ld\n", static_cast<long>(header.w),
              static_cast<long>(header.h));

  // Entries are 16-bit: an empty block, or one that ends inside an entry,
  // cannot be turned into a well-formed array.
  const std::int64_t entry_bytes = clut_entry_bytes(header);
  if (entry_bytes <= 0 || entry_bytes % 2 != 0) fail(text_corrupt_input);
  bytes_wanted = static_cast<std::uint64_t>(entry_bytes);
  return header;
}
