// The VRAM check called directly: TIMs read from the fixtures' bytes, each
// check with the pairs that trigger it and the neighbours that must not,
// wrapping at both edges, sets kept apart, and the sweep against every pair.
#include "vram_check.h"

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tim_fixture.h"
#include "vram_sweep.h"

namespace {

// Borrows the bytes without copying, so the result must not outlive `data`. A temporary passed in
// the call itself lasts to the end of that full expression, which covers the read it is made for.
std::string_view view(const bytes& data)
{
  // The length goes along explicitly, so zero bytes inside a TIM do not end the view.
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A TIM of a row: its name, pixel mode, CLUT (none for a TIM without one)
// and its entries (counting ones when empty), and its pixel block.
struct placed {
  // A plain pointer that is not copied here; the rows give string literals, which outlive the
  // test.
  const char* name;
  std::uint32_t mode;
  std::optional<vram_place> clut;
  // Widths count 16-bit units of VRAM, not pixels: the image 3x5 below is reported as 15 units,
  // whatever its pixel mode.
  vram_place image;
  // Two TIMs that both leave this empty and have CLUTs of one size carry equal palettes, so a row
  // that wants a CLUT warning must give one of them other words.
  std::vector<std::uint16_t> entries;
};

// Goes through real file bytes instead of filling in a `vram_tim` by hand, so the checks run on
// what `read_vram_tim` makes of a file.
vram_tim tim_of(const placed& p)
{
  // Kept in a named local because `view` points into it while the read runs.
  const bytes data =
      placed_tim(p.mode, p.clut ? &*p.clut : nullptr, p.image, p.entries);
  vram_tim tim;
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value; after a failure the name tells which TIM of the row it was.
  EXPECT_EQ(read_vram_tim(view(data), tim), "") << p.name;
  // The reader gets bytes alone, so the name has to be set here; `lines_of` prints it.
  tim.name = p.name;
  return tim;
}

// One set of `tims`, in order.
vram_layout layout_of(const std::vector<placed>& tims,
                      const std::vector<reserved_area>& reserved = {},
                      unsigned height = 512)
{
  // Sets refer to TIMs and areas by index into the layout's own vectors, so both are filled here
  // along with the one set that uses them.
  vram_layout layout;
  layout.height = height;
  layout.reserved = reserved;
  resident_set set;
  set.name = "vram";
  // Puts the areas in force for the set; an area listed in the layout alone would belong to no
  // set.
  for (std::size_t i = 0; i < reserved.size(); ++i) set.reserved.push_back(i);
  for (const placed& p : tims) {
    // The size before the push is the index the TIM is about to get: 0 for the first, 1 for the
    // second. Swapping these two lines would put each index one too high.
    set.tims.push_back(layout.tims.size());
    layout.tims.push_back(tim_of(p));
  }
  layout.sets.push_back(set);
  return layout;
}

// A set's findings as the program shows them, under the subject's name;
// one not warned about starts "shared: ".
std::vector<std::string> lines_of(const vram_layout& checked, std::size_t set)
{
  // Keeps the order of the findings, so comparing the result checks their order too. The subject's
  // index is looked up among the TIMs, which relies on a reserved area being the other party and
  // not the subject.
  std::vector<std::string> lines;
  for (const vram_finding& finding : checked.sets[set].findings)
    lines.push_back(std::string(finding.warning ? "" : "shared: ") +
                    checked.tims[finding.subject.index].name + ": " +
                    finding_text(checked, finding));
  return lines;
}

// Takes the words by value and changes the copy. `at` must lie inside the vector, as the index is
// not checked.
std::vector<std::uint16_t> with_changed(std::vector<std::uint16_t> words,
                                        std::size_t at)
{
  // Flipping a bit gives a different word whatever was there, where storing a fixed value might
  // match the old one.
  words[at] ^= 0x8000;
  return words;
}

// Shared by many rows on purpose: TIMs given this place collide in their CLUTs, and their entries
// then decide between a warning and a shared palette.
constexpr vram_place row_480{0, 480, 16, 1};
// Follows the unit count in the message, so an expected line is built as the text up to "(15" and
// then this.
constexpr char odd_tail[] =
    "): the SDKs' uploads move 32-bit words by DMA and fail on it";

struct check_row {
  const char* name;
  std::vector<placed> tims;
  std::vector<reserved_area> reserved;
  unsigned height;
  // The complete expected output in order; an empty list means that nothing at all may be found,
  // not even a shared palette.
  std::vector<std::string> lines;
};

TEST(VramCheckTest, EachCheckFiresOnItsPairAndNotOnTheNeighbours)
{
  // Far ends are exclusive. A CLUT at x 330, 16 wide, meets an image over 320 to 335 in 6 columns.
  // An image at x 1000, 48 wide, reaches 1048 and so also covers columns 0 to 23: it hits the one
  // at 0 and merely touches the one at 24. Images at 1016 and 1020, both 16 wide, share 1020 to
  // 1023 and 0 to 7, told as one rectangle 12 wide. The edge finding is expected for images, while
  // a wrapped CLUT is expected to show up through its overlaps.
  const std::vector<check_row> rows = {
      {"two CLUTs of different words, images that touch",
       {{"a.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}},
        {"b.tim",
         pixels_4bit,
         row_480,
         {336, 0, 16, 16},
         with_changed(counting_entries(16), 7)}},
       {},
       512,
       {"a.tim: CLUT 0,480 16x1 overlaps the CLUT of b.tim at 0,480 16x1"}},
      {"one palette, shared",
       {{"a.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}},
        {"b.tim", pixels_4bit, row_480, {336, 0, 16, 16}, {}}},
       {},
       512,
       {"shared: a.tim: CLUT 0,480 16x1 overlaps the CLUT of b.tim at 0,480 "
        "16x1"}},
      {"a palette that is the prefix of another's",
       {{"a.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}},
        {"b.tim",
         pixels_8bit,
         vram_place{0, 480, 256, 1},
         {336, 0, 8, 16},
         {}}},
       {},
       512,
       {"shared: a.tim: CLUT 0,480 16x1 overlaps the CLUT of b.tim at 0,480 "
        "16x1"}},
      {"a prefix but for its last word",
       {{"a.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}},
        {"b.tim",
         pixels_8bit,
         vram_place{0, 480, 256, 1},
         {336, 0, 8, 16},
         with_changed(counting_entries(256), 15)}},
       {},
       512,
       {"a.tim: CLUT 0,480 16x1 overlaps the CLUT of b.tim at 0,480 16x1"}},
      {"CLUTs that touch",
       {{"a.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}},
        {"b.tim",
         pixels_4bit,
         vram_place{16, 480, 16, 1},
         {336, 0, 16, 16},
         {}},
        {"c.tim",
         pixels_4bit,
         vram_place{0, 481, 16, 1},
         {352, 0, 16, 16},
         {}}},
       {},
       512,
       {}},
      {"a CLUT over another TIM's image, named before or after it",
       {{"a.tim", pixels_4bit, vram_place{320, 8, 16, 1}, {640, 0, 16, 16}, {}},
        {"b.tim", pixels_16bit, std::nullopt, {320, 0, 16, 16}, {}},
        {"c.tim",
         pixels_4bit,
         vram_place{330, 15, 16, 1},
         {704, 0, 16, 16},
         {}}},
       {},
       512,
       {"a.tim: CLUT 320,8 16x1 overlaps the image of b.tim at 320,8 16x1",
        "c.tim: CLUT 330,15 16x1 overlaps the image of b.tim at 330,15 6x1"}},
      {"a CLUT over its own image",
       {{"a.tim",
         pixels_4bit,
         vram_place{320, 8, 16, 1},
         {320, 0, 16, 16},
         {}}},
       {},
       512,
       {"a.tim: CLUT 320,8 16x1 overlaps its own image at 320,8 16x1"}},
      {"a TIM without a CLUT has only its image",
       {{"a.tim", pixels_16bit, std::nullopt, {0, 480, 16, 1}, {}},
        {"b.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}}},
       {},
       512,
       {"b.tim: CLUT 0,480 16x1 overlaps the image of a.tim at 0,480 16x1"}},
      {"two images",
       {{"a.tim", pixels_8bit, std::nullopt, {320, 0, 64, 64}, {}},
        {"b.tim", pixels_8bit, std::nullopt, {352, 32, 64, 64}, {}}},
       {},
       512,
       {"a.tim: image 320,0 64x64 overlaps the image of b.tim at 352,32 "
        "32x32"}},
      {"images that touch",
       {{"a.tim", pixels_8bit, std::nullopt, {320, 0, 64, 64}, {}},
        {"b.tim", pixels_8bit, std::nullopt, {384, 0, 64, 64}, {}},
        {"c.tim", pixels_8bit, std::nullopt, {320, 64, 64, 64}, {}}},
       {},
       512,
       {}},
      {"an image wrapped at the right edge",
       {{"a.tim", pixels_16bit, std::nullopt, {1000, 0, 48, 16}, {}},
        {"b.tim", pixels_16bit, std::nullopt, {0, 0, 16, 16}, {}},
        {"c.tim", pixels_16bit, std::nullopt, {24, 0, 16, 16}, {}}},
       {},
       512,
       {"a.tim: image 1000,0 48x16 overlaps the image of b.tim at 0,0 16x16",
        "a.tim: image 1000,0 48x16 ends past VRAM's width of 1024: the upload "
        "wraps the columns past x 1023 to x 0 on"}},
      {"a CLUT and an image wrapped at the bottom edge",
       {{"a.tim",
         pixels_4bit,
         vram_place{0, 511, 16, 2},
         {320, 500, 16, 16},
         {}},
        {"b.tim",
         pixels_4bit,
         vram_place{0, 0, 16, 1},
         {320, 0, 16, 4},
         std::vector<std::uint16_t>(16, 0x7fff)},
        {"c.tim", pixels_4bit, vram_place{0, 1, 16, 1}, {320, 4, 16, 4}, {}}},
       {},
       512,
       {"a.tim: CLUT 0,511 16x2 overlaps the CLUT of b.tim at 0,0 16x1",
        "a.tim: image 320,500 16x16 overlaps the image of b.tim at 320,0 16x4",
        "a.tim: image 320,500 16x16 ends past VRAM's height of 512: the upload "
        "wraps the rows past y 511 to y 0 on"}},
      {"a shared rectangle that wraps",
       {{"a.tim", pixels_16bit, std::nullopt, {1016, 0, 16, 1}, {}},
        {"b.tim", pixels_16bit, std::nullopt, {1020, 0, 16, 1}, {}}},
       {},
       512,
       {"a.tim: image 1016,0 16x1 overlaps the image of b.tim at 1020,0 12x1",
        "a.tim: image 1016,0 16x1 ends past VRAM's width of 1024: the upload "
        "wraps the columns past x 1023 to x 0 on",
        "b.tim: image 1020,0 16x1 ends past VRAM's width of 1024: the upload "
        "wraps the columns past x 1023 to x 0 on"}},
      {"two rectangles shared, one at each end",
       {{"a.tim", pixels_16bit, std::nullopt, {10, 0, 1014, 1}, {}},
        {"b.tim", pixels_16bit, std::nullopt, {1000, 0, 48, 1}, {}}},
       {},
       512,
       {"a.tim: image 10,0 1014x1 overlaps the image of b.tim at 10,0 14x1",
        "a.tim: image 10,0 1014x1 overlaps the image of b.tim at 1000,0 24x1",
        "b.tim: image 1000,0 48x1 ends past VRAM's width of 1024: the upload "
        "wraps the columns past x 1023 to x 0 on"}},
      {"an image past both edges",
       {{"a.tim", pixels_16bit, std::nullopt, {1000, 500, 48, 16}, {}}},
       {},
       512,
       {"a.tim: image 1000,500 48x16 ends past VRAM's width of 1024 and height "
        "of 512: the upload wraps the columns past x 1023 to x 0 on and the "
        "rows past y 511 to y 0 on"}},
      {"reserved areas, by name or by rectangle",
       {{"a.tim", pixels_4bit, row_480, {0, 200, 16, 16}, {}},
        {"b.tim", pixels_16bit, std::nullopt, {640, 100, 16, 16}, {}},
        {"c.tim",
         pixels_4bit,
         vram_place{0, 496, 16, 1},
         {320, 0, 16, 16},
         {}}},
       {{"fb0", {0, 0, 320, 240}},
        {"fb1", {0, 256, 320, 240}},
        {"640,0 64x256", {640, 0, 64, 256}}},
       512,
       {"a.tim: CLUT 0,480 16x1 overlaps the reserved area fb1 at 0,480 16x1",
        "a.tim: image 0,200 16x16 overlaps the reserved area fb0 at 0,200 "
        "16x16",
        "b.tim: image 640,100 16x16 overlaps the reserved area 640,0 64x256 at "
        "640,100 16x16"}},
      {"uploads of an odd number of units",
       {{"a.tim", pixels_4bit, vram_place{0, 480, 15, 1}, {320, 0, 3, 5}, {}},
        {"b.tim", pixels_4bit, vram_place{16, 480, 16, 1}, {336, 0, 4, 5}, {}}},
       {},
       512,
       {std::string("a.tim: CLUT 0,480 15x1 is an odd number of 16-bit units "
                    "(15") +
            odd_tail,
        std::string("a.tim: image 320,0 3x5 is an odd number of 16-bit units "
                    "(15") +
            odd_tail}},
      {"rows 512 to 1023 in a VRAM of 1024 rows",
       {{"a.tim",
         pixels_4bit,
         vram_place{0, 700, 16, 1},
         {320, 480, 16, 64},
         {}},
        {"b.tim",
         pixels_4bit,
         vram_place{0, 188, 16, 1},
         {336, 0, 16, 16},
         std::vector<std::uint16_t>(16, 0x7fff)}},
       {},
       1024,
       {}},
      {"the same in a VRAM of 512 rows",
       {{"a.tim",
         pixels_4bit,
         vram_place{0, 700, 16, 1},
         {320, 480, 16, 64},
         {}},
        {"b.tim",
         pixels_4bit,
         vram_place{0, 188, 16, 1},
         {336, 0, 16, 16},
         std::vector<std::uint16_t>(16, 0x7fff)}},
       {},
       512,
       {"a.tim: CLUT 0,700 16x1 overlaps the CLUT of b.tim at 0,188 16x1",
        "a.tim: image 320,480 16x64 ends past VRAM's height of 512: the upload "
        "wraps the rows past y 511 to y 0 on"}},
  };
  for (const check_row& row : rows) {
    SCOPED_TRACE(row.name);
    // The height sets where rows wrap: a CLUT at y 700 lands on 700 - 512 = 188 in a VRAM of 512
    // rows and meets the CLUT there, but stays at 700 in one of 1024.
    const vram_layout checked =
        check_vram(layout_of(row.tims, row.reserved, row.height));
    // Set 0 is the one set `layout_of` makes. The lists are compared whole, so an extra, missing
    // or reordered line fails the row.
    EXPECT_EQ(lines_of(checked, 0), row.lines);
  }
}

// Checks the fields behind the text. The images cover x 320 to 335 and 330 to 345, y 0 to 15 and 8
// to 23, so they share 6 columns and 8 rows from 330,8. The area ends at x 327, short of the
// second image.
TEST(VramCheckTest, FindingsNameTheirPartiesAndTheSharedRectangle)
{
  const vram_layout checked = check_vram(
      layout_of({{"a.tim", pixels_4bit, row_480, {320, 0, 16, 16}, {}},
                 {"b.tim", pixels_4bit, row_480, {330, 8, 16, 16}, {}}},
                {{"fb", {320, 0, 8, 8}}}));
  const std::vector<vram_finding>& found = checked.sets[0].findings;
  // Fatal, because the lines below index the findings and would read past the end of a shorter
  // list.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].kind, finding_kind::clut_over_clut);
  EXPECT_EQ(found[0].subject, (vram_party{vram_part::clut, 0}));
  EXPECT_EQ(found[0].other, (vram_party{vram_part::clut, 1}));
  EXPECT_EQ(found[0].area, (vram_rect{0, 480, 16, 1}));
  // Both CLUTs hold the same counting entries: the overlap is still recorded, just not as a
  // warning.
  EXPECT_FALSE(found[0].warning);
  EXPECT_EQ(found[1].kind, finding_kind::image_over_image);
  EXPECT_EQ(found[1].area, (vram_rect{330, 8, 6, 8}));
  EXPECT_TRUE(found[1].warning);
  EXPECT_EQ(found[2].kind, finding_kind::over_reserved);
  EXPECT_EQ(found[2].subject, (vram_party{vram_part::image, 0}));
  // The index counts in the list its part names: here 0 is the first reserved area, while in the
  // subject above it is the first TIM.
  EXPECT_EQ(found[2].other, (vram_party{vram_part::reserved, 0}));
  EXPECT_EQ(found[2].area, (vram_rect{320, 0, 8, 8}));
}

TEST(VramCheckTest, SetsAreCheckedApart)
{
  vram_layout layout =
      layout_of({{"a.tim", pixels_8bit, std::nullopt, {320, 0, 64, 64}, {}},
                 {"b.tim", pixels_8bit, std::nullopt, {352, 0, 64, 64}, {}}});
  // Replaces the single set from `layout_of`. The numbers index the layout's TIMs, so one TIM can
  // be in several sets without a second copy; a pair may be reported only where one set names
  // both.
  layout.sets = {{"level1", {0}, {}, {}},
                 {"level2", {1}, {}, {}},
                 {"both", {1, 0}, {}, {}}};
  const vram_layout checked = check_vram(layout);
  EXPECT_EQ(lines_of(checked, 0), std::vector<std::string>{});
  EXPECT_EQ(lines_of(checked, 1), std::vector<std::string>{});
  // Named second in this set, a is still the subject: a pair reads alike in
  // every set.
  EXPECT_EQ(lines_of(checked, 2),
            std::vector<std::string>{"a.tim: image 320,0 64x64 overlaps the "
                                     "image of b.tim at 352,0 32x64"});
}

// Every kind of TIM is read for its rectangles; only a CLUT block that ends
// inside an entry holds no CLUT that could be compared.
TEST(VramCheckTest, EveryKindOfTimIsRead)
{
  for (const tim_kind& kind : every_tim_kind()) {
    SCOPED_TRACE(kind.name);
    // Made anew for each kind, so no CLUT or entries of the kind before can satisfy the checks.
    vram_tim tim;
    const std::string cause = read_vram_tim(view(kind.image), tim);
    const bool has_clut = (le32(kind.image, 4) & with_clut) != 0;
    // Recognises the odd kind by its size: 8 bytes of file header, a CLUT block of 43, a pixel
    // block header of 12 and 16 bytes of pixels. Less its 12-byte header, that CLUT block leaves
    // 31 bytes, which is 15 entries and a half.
    if (kind.image.size() == 8 + 43 + 12 + 16) {
      EXPECT_EQ(cause, "the CLUT block's length 43 ends inside a 16-bit entry");
      continue;
    }
    ASSERT_EQ(cause, "");
    // The low three bits of the flag word are the pixel mode; the CLUT flag lies above them and
    // must be masked off.
    EXPECT_EQ(static_cast<std::uint32_t>(tim.mode), le32(kind.image, 4) & 7);
    EXPECT_EQ(tim.clut.has_value(), has_clut);
    // An empty optional must not be dereferenced, and a TIM without a CLUT has no first entry to
    // look at.
    if (has_clut) {
      EXPECT_EQ(*tim.clut, (vram_rect{0, 480, 16, 1}));
      EXPECT_EQ(tim.clut_entries.size(), 16u);
      EXPECT_EQ(tim.clut_entries[0], 0x4140);
      EXPECT_EQ(tim.clut_row_hashes.size(), 1u);
    }
    // Holds with and without a CLUT, so the pixel block is found both behind a CLUT block and
    // right after the file header.
    EXPECT_EQ(tim.image, (vram_rect{640, 0, 4, 2}));
  }
}

// Cut anywhere before the end of the pixel block's header, a TIM is cut
// short, in words that say where; the pixels themselves are never needed.
TEST(VramCheckTest, CutsAreToldByWhereTheFileEnds)
{
  const vram_place clut{0, 480, 16, 1};
  const bytes whole = placed_tim(pixels_4bit, &clut, {320, 0, 4, 16});
  // File header, CLUT block header, 16 entries of 2 bytes, pixel block header: 64 bytes. The 4x16
  // units of pixels after them take another 128.
  const std::size_t header_end = 8 + 12 + 32 + 12;
  // With 20 bytes the CLUT block's length is already known, so the count can reach past the CLUT
  // to the end of the next header, 64, though the data stops long before.
  EXPECT_EQ(vram_tim_bytes(view(bytes(whole.begin(), whole.begin() + 20))),
            header_end);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    vram_tim tim;
    const std::string cause =
        read_vram_tim(view(bytes(whole.begin(), whole.begin() + size)), tim);
    // A size equal to a bound means that part is complete and the next one is missing: 19 bytes
    // end inside the CLUT block's header, 20 inside the CLUT. From 64 on the cause is empty,
    // though pixels are missing.
    const char* expected = size < 8    ? "the file ends inside the TIM header"
                           : size < 20 ? "the file ends inside the CLUT "
                                         "block's header"
                           : size < 52 ? "the file ends inside the CLUT"
                           : size < 64 ? "the file ends inside the pixel "
                                         "block's header"
                                       : "";
    EXPECT_EQ(cause, expected);
  }
}

TEST(VramCheckTest, FilesThatAreNoTimsAreToldWhy)
{
  bytes not_tim = placed_tim(pixels_4bit, &row_480, {320, 0, 4, 16});
  // The right first word with its four bytes in reverse order.
  set_le32(not_tim, 0, 0x10000000);
  bytes unknown_mode = not_tim;
  // The copy brought the wrong first word along. It has to be put right, or the read would stop
  // there and not reach the flag word.
  set_le32(unknown_mode, 0, 16);
  // 0x0d is the CLUT flag 8 plus mode 5.
  set_le32(unknown_mode, 4, 0x0d);
  bytes empty_clut = unknown_mode;
  set_le32(empty_clut, 4, 0x08);
  // The length counts the block's own 12-byte header, so 12 leaves zero bytes of entries. The flag
  // word was first set back to a valid mode, so that this length is the one thing wrong.
  set_le32(empty_clut, 8, 12);
  const std::pair<bytes, std::string> rows[] = {
      {not_tim, "the first word is 0x10000000, where a TIM has 0x00000010"},
      {unknown_mode,
       "the flag word 0x0000000d gives pixel mode 5, which no TIM has"},
      {empty_clut,
       "the CLUT block's length 12 leaves no room for entries after its "
       "12-byte header"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second);
    vram_tim tim;
    EXPECT_EQ(read_vram_tim(view(row.first), tim), row.second);
  }
}

// The sweep finds exactly the pairs a look at every pair finds.
TEST(VramSweepTest, FindsWhatEveryPairFinds)
{
  // A fixed seed, and plain remainders below instead of library distributions, give the same boxes
  // on each run and with each standard library, so a failing round can be repeated.
  std::mt19937 random(33);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<sweep_box> boxes;
    for (int i = 0; i < 200; ++i) {
      const unsigned x = random() % 1024;
      const unsigned y = random() % 512;
      // Mostly small, as CLUT rows and sprites are; some empty.
      const unsigned w = random() % (round % 2 == 0 ? 80 : 17);
      const unsigned h = random() % (round % 2 == 0 ? 60 : 3);
      // The ends are exclusive and clipped to VRAM: x 1000 with width 60 ends at 1024. These boxes
      // do not wrap. A width or height of 0 leaves an empty box.
      boxes.push_back({x, y, std::min(1024u, x + w), std::min(512u, y + h)});
    }
    std::vector<std::pair<std::size_t, std::size_t>> every_pair;
    // Lists pairs with the lower index first, in ascending order, which is also the order the
    // sweep's result must have.
    for (std::size_t a = 0; a < boxes.size(); ++a)
      for (std::size_t b = a + 1; b < boxes.size(); ++b) {
        const sweep_box& p = boxes[a];
        const sweep_box& q = boxes[b];
        // The strict comparisons leave out boxes that merely touch. The second line is needed for
        // empty ones: a box from x 5 to 5 inside one from 0 to 10 passes 0 < 5 and 5 < 10, yet
        // covers nothing.
        if (p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1 &&
            p.x0 < p.x1 && p.y0 < p.y1 && q.x0 < q.x1 && q.y0 < q.y1)
          every_pair.emplace_back(a, b);
      }
    EXPECT_EQ(overlapping_boxes(boxes), every_pair);
    // Guards against a comparison of two nearly empty lists. It is asked of round 0, which draws
    // from the larger sizes; the odd rounds' thin boxes may meet far less often.
    if (round == 0) {
      EXPECT_GT(every_pair.size(), 10u);
    }
  }
}

}  // namespace
