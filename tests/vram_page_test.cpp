// The page made from a layout alone: what a reader looks up on it (an
// entry's index and value, a TIM's warnings, the rest of a long CLUT) and
// the words that count things.
#include "vram_page.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tim_fixture.h"

namespace {

// Counts matches that do not overlap, stepping past each whole match, so "aa" is found twice in
// "aaaa". The part must not be empty: the search would then stay at the same place and never end.
std::size_t occurrences(const std::string& text, const std::string& part)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// Builds a TIM by hand, with no file behind it. Each one gets the same image rectangle, so two of
// them in one resident set overlap in their images as well as in any CLUT area they share.
vram_tim clut_tim(const std::string& name, vram_rect clut,
                  std::vector<std::uint16_t> entries)
{
  vram_tim tim;
  tim.name = name;
  // A CLUT up to 16 wide makes a 4-bit TIM, a wider one an 8-bit TIM: 16 and 1 give bits4, 256
  // gives bits8.
  tim.mode = clut.w > 16 ? pixel_mode::bits8 : pixel_mode::bits4;
  tim.clut = clut;
  // Taken before the entries are moved away below, as their count is needed here: 16 entries give
  // 44, 2048 give 4108.
  tim.clut_size = static_cast<std::int32_t>(12 + 2 * entries.size());
  tim.clut_entries = std::move(entries);
  tim.image = {320, 0, 16, 16};
  return tim;
}

TEST(VramPageTest, EachSquareSaysItsIndexValueAndFlags)
{
  vram_layout layout;
  // Red sits in the low five bits, then green, then blue, with STP in bit 15: 0x801F is full red
  // with STP set. Only 0x0000 is transparent; 0x8000 is black but opaque.
  layout.tims.push_back(clut_tim("gfx/font.tim", {0, 480, 16, 1},
                                 {0x0000, 0x7fff, 0x8000, 0x801f, 0x03e0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0x7c00}));
  const std::string page =
      vram_page_text(layout, {"", "", "1.0", {{"gfx/font.tim", 0, ""}}});
  for (const char* title :
       {"<title>entry 0 (0x0): 0x0000, transparent</title>",
        "<title>entry 1 (0x1): 0x7FFF, rgb 255 255 255</title>",
        "<title>entry 2 (0x2): 0x8000, rgb 0 0 0, STP</title>",
        "<title>entry 3 (0x3): 0x801F, rgb 255 0 0, STP</title>",
        "<title>entry 4 (0x4): 0x03E0, rgb 0 255 0</title>",
        "<title>entry 15 (0xF): 0x7C00, rgb 0 0 255</title>"}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(occurrences(page, title), 1u);
  }
  // The zero entries are index 0 and 5 to 14, eleven squares in all.
  EXPECT_EQ(occurrences(page, "fill=\"url(#transparent)\""), 11u);
  // The counts can overlap: 0x8000 is both one of the two STP entries and the one opaque black.
  EXPECT_NE(page.find("16 entries: 11 transparent, 2 STP, 1 opaque black"),
            std::string::npos);
  EXPECT_NE(page.find("<pre>0: 0000 7FFF 8000 801F 03E0 0000"),
            std::string::npos);
  // A palette of one row: no row labels, the columns 0 to F.
  EXPECT_EQ(occurrences(page, "<text class=\"row\""), 0u);
  EXPECT_EQ(occurrences(page, ">F</text>"), 1u);
  EXPECT_NE(page.find("aria-label=\"gfx/font.tim: palette of 16 entries, 11 "
                      "transparent\""),
            std::string::npos);
}

TEST(VramPageTest, ALongClutIsDrawnInPartAndListedWhole)
{
  vram_layout layout;
  std::vector<std::uint16_t> entries(256 * 8);
  // Setting the low bit keeps entry 0 from being zero and makes values come in pairs: entries
  // 0x7F0 and 0x7F1 both hold 0x07F1, and 0x7F2 holds 0x07F3.
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i] = static_cast<std::uint16_t>(i | 0x0001);
  layout.tims.push_back(clut_tim("big.tim", {0, 480, 256, 8}, entries));
  const std::string page =
      vram_page_text(layout, {"", "", "1.0", {{"big.tim", 0, ""}}});
  // Of 2048 entries the first 1024 are drawn, up to index 1023. The other 1024 make the 64 lines
  // of 16 named below.
  EXPECT_EQ(occurrences(page, "<title>entry "), page_drawn_entries);
  EXPECT_NE(page.find("<title>entry 1023 (0x3FF)"), std::string::npos);
  EXPECT_EQ(page.find("<title>entry 1024 "), std::string::npos);
  EXPECT_NE(page.find("1024 more entries (64 lines of 16) not drawn"),
            std::string::npos);
  // Lines labelled by their first entry, rows of the CLUT included.
  EXPECT_NE(page.find(">000</text>"), std::string::npos);
  // The label counts from the start of the whole CLUT, not of its row: 0x3F0 is 1008, in the
  // fourth row of 256, and starts the last line drawn.
  EXPECT_NE(page.find(">3F0</text>"), std::string::npos);
  // Every value in the text, the last line too.
  EXPECT_NE(page.find("\n7F0: 07F1 07F1 07F3"), std::string::npos);
  EXPECT_NE(page.find("07FF</pre>"), std::string::npos);
}

TEST(VramPageTest, WarningsAreListedOnceUnderTheirTimAndAtTheTop)
{
  vram_layout layout;
  const std::vector<std::uint16_t> a(16, 0x1234);
  const std::vector<std::uint16_t> b(16, 0x4321);
  // x 8: the GPU reads a CLUT from a multiple of 16. The images overlap
  // too: a has three warnings, B one.
  layout.tims.push_back(clut_tim("a.tim", {8, 480, 16, 1}, a));
  layout.tims.push_back(clut_tim("B.tim", {8, 480, 16, 1}, b));
  resident_set one;
  one.name = "one";
  one.tims = {0, 1};
  // A copy with the same two TIM indices, so the same overlap arises in both sets and must still
  // be listed once.
  resident_set two = one;
  two.name = "two";
  layout.sets = {one, two};
  const vram_layout checked = check_vram(layout);
  // The files are given as a, c, B, and c.tim has no index into the layout because it could not be
  // read. The page numbers its cards after sorting, which is why c.tim is tim-3.
  const std::string page =
      vram_page_text(checked, {"Game",
                               "build",
                               "1.0",
                               {{"a.tim", 0, ""},
                                {"c.tim", std::nullopt, "is cut short"},
                                {"B.tim", 1, ""}}});
  const std::string overlap =
      "CLUT 8,480 16x1 overlaps the CLUT of B.tim at 8,480 16x1";
  // In the list at the top and on a's card: once each, for two sets.
  EXPECT_EQ(occurrences(page, "</a>: " + overlap), 1u);
  EXPECT_EQ(occurrences(page, "<li class=\"warn\">" + overlap), 1u);
  // Two TIMs, each with the warning in the top list and on its own card.
  EXPECT_EQ(occurrences(page, "CLUT x 8 is not a multiple of 16"), 4u);
  EXPECT_NE(page.find("<a href=\"#tim-3\">c.tim</a>: cannot be read: is cut "
                      "short"),
            std::string::npos);
  // Case aside: a, B, c.
  const std::size_t a_at = page.find("id=\"tim-1\" data-name=\"a.tim\"");
  const std::size_t b_at = page.find("id=\"tim-2\" data-name=\"B.tim\"");
  const std::size_t c_at = page.find("id=\"tim-3\" data-name=\"c.tim\"");
  EXPECT_NE(a_at, std::string::npos);
  EXPECT_LT(a_at, b_at);
  EXPECT_LT(b_at, c_at);
  EXPECT_NE(page.find("<h1>Palettes and VRAM of Game</h1>"), std::string::npos);
  // The unreadable TIM counts among the 3 TIMs but adds no CLUT. The 4 warnings are a's three and
  // B's one; the read failure is reported apart from them.
  EXPECT_NE(page.find("Build directory <code>build</code>; BORVEN 1.0; 3 "
                      "TIMs, 2 CLUTs, 4 warnings, <span class=\"bad\">1 TIM "
                      "that cannot be read</span>."),
            std::string::npos)
      << page.substr(page.find("<p class=\"facts\">"), 200);
  EXPECT_EQ(occurrences(page, "<figure id=\"set-"), 2u);
  // Each set's map links a's image to the same card, so two sets give two links.
  EXPECT_EQ(occurrences(page, "href=\"#tim-1\"><g class=\"image\">"), 2u);
}

TEST(VramPageTest, APageOfOneThingSaysSoAndOneWithoutSetsSaysHowToAddOne)
{
  vram_layout layout;
  // One entry that is not zero, so the transparent count is 0 while the other counts are 1 and
  // take the singular.
  layout.tims.push_back(clut_tim("a.tim", {0, 480, 1, 1}, {0x7fff}));
  const std::string page =
      vram_page_text(layout, {"", outside_sources, "1.0", {{"a.tim", 0, ""}}});
  EXPECT_NE(page.find("Build directory outside the source tree; BORVEN 1.0; "
                      "1 TIM, 1 CLUT, 1 warning."),
            std::string::npos);
  EXPECT_NE(page.find("1 entry: 0 transparent"), std::string::npos);
  EXPECT_NE(page.find("1 directory, 1 TIM"), std::string::npos);
  // The angle brackets of the placeholder must reach the page escaped, or a browser would read
  // them as a tag.
  EXPECT_NE(page.find("borven_vram_check(&lt;name&gt; TARGETS"),
            std::string::npos);
  EXPECT_EQ(page.find("<figure"), std::string::npos);
}

}  // namespace
