// The writer's text for outputs larger than its own buffer.
#include "palette_writer.h"

#include <cstdio>
#include <cstdlib>

#include "run_control.h"
#include "tim_fixture.h"

namespace {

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
  const tim_fields tim = valid_tim(9, 256, 160);  // 20480 words, 220 KiB of text
  convert(tim, "big");
  const std::string text = as_text(read_file(dir / "out.h"));
  const std::string defines =
      "#define big_x 0\r\n#define big_y 480\r\n#define big_w 256\r\n"
      "#define big_h 160\r\n";
  EXPECT_EQ(text, defines + array_text("big", words_of(tim.entries)));
}

TEST_F(PaletteWriterDeathTest, LabelLongerThanTheBufferIsWhole)
{
  const std::string label(100000, 'q');
  const tim_fields tim = valid_tim(8, 16, 1);
  convert(tim, label);
  std::string defines;
  for (const char* field : {"_x 0", "_y 480", "_w 16", "_h 1"})
    defines += "#define " + label + field + "\r\n";
  EXPECT_EQ(as_text(read_file(dir / "out.h")),
            defines + array_text(label, words_of(tim.entries)));
}

}  // namespace
