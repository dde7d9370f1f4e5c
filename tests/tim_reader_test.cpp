// The field readers and the header check, each run in a child process since
// a failure ends the process.
#include "tim_reader.h"

#include <cstdio>
#include <cstdlib>

#include "run_control.h"
#include "tim_fixture.h"

namespace {

class TimReaderDeathTest : public scratch_test {
 protected:
  // Call this inside the EXPECT_EXIT block only: it redirects stdout for the rest of the process.
  void open_input(const bytes& data)
  {
    write_file(dir / "in.tim", data);
    in_file = std::fopen((dir / "in.tim").c_str(), "rb");
    // The console text goes to stdout; keep it for the parent to check.
    std::freopen((dir / "console.txt").c_str(), "w", stdout);
  }
  // Read in the parent once the child has ended, as exit flushes the text to the file.
  std::string console() { return as_text(read_file(dir / "console.txt")); }
};

TEST_F(TimReaderDeathTest, FieldsTakeEveryByteAsData)
{
  // 0xff could pass for EOF and 0x1a ends a file in Windows text mode; both must arrive as data.
  // 1a ff 1a 80 reads as 801aff1a.
  EXPECT_EXIT(
      {
        open_input({0xff, 0xff, 0xff, 0xff, 0x8c, 0x00, 0x00, 0x00, 0x1a, 0xff,
                    0x1a, 0x80, 0xff, 0xff, 0x00, 0x01});
        const long minus_one = read_le32();
        const long size = read_le32();
        const unsigned long bytes = static_cast<std::uint32_t>(read_le32());
        const unsigned all_ones = read_le16();
        const unsigned width = read_le16();
        std::fprintf(stderr, "%ld %ld %08lx %u %u\n", minus_one, size, bytes,
                     all_ones, width);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^-1 140 801aff1a 65535 256\n$");
}

TEST_F(TimReaderDeathTest, HeaderIsReadUpToTheFirstEntry)
{
  tim_fields tim = valid_tim(clut_8bit, 256, 1);
  tim.x = 12;
  // 511 needs both bytes of the field.
  tim.y = 0x1ff;
  // The next read gives 1000, the first counting entry, so the header reader took exactly 20
  // bytes.
  EXPECT_EXIT(
      {
        open_input(tim_bytes(tim));
        const clut_header header = read_clut_header();
        std::fprintf(stderr, "%d %u %u %u %u %04x\n", header.size, header.x,
                     header.y, header.w, header.h, read_le16());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^524 12 511 256 1 1000\n$");
  EXPECT_EQ(console(), report_text(524, 12, 511, 256, 1));
}

TEST_F(TimReaderDeathTest, ShortFieldEndsTheRunWithStatusOne)
{
  // The first field is whole, the second has two of its four bytes. If that read returned, the
  // block would end without exiting and the test would fail.
  EXPECT_EXIT(
      {
        open_input({0x10, 0x00, 0x00, 0x00, 0x08, 0x00});
        read_le32();
        read_le32();
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(console(), "*** ERROR: INPUT FILE CORRUPT!!!\n");
}

}  // namespace
