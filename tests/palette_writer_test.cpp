// The writer's text: every form of the line formatter against the fixture's
// own layout, and outputs larger than the writer's buffer.
#include "palette_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formatter_forms.h"
#include "run_control.h"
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
    EXPECT_EQ(source_text_bytes(header, s.label),
              expected_output(s.label, tim).size());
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
          write_palette_source(read_clut_header(), label.c_str());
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
