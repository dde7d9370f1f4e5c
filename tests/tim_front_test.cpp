// The parser of a TIM's front, called directly: every kind of TIM, cut at
// every length, and the rule that tells an old output from a TIM.
#include "tim_front.h"

#include <string>
#include <string_view>

#include "tim_fixture.h"

namespace {

// The view borrows the bytes, so `data` must outlive it. A `size` below the real length plays a
// file cut short without copying anything.
std::string_view view(const bytes& data, std::size_t size)
{
  return {reinterpret_cast<const char*>(data.data()), size};
}

TEST(TimFrontTest, ReadsTheClutBlockAndOnAskingThePixelBlock)
{
  // The extra bit lies above the low four that hold the pixel mode and the CLUT bit, so the mode
  // must still read as 8-bit with a CLUT.
  tim_fields tim = valid_tim(clut_8bit | 0x00040000, 256, 2);
  tim.x = 320;
  tim.y = 0x1ff;
  const bytes data = tim_bytes(tim);
  const tim_front front = parse_tim_front(view(data, data.size()), true);
  EXPECT_EQ(front.fault, tim_fault::none);
  EXPECT_EQ(front.reached, tim_stage::image_rectangle);
  EXPECT_EQ(front.mode(), pixel_mode::bits8);
  EXPECT_TRUE(front.has_clut());
  // A block's length counts its own 12-byte header: 256 by 2 entries of two bytes are 1024, giving
  // 1036. With the 8 bytes of identifier and flags in front, the pixel block starts at 1044.
  EXPECT_EQ(front.clut.size, 12 + 2 * 512);
  EXPECT_EQ(front.clut.x, 320);
  EXPECT_EQ(front.clut.y, 0x1ff);
  EXPECT_EQ(front.clut.w, 256);
  EXPECT_EQ(front.clut.h, 2);
  // valid_tim's pixel block: 8 by 2 pixels at 320, 0, in 16-bit units.
  EXPECT_EQ(image_offset(front), 8u + 12 + 2 * 512);
  EXPECT_EQ(front.image.size, 12 + 16);
  EXPECT_EQ(front.image.x, 320);
  EXPECT_EQ(front.image.y, 0);
  // Widths are in 16-bit units, and two 8-bit pixels share one: 8 pixels make 4 units, and 4 by 2
  // units make the 16 bytes after the header.
  EXPECT_EQ(front.image.w, 4);
  EXPECT_EQ(front.image.h, 2);

  // Not asked, nothing behind the CLUT block's header is looked at: the
  // first 20 bytes are enough.
  const tim_front clut_only = parse_tim_front(view(data, 20));
  EXPECT_EQ(clut_only.fault, tim_fault::none);
  EXPECT_EQ(clut_only.reached, tim_stage::clut_rectangle);
}

TEST(TimFrontTest, EveryKindIsATimAndCutShortAtEveryLength)
{
  for (const tim_kind& kind : every_tim_kind()) {
    SCOPED_TRACE(kind.name);
    const tim_front whole =
        parse_tim_front(view(kind.image, kind.image.size()), true);
    // The kind's name is the only mark of an odd CLUT length here, so renaming such a kind changes
    // what this test expects.
    const bool odd_clut =
        std::string(kind.name).find("odd") != std::string::npos;
    EXPECT_EQ(whole.fault, odd_clut ? tim_fault::clut_length : tim_fault::none);
    if (!odd_clut) {
      EXPECT_EQ(whole.reached, tim_stage::image_rectangle);
      EXPECT_EQ(whole.image.w, 4);
      EXPECT_EQ(whole.image.h, 2);
    }
    // The fields a cut leaves whole, in file order.
    const std::size_t last = odd_clut ? 20 : image_offset(whole) + 12;
    // From `last` bytes on, the verdict is no longer a cut. An odd CLUT length is judged at byte
    // 20, once the rectangle is in; otherwise the pixel block's 12-byte header must be whole as
    // well.
    for (std::size_t cut = 0; cut < last; ++cut) {
      SCOPED_TRACE(cut);
      const tim_front front = parse_tim_front(view(kind.image, cut), true);
      EXPECT_EQ(front.fault, tim_fault::cut_short);
      // A field counts only when its last byte is there: a cut at 7 has the identifier but not the
      // flags.
      EXPECT_EQ(front.has(tim_stage::identifier), cut >= 4);
      EXPECT_EQ(front.has(tim_stage::flags), cut >= 8);
      if (whole.has_clut()) {
        EXPECT_EQ(front.has(tim_stage::clut_size), cut >= 12);
        EXPECT_EQ(front.has(tim_stage::clut_rectangle), cut >= 20);
      }
      EXPECT_FALSE(front.has(tim_stage::image_rectangle));
      // From 4 to 7 bytes the flags are incomplete and cannot rule a TIM out, so the identifier
      // alone decides.
      EXPECT_TRUE(starts_as_tim(view(kind.image, cut), tim_rule::kind) ==
                  (cut >= 4));
    }
  }
}

TEST(TimFrontTest, FaultsStopTheReadingWhereTheyAre)
{
  struct row {
    const char* name;
    tim_fields tim;
    tim_fault fault;
    tim_stage reached;
  };
  tim_fields not_tim = valid_tim(clut_4bit, 16, 1);
  not_tim.identifier = 0x10000010;
  tim_fields mode5 = valid_tim(clut_4bit, 16, 1);
  // 0x0d is the CLUT bit, 8, plus pixel mode 5.
  mode5.flags = 0x0d;
  tim_fields empty = valid_tim(clut_4bit, 16, 1);
  empty.size = 12;
  tim_fields negative = valid_tim(clut_4bit, 16, 1);
  negative.size = 0xffffffff;
  // A bad CLUT length is reported only after the rectangle behind it has been read, so `reached`
  // is one stage past the length itself.
  const row rows[] = {
      {"a word but the identifier", not_tim, tim_fault::not_tim,
       tim_stage::identifier},
      {"pixel mode 5", mode5, tim_fault::unknown_mode, tim_stage::flags},
      {"a CLUT block of its header alone", empty, tim_fault::clut_length,
       tim_stage::clut_rectangle},
      {"a CLUT block of length -1", negative, tim_fault::clut_length,
       tim_stage::clut_rectangle},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const bytes data = tim_bytes(r.tim);
    const tim_front front = parse_tim_front(view(data, data.size()), true);
    EXPECT_EQ(front.fault, r.fault);
    EXPECT_EQ(front.reached, r.reached);
  }
  // The length is read as signed, so 0xffffffff is -1. The temporary bytes live until the end of
  // this statement, long enough for the view into them.
  EXPECT_EQ(parse_tim_front(view(tim_bytes(negative), 20)).clut.size, -1);
}

// Raw entries may start 10 00 00 00; text never does.
TEST(TimFrontTest, TheRuleThatKeepsATimTellsItByItsPixelMode)
{
  struct row {
    bytes front;
    bool by_identifier, by_kind;
  };
  // The two rules part only when all 8 bytes are there and the low three flag bits name an unknown
  // mode: 0x05 gives 5 and 0x0f gives 7, both refused by kind. 0xf4 gives 4 and passes, whatever
  // the higher bits hold.
  const row rows[] = {
      {{}, false, false},
      {{0x10, 0x00, 0x00}, false, false},
      {{0x10, 0x00, 0x00, 0x00}, true, true},
      {{0x10, 0x00, 0x00, 0x00, 0x02, 0x00}, true, true},
      {{0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, true, true},
      {{0x10, 0x00, 0x00, 0x00, 0xf4, 0xff, 0xff, 0xff}, true, true},
      {{0x10, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, true, false},
      {{0x10, 0x00, 0x00, 0x00, 0x0f, 0x12, 0x00, 0x00}, true, false},
      {{0x10, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, false, false},
      {{0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.front));
    const std::string_view front = view(r.front, r.front.size());
    EXPECT_EQ(starts_as_tim(front, tim_rule::identifier), r.by_identifier);
    EXPECT_EQ(starts_as_tim(front, tim_rule::kind), r.by_kind);
  }
}

}  // namespace
