// Reads the front of a TIM image: header checks, CLUT block header, report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The first word of every TIM image.
inline constexpr std::int32_t tim_identifier = 16;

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

/// The little-endian 32-bit value of the four bytes at `b`; the one place
/// where bytes of the file become numbers.
inline std::uint32_t le32_at(const unsigned char* b)
{
  return static_cast<std::uint32_t>(b[0]) |
         static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 |
         static_cast<std::uint32_t>(b[3]) << 24;
}
/// The little-endian 16-bit value of the two bytes at `b`.
inline std::uint16_t le16_at(const unsigned char* b)
{
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

/// Bytes from the file's start to the CLUT block's geometry: identifier, flag
/// word and block length.
inline constexpr std::size_t tim_front_bytes = 12;
/// How an old output file is told from a TIM image, which is never replaced.
enum class tim_rule {
  identifier,  // text, which never starts 10 00 00 00: any file that does
  kind,        // raw entries, which may: the identifier and a pixel mode
};
/// True when a file whose first `got` bytes (at most tim_front_bytes are
/// looked at) are `front` is a TIM image under `rule`: with `kind`, 8 bytes
/// or more that are the identifier and a flag word of a pixel mode some TIM
/// has, however short the rest, or 4 to 7 that begin with the identifier.
bool starts_as_tim(const unsigned char* front, std::size_t got, tim_rule rule);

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
/// What the console's GPU would do wrong with this CLUT where the header puts
/// it, one sentence each; none for a CLUT it can use as placed.
std::vector<std::string> gpu_placement_problems(const clut_header& header);
/// Checks the TIM header, reads the CLUT block header and prints the report;
/// returns only for a CLUT of a whole number of entries, with in_file at the
/// first entry.
clut_header read_clut_header();
