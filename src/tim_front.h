// The front of a TIM image, bytes to fields: what the tool, the VRAM check
// and the rule that no TIM is ever replaced all read, with no stream, no
// global and no exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The first word of every TIM image.
inline constexpr std::uint32_t tim_identifier = 16;

/// The flag word: bits 0-2 the pixel mode, bit 3 set when a CLUT block
/// follows. Bits 4-31 are reserved; tools in the field leave them set, and
/// readers ignore them, so only these bits decide.
inline constexpr std::uint32_t pixel_mode_mask = 0x7;
inline constexpr std::uint32_t clut_present_bit = 0x8;
enum class pixel_mode : std::uint32_t {
  bits4 = 0,
  bits8 = 1,
  bits16 = 2,
  bits24 = 3,
  mixed = 4,  // 5 to 7 no TIM has
};

/// The pixel mode as the tools' texts and reports name it: "4-bit", "8-bit",
/// "16-bit", "24-bit" or "mixed".
const char* pixel_mode_name(pixel_mode mode);

/// A block's header as stored: its length in bytes, this 12-byte header
/// included (signed, as the tool has always printed it), and its rectangle
/// in 16-bit VRAM units.
struct tim_block {
  std::int32_t size = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
};
inline constexpr std::size_t tim_block_header_bytes = 12;

/// How far the front was read, in file order.
enum class tim_stage {
  nothing,
  identifier,
  flags,
  clut_size,
  clut_rectangle,
  image_size,
  image_rectangle,
};

/// Why the bytes are not the front asked for.
enum class tim_fault {
  none,
  cut_short,     // the bytes end inside a field
  not_tim,       // the first word is not the identifier
  unknown_mode,  // a pixel mode no TIM has
  clut_length,   // a CLUT block with no room for whole entries
};

/// What the bytes said, as far as they went.
struct tim_front {
  tim_fault fault = tim_fault::cut_short;
  tim_stage reached = tim_stage::nothing;  // the last field read whole
  std::uint32_t identifier = 0;
  std::uint32_t flags = 0;
  tim_block clut;   // read when the flags have the CLUT bit
  tim_block image;  // read only when asked

  bool has(tim_stage stage) const { return reached >= stage; }
  pixel_mode mode() const
  {
    return static_cast<pixel_mode>(flags & pixel_mode_mask);
  }
  bool has_clut() const { return (flags & clut_present_bit) != 0; }
};

/// Bytes from the file's start to the CLUT block's first entry.
inline constexpr std::size_t tim_clut_front_bytes = 20;

/// Reads `bytes`, the file's first ones, field by field, stopping at the
/// first fault: the identifier, the flag word, the CLUT block's header when
/// the flags have the CLUT bit, and with `with_image` the pixel block's
/// header behind the CLUT block (image_offset gives where). Nothing past
/// those headers is looked at.
tim_front parse_tim_front(std::string_view bytes, bool with_image = false);

/// Where the pixel block's header starts: behind the CLUT block when there
/// is one. Only for a front whose flags (and CLUT block header) were read
/// without a fault.
std::uint64_t image_offset(const tim_front& front);

/// Bytes of CLUT entries that the block holds, computed without wrap-around.
inline std::int64_t clut_entry_bytes(const tim_block& clut)
{
  return static_cast<std::int64_t>(clut.size) -
         static_cast<std::int64_t>(tim_block_header_bytes);
}

/// Bytes the rule below looks at: the identifier and the flag word.
inline constexpr std::size_t tim_rule_bytes = 8;
/// How an old output file is told from a TIM image, which is never replaced.
enum class tim_rule {
  identifier,  // text, which never starts 10 00 00 00: any file that does
  kind,        // raw entries, which may: the identifier and a pixel mode
};
/// True when a file that starts with `front` (its first bytes, however few)
/// is a TIM image under `rule`: with `kind`, the identifier and a flag word
/// of a pixel mode some TIM has, however short the rest, or the identifier
/// cut short before its flag word.
bool starts_as_tim(std::string_view front, tim_rule rule);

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
