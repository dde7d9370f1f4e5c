// The front of a TIM image, bytes to fields.
#include "tim_front.h"

namespace {

// The bytes, read in file order; a field is taken only when it is there
// whole.
class field_reader {
 public:
  explicit field_reader(std::string_view bytes) : bytes_(bytes) {}

  bool skip_to(std::uint64_t offset)
  {
    // An offset equal to the size passes, and the next field read then fails as cut short.
    if (offset > bytes_.size()) return false;
    at_ = static_cast<std::size_t>(offset);
    return true;
  }
  bool le32(std::uint32_t& value)
  {
    return take(4, [&](auto* b) { value = le32_at(b); });
  }
  bool le16(std::uint16_t& value)
  {
    return take(2, [&](auto* b) { value = le16_at(b); });
  }
  bool block(tim_block& block, tim_front& front, tim_stage size_stage)
  {
    std::uint32_t size = 0;
    if (!le32(size)) return false;
    block.size = static_cast<std::int32_t>(size);  // the bit pattern, signed
    // Set before the rectangle is read, so a front cut inside it still reports its size as known.
    front.reached = size_stage;
    if (!le16(block.x) || !le16(block.y) || !le16(block.w) || !le16(block.h))
      return false;
    // Relies on tim_stage listing each rectangle stage directly after its size stage: clut_size
    // gives clut_rectangle, image_size gives image_rectangle.
    front.reached = static_cast<tim_stage>(static_cast<int>(size_stage) + 1);
    return true;
  }

 private:
  template <typename use>
  bool take(std::size_t count, use read)
  {
    // Cannot wrap, since skip_to and take never move at_ past the end. A field that does not fit
    // leaves at_ and the caller's value untouched.
    if (bytes_.size() - at_ < count) return false;
    read(reinterpret_cast<const unsigned char*>(bytes_.data() + at_));
    at_ += count;
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Entries are 16-bit: an empty block, or one that ends inside an entry,
// holds no whole CLUT.
bool whole_entries(const tim_block& clut)
{
  // A size of 44 leaves 32 bytes, 16 entries; 12 leaves none, and 15 leaves 3, which ends inside
  // an entry.
  const std::int64_t bytes = clut_entry_bytes(clut);
  return bytes > 0 && bytes % 2 == 0;
}

}  // namespace

tim_front parse_tim_front(std::string_view bytes, bool with_image)
{
  // The fault starts as cut_short, so each early return below that sets no other fault reports
  // that the bytes ran out.
  tim_front front;
  field_reader read(bytes);
  if (!read.le32(front.identifier)) return front;
  front.reached = tim_stage::identifier;
  if (front.identifier != tim_identifier) {
    front.fault = tim_fault::not_tim;
    return front;
  }
  if (!read.le32(front.flags)) return front;
  front.reached = tim_stage::flags;
  if (front.mode() > pixel_mode::mixed) {
    front.fault = tim_fault::unknown_mode;
    return front;
  }
  if (front.has_clut()) {
    if (!read.block(front.clut, front, tim_stage::clut_size)) return front;
    if (!whole_entries(front.clut)) {
      front.fault = tim_fault::clut_length;
      return front;
    }
  }
  // The pixel block is found through the CLUT block's size, so this must come after whole_entries
  // has ruled out sizes of 12 or less.
  if (with_image && (!read.skip_to(image_offset(front)) ||
                     !read.block(front.image, front, tim_stage::image_size)))
    return front;
  front.fault = tim_fault::none;
  return front;
}

std::uint64_t image_offset(const tim_front& front)
{
  constexpr std::uint64_t after_flags = 8;
  // A CLUT block of 44 bytes puts the pixel block at 8 + 44 = 52.
  return front.has_clut()
             ? after_flags + static_cast<std::uint32_t>(front.clut.size)
             : after_flags;
}

bool starts_as_tim(std::string_view front, tim_rule rule)
{
  const tim_front parsed = parse_tim_front(front);
  if (!parsed.has(tim_stage::identifier) || parsed.fault == tim_fault::not_tim)
    return false;
  // Cut short before its flag word: a TIM all the same.
  if (rule == tim_rule::identifier || !parsed.has(tim_stage::flags))
    return true;
  // A cut or ill-sized CLUT block still counts as a TIM here.
  return parsed.fault != tim_fault::unknown_mode;
}

const char* pixel_mode_name(pixel_mode mode)
{
  switch (mode) {
    case pixel_mode::bits4:
      return "4-bit";
    case pixel_mode::bits8:
      return "8-bit";
    case pixel_mode::bits16:
      return "16-bit";
    case pixel_mode::bits24:
      return "24-bit";
    case pixel_mode::mixed:
      break;
  }
  return "mixed";
}
