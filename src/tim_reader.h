// Reads the front of a TIM image: header checks, CLUT block header, report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tim_front.h"

/// The CLUT block header as stored.
struct clut_header {
  std::int32_t size;  // block length in bytes, its 12-byte header included
  std::uint16_t x;
  std::uint16_t y;
  std::uint16_t w;
  std::uint16_t h;
  unsigned pixel_bits;  // 4 or 8, from the flag word; 0 when not read
};

/// Length of the CLUT block header that `size` counts in.
inline constexpr std::int64_t clut_block_header_bytes = 12;

/// Bytes of CLUT entries that the block holds, computed without wrap-around;
/// read_clut_header accepts only a positive, even count.
inline std::int64_t clut_entry_bytes(const clut_header& header)
{
  return static_cast<std::int64_t>(header.size) - clut_block_header_bytes;
}

/// Next little-endian 32-bit word of in_file, as a signed number; a short
/// read ends the run.
std::int32_t read_le32();
/// Next little-endian 16-bit field of in_file; a short read ends the run.
std::uint16_t read_le16();
/// Largest count that read_bytes takes.
inline constexpr std::size_t read_bytes_limit = 32 << 10;
/// The next `count` bytes of in_file, valid until the next read; a short
/// read ends the run.
const unsigned char* read_bytes(std::size_t count);
/// Checks the TIM header, reads the CLUT block header and prints the report;
/// returns only for a CLUT of a whole number of entries, with in_file at the
/// first entry.
clut_header read_clut_header();
