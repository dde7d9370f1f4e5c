// The writer's text: every form of the line formatter against the fixture's
// own layout, and outputs larger than the writer's buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "block_layout.h"
#include "form_facts.h"
#include "form_json.h"
#include "form_svg.h"
#include "form_table.h"
#include "formatter_forms.h"
#include "run_control.h"
#include "text_sink.h"
#include "tim_fixture.h"

namespace {

// Every form this build has that this CPU can run; the others are named by
// FormatterTest.EveryFormRunsOnThisCpu.
const std::vector<formatter_form>& forms()
{
  static const std::vector<formatter_form> runnable = [] {
    std::vector<formatter_form> list;
    for (const formatter_form& form : formatter_forms())
      if (form.runs_here()) list.push_back(form);
    return list;
  }();
  return runnable;
}

// The fixture's array text for these entry bytes, without the opener; a
// block that does not end the CLUT ends as every whole line does.
std::string expected_block_text(const bytes& entries, bool ends_clut)
{
  std::vector<std::uint16_t> halves(entries.size() / 2);
  for (std::size_t i = 0; i < halves.size(); ++i)
    halves[i] =
        static_cast<std::uint16_t>(entries[2 * i] | entries[2 * i + 1] << 8);
  std::string text = array_text("", words_of(halves));
  text.erase(0, std::strlen("unsigned long []={"));
  if (!ends_clut) text.replace(text.size() - 5, 2, ",");
  return text;
}

// Runs one form over the block and checks its text, its length and that it
// keeps to the room the interface promises.
void check_form(const formatter_form& form, const bytes& entries,
                bool ends_clut)
{
  SCOPED_TRACE(form.name);
  const std::size_t lines = (entries.size() + line_bytes - 1) / line_bytes;
  const std::size_t room = lines * line_chars_limit;
  std::string out(room + 16, '\x7f');
  const std::size_t length =
      form.format(entries.data(), entries.size(), ends_clut, out.data());
  ASSERT_LE(length, room);
  EXPECT_EQ(out.substr(0, length), expected_block_text(entries, ends_clut));
  EXPECT_EQ(out.substr(length), std::string(out.size() - length, '\x7f'))
      << "written past the text";
}

TEST(FormatterTest, EveryFormRunsOnThisCpu)
{
  std::string missing;
  for (const formatter_form& form : formatter_forms())
    if (!form.runs_here()) missing += std::string(" ") + form.name;
  if (!missing.empty())
    GTEST_SKIP() << "this CPU lacks the instructions of:" << missing
                 << "; those forms are not compared here";
  EXPECT_EQ(forms().size(),
            static_cast<std::size_t>(formatter_forms().end() -
                                     formatter_forms().begin()));
}

TEST(FormatterTest, RunsUseTheLastFormThisCpuRuns)
{
  // x86 builds carry the SSE2 and SSSE3 forms; other hosts the portable one.
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
  EXPECT_GE(formatter_forms().end() - formatter_forms().begin(), 3);
#endif
  EXPECT_STREQ(chosen_formatter().name, forms().back().name);
}

TEST(FormatterTest, EdgeWordsInEveryPlaceOfALine)
{
  // The digits either side of the step from '9' to 'a', every nibble set and
  // clear, sign bits, and words whose bytes tell their order apart.
  const std::uint32_t edges[] = {
      0x00000000, 0xffffffff, 0x99999999, 0xaaaaaaaa, 0x9a9a9a9a, 0xa9a9a9a9,
      0x80000000, 0x7fffffff, 0x00000080, 0x0f0f0f0f, 0xf0f0f0f0, 0x01234567,
      0x89abcdef, 0xfedcba98, 0x00ff00ff, 0x80808080,
  };
  constexpr std::size_t count = sizeof edges / sizeof edges[0];
  bytes block;
  for (std::size_t line = 0; line < count; ++line)
    for (std::size_t place = 0; place < words_per_line; ++place)
      put32(block, edges[(line + place) % count]);
  for (const formatter_form& form : forms()) {
    check_form(form, block, false);
    check_form(form, block, true);
  }
}

TEST(FormatterTest, EveryLengthOfTheLastLine)
{
  for (std::size_t count = 2; count <= 3 * line_bytes; count += 2) {
    SCOPED_TRACE(count);
    bytes block;
    for (std::size_t i = 0; i < count; ++i)
      block.push_back(static_cast<unsigned char>(0xf7 - 13 * i));
    for (const formatter_form& form : forms()) check_form(form, block, true);
  }
}

TEST(FormatterTest, FormsAgreeOnRandomLines)
{
  std::mt19937_64 random(20261222);
  std::size_t lines_done = 0;
  for (int round = 0; round < 400; ++round) {
    const bool ends_clut = round % 2 == 1;
    std::size_t count = line_bytes * (1 + random() % 64);
    if (ends_clut) count -= 2 * (random() % (line_bytes / 2));
    bytes block(count);
    for (auto& byte : block) byte = static_cast<unsigned char>(random());
    lines_done += count / line_bytes;
    std::vector<std::string> texts;
    for (const formatter_form& form : forms()) {
      std::string out(count / line_bytes * line_chars_limit + line_chars_limit,
                      '\0');
      out.resize(form.format(block.data(), count, ends_clut, out.data()));
      texts.push_back(out);
    }
    for (std::size_t i = 1; i < texts.size(); ++i)
      ASSERT_EQ(texts[i], texts[0]) << forms()[i].name << ", round " << round;
    ASSERT_EQ(texts[0], expected_block_text(block, ends_clut))
        << "round " << round;
  }
  EXPECT_GT(lines_done, 10000u);
}

// The size a large output's room is set aside for: the fixture's own text,
// for numbers of every width, odd counts, whole and short last lines.
TEST(SourceTextBytesTest, IsTheLengthOfTheWholeText)
{
  struct shape {
    std::uint32_t flags;
    std::uint16_t w, h, x, y;
    const char* label;
  };
  const shape shapes[] = {
      {clut_4bit, 16, 1, 0, 480, "pal"},
      {clut_4bit, 1, 1, 7, 0, "p"},
      {clut_4bit, 3, 1, 65535, 9, "odd"},
      {clut_8bit, 2, 1, 10, 100, "two"},
      {clut_8bit, 256, 1, 1000, 1, "w256"},
      {clut_8bit, 7, 5, 99, 65535, "x"},
      {clut_8bit, 256, 160, 0, 0, "a_longer_label_than_most"},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.label);
    tim_fields tim = valid_tim(s.flags, s.w, s.h);
    tim.x = s.x;
    tim.y = s.y;
    const clut_header header{
        static_cast<std::int32_t>(tim.size), tim.x, tim.y, tim.w, tim.h,
        s.flags == clut_4bit ? 4u : 8u};
    EXPECT_EQ(c_text_bytes(form_facts{header, "in.tim", s.label, {}, {}}),
              expected_output(s.label, tim).size());
  }
}

// The whole text of a form made piece by piece, all entries in one piece.
template <typename form_type>
std::string text_of(const form_facts& facts, const bytes& entries)
{
  std::string text;
  form_type form(facts, text);
  form.add_entries(entries.data(), entries.size());
  form.finish();
  return text;
}

// The room a large picture or report is given: never less than the text,
// whatever the entries, the rows and the names; for a large CLUT of the
// widest entries (5 digits, each with its STP mark) close to it.
TEST(FormTextBytesTest, BoundsTheTextAndStaysCloseToItForLargeCluts)
{
  enum class fill { counting, widest, transparent };
  struct shape {
    const char* name;
    std::uint16_t w, h, y;
    std::uint32_t entries;  // w * h, or any count for a w of 0
    fill kind;
    std::vector<std::string> warnings;
  };
  const shape shapes[] = {
      {"one 4-bit row", 16, 1, 480, 16, fill::counting, {}},
      {"one entry", 1, 1, 0, 1, fill::widest, {}},
      {"rows of 17, a line break inside", 17, 3, 9, 51, fill::counting, {}},
      {"a w of 0: one row", 0, 1, 7, 1000, fill::widest, {}},
      {"rows past VRAM, warned",
       256,
       40,
       65535,
       10240,
       fill::widest,
       {"the CLUT's rows pass VRAM's 512 lines", "\"quoted\" <&>"}},
      {"large, transparent", 256, 512, 0, 131072, fill::transparent, {}},
      {"large, counting", 256, 512, 0, 131072, fill::counting, {}},
      {"large, widest", 256, 512, 0, 131072, fill::widest, {}},
      {"large, one row", 0, 1, 0, 131072, fill::widest, {}},
  };
  for (const output_format format : {output_format::svg, output_format::json}) {
    for (const shape& s : shapes) {
      SCOPED_TRACE(std::string(form_for(format).name) + ", " + s.name);
      const std::vector<std::uint16_t> values =
          s.kind == fill::counting
              ? counting_entries(s.entries)
              : std::vector<std::uint16_t>(
                    s.entries, s.kind == fill::widest ? 0xffff : 0x0000);
      bytes entries;
      for (const std::uint16_t value : values) put16(entries, value);
      const form_facts facts{
          {static_cast<std::int32_t>(12 + entries.size()), 0, s.y, s.w, s.h, 8},
          "gfx/\xc3\xa9t\xc3\xa9 \"&\".tim",
          "pal",
          s.warnings,
          {}};
      const std::string text = format == output_format::svg
                                   ? text_of<svg_picture>(facts, entries)
                                   : text_of<json_report>(facts, entries);
      const std::uint64_t bound = form_for(format).text_bytes(facts);
      EXPECT_GE(bound, text.size());
      if (s.entries >= 100000 && s.kind == fill::widest) {
        EXPECT_LE(bound, text.size() + text.size() / 40);
      }
    }
  }
}

// However long the CLUT, the picture stays within 16,384 px: lines of more
// squares first, then the rows drawn smaller; a CLUT that fits keeps the
// lines of 16 and the squares of 16 px.
TEST(SvgPictureTest, NoPictureIsTallerThan16384Pixels)
{
  struct shape {
    std::uint16_t w, h;
    std::uint32_t entries;
    std::uint64_t per_line;  // squares in a line, as the layout should give
    bool scaled;
  };
  const shape shapes[] = {
      {256, 2, 512, 16, false},         {256, 32, 8192, 16, false},
      {256, 64, 16384, 32, false},      {256, 512, 131072, 256, true},
      {1, 65535, 65535, 16, true},      {0, 1, 1u << 20, 256, true},
      {1024, 512, 1u << 19, 256, true},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    bytes entries;
    for (std::uint32_t i = 0; i < s.entries; ++i) put16(entries, 0x7fff);
    const form_facts facts{
        {static_cast<std::int32_t>(12 + entries.size()), 0, 0, s.w, s.h, 8},
        "in.tim",
        "pal",
        {},
        {}};
    const std::string text = text_of<svg_picture>(facts, entries);
    const std::size_t at = text.find(" height=\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LE(std::stoul(text.substr(at + 9)), 16384u);
    EXPECT_EQ(text.find(" scale(") != std::string::npos, s.scaled);
    // The last square of the first line, and none past it.
    const std::string last_x =
        "<rect x=\"" + std::to_string(16 * s.per_line) + "\" y=\"";
    const std::string past_x =
        "<rect x=\"" + std::to_string(16 * s.per_line + 16) + "\" y=\"";
    if (s.w == 0 || s.w >= s.per_line) {
      EXPECT_NE(text.find(last_x), std::string::npos);
    }
    EXPECT_EQ(text.find(past_x), std::string::npos);
  }
}

class PaletteWriterDeathTest : public scratch_test {
 protected:
  // Converts in a child, which ends through close_and_exit like the tool.
  void convert(const tim_fields& tim, const std::string& label)
  {
    write_file(dir / "in.tim", tim_bytes(tim));
    EXPECT_EXIT(
        {
          in_file = std::fopen((dir / "in.tim").c_str(), "rb");
          out_file = std::fopen((dir / "out.h").c_str(), "wb");
          std::freopen("/dev/null", "w", stdout);
          write_c_text(form_facts{read_clut_header(), "in.tim", label, {}, {}});
          close_and_exit(EXIT_SUCCESS);
        },
        testing::ExitedWithCode(0), "");
  }
};

TEST_F(PaletteWriterDeathTest, ArrayLongerThanTheBufferIsWhole)
{
  // More than one buffer of text, and more than one block of input.
  const tim_fields tim = valid_tim(clut_8bit, 256, 160);
  ASSERT_GT(tim.entries.size() / 2 * 11, text_buffer_bytes);
  ASSERT_GT(tim.entries.size() * 2, read_bytes_limit);
  convert(tim, "big");
  EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("big", tim));
}

TEST_F(PaletteWriterDeathTest, LabelLongerThanTheBufferIsWhole)
{
  const std::string label(text_buffer_bytes + 1000, 'q');
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  convert(tim, label);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output(label, tim));
}

}  // namespace
