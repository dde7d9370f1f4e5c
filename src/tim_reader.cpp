// Reads the front of a TIM image: header checks, CLUT block header, report.
#include "tim_reader.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"
#include "run_control.h"

namespace {

// Bytes are taken from in_file through this block, which is never filled
// past the bytes still wanted: nothing behind the CLUT block is ever read,
// not even ahead into a buffer.
unsigned char block[read_bytes_limit];
std::size_t block_pos = 0;
std::size_t block_end = 0;
std::uint64_t bytes_wanted = tim_clut_front_bytes;

std::string hex_word(std::uint32_t word)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(word));
  return text;
}

// Reads into the block until `count` unread bytes stand in it, or the
// input ends; what it then holds.
std::size_t fill(std::size_t count)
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
  return block_end < count ? block_end : count;
}

// The input ended, or could not be read, where `what` should stand.
[[noreturn]] void fail_short(const char* what)
{
  if (std::ferror(in_file))
    note_system_cause(in_name, errno);
  else
    note_cause(in_name, what);
  fail(text_corrupt_input);
}

void refill(std::size_t count)
{
  if (fill(count) < count) fail_short("the file ends inside the CLUT");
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
  const std::size_t got = fill(tim_clut_front_bytes);
  const tim_front front = parse_tim_front(
      std::string_view(reinterpret_cast<const char*>(block), got));
  if (front.fault == tim_fault::not_tim) {
    note_cause(in_name, "the first word is " + hex_word(front.identifier) +
                            ", where a TIM has 0x00000010");
    fail(text_not_tim);
  }
  if (front.has(tim_stage::flags) && !front.has_clut()) {
    note_cause(in_name, "the flag word " + hex_word(front.flags) +
                            " says the image has no CLUT (bit 3 clear)");
    fail(text_not_clut_tim);
  }
  const pixel_mode mode = front.mode();
  if (front.has(tim_stage::flags) && mode != pixel_mode::bits4 &&
      mode != pixel_mode::bits8) {
    note_cause(in_name, "the flag word " + hex_word(front.flags) +
                            " gives pixel mode " +
                            std::to_string(static_cast<unsigned>(mode)) +
                            ", where 0 is 4-bit and 1 is 8-bit");
    fail(text_not_clut_tim);
  }
  // Printed before the geometry is checked, so a file cut there still shows
  // its size (CliTest's "cut in the geometry" row pins it); the three spaces
  // in the lines below are the report's own (README "Output").
  const tim_block& clut = front.clut;
  if (front.has(tim_stage::clut_size))
    say("\nClut size: " + std::to_string(clut.size) + "\n");
  if (!front.has(tim_stage::clut_rectangle))
    fail_short("the file ends inside the TIM header");
  say("Clut X: " + std::to_string(clut.x) +
      "   Clut Y: " + std::to_string(clut.y) + "\n");
  say("Clut W: " + std::to_string(clut.w) +
      "   Clut H: " + std::to_string(clut.h) + "\n");
  const clut_header header{clut.size, clut.x,
                           clut.y,    clut.w,
                           clut.h,    mode == pixel_mode::bits4 ? 4u : 8u};

  const std::int64_t entry_bytes = clut_entry_bytes(header);
  if (front.fault == tim_fault::clut_length) {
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
  block_pos = tim_clut_front_bytes;
  bytes_wanted = static_cast<std::uint64_t>(entry_bytes);
  return header;
}
