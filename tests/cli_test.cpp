// Runs the built tool as a build would: console text, exit status and the
// files it leaves, compared byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "form_table.h"
#include "ide_patterns.h"
#include "text_sink.h"
#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

// Permission, set-id and sticky bits of `path` with the file type masked off, so the result
// compares directly with an octal mode such as 0604. stat follows symbolic links, and its result
// is not checked: `path` must name an existing file.
mode_t mode_of(const fs::path& path)
{
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Adds nothing to scratch_test but the suite's name. The tests take `dir` from it: the tool runs
// there, and many tests compare the directory's complete listing, so a stray file left in it by a
// helper would fail them.
class CliTest : public scratch_test {};

// The quiet step beside the tool under test: the host build's, or none for
// a cross-built tool, whose lane builds the tool alone (the ZIP's quiet step
// is run by tests/windows).
std::string why_no_quiet_step;
std::string quiet_step_or_why()
{
  return companion_program("borven-quiet", BORVEN_QUIET, &why_no_quiet_step)
      .string();
}

// The line a failure adds on standard error: `path` and why. Where the
// system words the cause (`windows_error` set), Windows' words differ by
// release and language, and Wine's from both, so there only the path and the
// error's number are checked.
struct expected_cause {
  // Spelled as on the command line, because the tool's line repeats it: an output given as
  // "./in.tim" is named that way, not as in.tim.
  std::string path;
  std::string text;  // the tool's words, or the POSIX system's
  // The system's error number, such as 2 for a missing file. Left at 0, the text is compared word
  // for word on Windows too, so a cause that Windows itself words needs its number here.
  unsigned windows_error = 0;
};

// Setup for a run that must fail with `cause`. Where the words are known, with_cause hands the
// whole expected line to the run; otherwise a default setup comes back and the test has to call
// expect_windows_cause on the result, with the same cause.
child_setup expecting(const expected_cause& cause)
{
  // expect_windows_cause opens with this same condition and returns on it, so one of the two
  // checks a given cause and the other stands aside. Changing one condition alone would leave some
  // causes checked twice or not at all.
  if (!windows_tool() || cause.windows_error == 0)
    return with_cause(cause.path, cause.text);
  return {};
}

// What expecting() left to the test: the system's cause on Windows.
void expect_windows_cause(const run_result& run, const expected_cause& cause)
{
  if (!windows_tool() || cause.windows_error == 0) return;
  // For missing.tim with error 2 the line has to open with "borven: missing.tim: " and close with
  // " (Windows error 2)" and a line break. What stands between them is the system's wording and is
  // left open.
  const std::string head = "borven: " + cause.path + ": ";
  const std::string tail =
      " (Windows error " + std::to_string(cause.windows_error) + ")\n";
  EXPECT_EQ(run.err.compare(0, head.size(), head), 0) << run.err;
  // The size comparison is strict, so at least one character of wording must stand between head
  // and tail. It also comes first for a reason: with a shorter text the subtraction below it would
  // wrap around.
  EXPECT_TRUE(
      run.err.size() > head.size() + tail.size() &&
      run.err.compare(run.err.size() - tail.size(), tail.size(), tail) == 0)
      << run.err;
  // Both ends of the text could match with a second message in the middle, so the line breaks are
  // counted as well: one cause, one line.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// After a failed run: out.h holds the old text, or there is still none, and
// in.tim alone is beside it.
void expect_out_h_as_it_was(const fs::path& dir, bool existing)
{
  // The listings are compared whole, so a temporary file that a failed run left behind shows up
  // here as an extra name.
  if (existing) {
    EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  } else {
    EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
  }
}

// --- command line -----------------------------------------------------------

TEST_F(CliTest, TooFewArgumentsPrintUsageAndTouchNothing)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  // None, one and two arguments, the last being one short of the three that a conversion needs.
  const std::vector<std::vector<std::string>> rows{
      {}, {"in.tim"}, {"in.tim", "out.h"}};
  for (const auto& args : rows) {
    SCOPED_TRACE(args.size());
    const run_result run = run_borven(args, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + usage_line);
    // The third row names out.h, so finding in.tim alone shows that the arguments are counted
    // before any output is made.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
  }
}

// The surplus must have no effect at all: status, console text and written bytes are compared with
// those of a plain three-argument run. The two runs write to different names so that both results
// are still there to compare.
TEST_F(CliTest, ArgumentsAfterTheLabelAreIgnored)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  const run_result three = run_borven({"in.tim", "three.h", "pal"}, dir);
  const run_result five =
      run_borven({"in.tim", "five.h", "pal", "extra", "more"}, dir);
  EXPECT_EQ(three.status, 0);
  EXPECT_EQ(five.status, 0);
  EXPECT_EQ(five.out, three.out);
  EXPECT_EQ(read_file(dir / "five.h"), read_file(dir / "three.h"));
}

// --- conversion -------------------------------------------------------------

TEST_F(CliTest, FourBitClutIsWrittenExactly)
{
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  // Words from the bytes 1F 00 00 7C and 00 80 00 80 among them.
  tim.entries = {0x001f, 0x7c00, 0x8000, 0x8000, 0x0000, 0x0000,
                 0xffff, 0xffff, 0x1234, 0x5678, 0x00ab, 0xcd00,
                 0x0001, 0x0000, 0x0000, 0x0001};
  write_file(dir / "in.tim", tim_bytes(tim));
  const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(run.status, 0);
  // The size 44 is the 12-byte block header plus 16 entries of two bytes each. Y is 480 because
  // valid_tim places its CLUT there unless a test moves it.
  EXPECT_EQ(run.out, banner_text +
                         "\nClut size: 44\nClut X: 0   Clut Y: 480\n"
                         "Clut W: 16   Clut H: 1\n");
  // Two entries make one word, the first in the low half: 0x001f and 0x7c00 give 0x7c00001f, and
  // 0x1234 and 0x5678 give 0x56781234. Sixteen entries are eight words, four to a line. Lines end
  // in CR LF, and a lone tab follows the last of them.
  EXPECT_EQ(as_text(read_file(dir / "out.h")),
            "#define pal_x 0\r\n"
            "#define pal_y 480\r\n"
            "#define pal_w 16\r\n"
            "#define pal_h 1\r\n"
            "unsigned long pal[]={0x7c00001f,0x80008000,0x00000000,"
            "0xffffffff,\r\n"
            "\t0x56781234,0xcd0000ab,0x00000001,0x00010000};\r\n"
            "\t");
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
}

// Runs one shape after another over the same in.tim and out.h, so each later run also replaces a
// text of another length. Bytes left over from a longer earlier output would show in the full
// comparison.
TEST_F(CliTest, ClutsOfEveryShapeRoundTrip)
{
  struct row {
    const char* name;
    std::uint32_t flags;
    // The product of w and h is the number of entries: valid_tim gives the block exactly that many
    // and a length to match, 12 + 2 x 64 = 140 for 16 x 4.
    std::uint16_t w, h;
  };
  // The shapes are picked for their line and word ends. One and three entries leave half a word at
  // the end, 5 x 2 makes five words and so a second line with one word, and 4 x 3 makes six words
  // and a second line with two.
  const row rows[] = {
      {"4-bit, one row", clut_4bit, 16, 1},
      {"4-bit, four rows (size 140)", clut_4bit, 16, 4},
      {"8-bit, one row", clut_8bit, 256, 1},
      {"8-bit, three rows", clut_8bit, 256, 3},
      {"one entry", clut_4bit, 1, 1},
      {"three entries", clut_4bit, 3, 1},
      {"five words, short last line", clut_4bit, 5, 2},
      {"six words", clut_8bit, 4, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const tim_fields tim = valid_tim(r.flags, r.w, r.h);
    write_file(dir / "in.tim", tim_bytes(tim));
    const run_result run = run_borven({"in.tim", "out.h", "clut"}, dir);
    EXPECT_EQ(run.status, 0);
    // The report repeats the header's fields as stored, so it is built from the row's own numbers,
    // with valid_tim's x of 0 and y of 480.
    EXPECT_EQ(run.out, banner_text + report_text(static_cast<int>(tim.size), 0,
                                                 480, r.w, r.h));
    const std::string text = as_text(read_file(dir / "out.h"));
    EXPECT_EQ(text, expected_output("clut", tim));
    // The first "};" has to be the one five characters from the end: the two signs themselves, CR,
    // LF and the tab. An array closed early, with more text behind it, would be found sooner.
    EXPECT_EQ(text.find("};"), text.size() - 5);
    EXPECT_EQ(text.substr(text.size() - 5), "};\r\n\t");
  }
}

// 256 entries make 128 words, and at four words to a line that is 32 lines. The first of them
// shares its line with the declaration, so 31 begin with a tab.
TEST_F(CliTest, EightBitClutFillsThirtyTwoLines)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_8bit, 256, 1)));
  ASSERT_EQ(run_borven({"in.tim", "out.h", "pal"}, dir).status, 0);
  const std::string text = as_text(read_file(dir / "out.h"));
  std::size_t data_lines = 0;
  // A data line is recognised by the line break, tab and "0x" at its start. Searching on from one
  // character past the last match counts each line once, and the closing line with its lone tab
  // does not match.
  for (std::size_t at = text.find("\r\n\t0x"); at != std::string::npos;
       at = text.find("\r\n\t0x", at + 1))
    ++data_lines;
  EXPECT_EQ(data_lines, 31u);  // plus the opener's line
  // The first two words come from the entries 0x1000, 0x1101, 0x1202 and 0x1303, paired low half
  // first, and they follow the opening brace directly.
  EXPECT_NE(text.find("pal[]={0x11011000,0x13031202,"), std::string::npos);
}

// Fields with the top bit or the upper byte set show how they are read: 0xffff must come out as
// 65535, not as -1, and 0x0100 as 256, not as 1, which swapped bytes would give.
TEST_F(CliTest, DefinitionsAreUnsignedDecimal)
{
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.x = 0xffff;  // stored as FF FF
  // Changes the field alone: the block keeps its 16 entries, so the reported size stays 44
  // although w now says 256.
  tim.w = 0x0100;  // stored as 00 01
  write_file(dir / "in.tim", tim_bytes(tim));
  const run_result run = run_borven({"in.tim", "out.h", "p"}, dir);
  EXPECT_EQ(run.out, banner_text +
                         "\nClut size: 44\nClut X: 65535   Clut Y: "
                         "480\nClut W: 256   Clut H: 1\n");
  // 68 is the length of the four definitions with CR LF counted: 19 + 17 + 17 + 15. The array
  // behind them is left to other tests.
  EXPECT_EQ(as_text(read_file(dir / "out.h")).substr(0, 68),
            "#define p_x 65535\r\n#define p_y 480\r\n#define p_w 256\r\n"
            "#define p_h 1\r\n");
}

TEST_F(CliTest, LabelIsWrittenVerbatim)
{
  // No C identifier: the label holds blanks, a hyphen, a dot, a slash and a two-byte UTF-8 letter.
  // The tool is expected to write it into the definitions and the array's name without checking or
  // changing it.
  const std::string label = "not a-C.name/\xce\xbb";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  ASSERT_EQ(run_borven({"in.tim", "out.h", label}, dir).status, 0);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output(label, tim));
}

TEST_F(CliTest, NothingBehindTheClutBlockIsRead)
{
  if (windows_tool())
    GTEST_SKIP() << "reads a pipe through /dev/stdin, a POSIX path";
  tim_fields tim =
      valid_tim(clut_4bit, 3, 1);  // odd entry count: a half word last
  // The input comes through a pipe because a pipe shows what was consumed: bytes the tool took are
  // gone, and bytes it left can still be read afterwards. With a regular file a read ahead into a
  // buffer would leave no trace.
  const bytes input = tim_bytes(tim);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Nothing reads the pipe yet, so the whole input has to fit in its buffer, or this write would
  // wait for ever. The write end is closed right after it, so that readers can meet the end of the
  // data.
  ASSERT_EQ(::write(pipe_fds[1], input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  ::close(pipe_fds[1]);
  child_setup setup;
  // The tool gets this read end as its standard input, while the test keeps its own descriptor
  // open. That one holds the pipe, and the bytes left in it, past the tool's exit.
  setup.stdin_fd = pipe_fds[0];
  const run_result run = run_borven({"/dev/stdin", "out.h", "pal"}, dir, setup);
  EXPECT_EQ(run.status, 0);
  // The entries 0x1000, 0x1101 and 0x1202 fill one word and half of a second, whose upper half is
  // written as zeros: 0x00001202.
  EXPECT_EQ(as_text(read_file(dir / "out.h")),
            defines_text("pal", 0, 480, 3, 1) +
                "unsigned long pal[]={0x11011000,0x00001202};\r\n\t");
  bytes left(input.size());
  // With the write end closed this read returns 0 rather than waiting when the tool has taken
  // everything. The buffer has the size of the whole input, so any remainder fits.
  const ssize_t got = ::read(pipe_fds[0], left.data(), left.size());
  ::close(pipe_fds[0]);
  left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  // The fixture's tail is what tim_bytes places behind the CLUT block. All of it must still be in
  // the pipe: a shorter rest means the tool read too far, a longer one that it stopped too early.
  EXPECT_EQ(left, tim.tail);
}

// --- rejected input ---------------------------------------------------------

struct rejected_input {
  // Names the case in a failure message.
  const char* name;
  bytes input;
  // What the console shows behind the banner: as much of the report as was printed before the
  // fault was met, then the error line.
  std::string after_banner;
  // The words on standard error behind "borven: in.tim: ". They are the tool's own, so they are
  // compared on Windows as well.
  std::string cause;
};

// The first `length` bytes of `data`. A length beyond its size would add zero bytes rather than
// cut, so callers stay within it. The argument is taken by value, which leaves the caller's bytes
// whole for the next cut.
bytes cut(bytes data, std::size_t length)
{
  data.resize(length);
  return data;
}

// The bytes of the valid 4-bit TIM with one header word changed.
bytes with(std::uint32_t tim_fields::*word, std::uint32_t value)
{
  // Only the chosen word changes. After a changed length the entries and everything behind them
  // are still those of a 16 x 1 CLUT, so the length no longer agrees with the bytes that follow.
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.*word = value;
  return tim_bytes(tim);
}

// One row for each way the front of the file can fail. Lengths are judged by what is left after
// the 12-byte block header: 12 leaves nothing, 11 leaves -1, and 45 leaves 33, an odd count. For
// 0x80000000 the subtraction must stay negative rather than wrap to a huge positive length.
std::vector<rejected_input> rejected_inputs()
{
  const bytes valid = tim_bytes(valid_tim(clut_4bit, 16, 1));
  const std::string geometry =
      "Clut X: 0   Clut Y: 480\nClut W: 16   Clut H: 1\n";
  const std::string in_header = "the file ends inside the TIM header";
  const std::string no_room =
      " leaves no room for entries after its 12-byte "
      "header";
  const std::string not_16 = ", where a TIM has 0x00000010";
  // How much report is expected follows the order of reading. Cut at byte 17, the file ends inside
  // w: the size line is out, the X and Y line is not. Cut at 30, ten of the 32 entry bytes are
  // there, so the whole report stands. The length 0x7fffffff leaves an odd 2147483635 bytes and is
  // refused for that, before the file's real length matters.
  return {
      {"empty file", {}, corrupt_line, in_header},
      {"three bytes", cut(valid, 3), corrupt_line, in_header},
      {"identifier 17", with(&tim_fields::identifier, 17), not_tim_line,
       "the first word is 0x00000011" + not_16},
      {"identifier with an upper byte",
       with(&tim_fields::identifier, 0x01000010), not_tim_line,
       "the first word is 0x01000010" + not_16},
      {"identifier only", cut(valid, 4), corrupt_line, in_header},
      {"cut in the block length", cut(valid, 10), corrupt_line, in_header},
      {"cut in the geometry", cut(valid, 17),
       "\nClut size: 44\n" + std::string(corrupt_line), in_header},
      {"cut in the entries", cut(valid, 30),
       report_text(44, 0, 480, 16, 1) + corrupt_line,
       "the file ends inside the CLUT"},
      {"block length -1", with(&tim_fields::size, 0xffffffff),
       report_text(-1, 0, 480, 16, 1) + corrupt_line,
       "the CLUT block's length -1" + no_room},
      {"block length of the header alone", with(&tim_fields::size, 12),
       report_text(12, 0, 480, 16, 1) + corrupt_line,
       "the CLUT block's length 12" + no_room},
      {"block length below its header", with(&tim_fields::size, 11),
       report_text(11, 0, 480, 16, 1) + corrupt_line,
       "the CLUT block's length 11" + no_room},
      {"block ends inside an entry", with(&tim_fields::size, 45),
       report_text(45, 0, 480, 16, 1) + corrupt_line,
       "the CLUT block's length 45 ends inside a 16-bit entry"},
      {"block length INT32_MIN does not wrap",
       with(&tim_fields::size, 0x80000000),
       "\nClut size: -2147483648\n" + geometry + corrupt_line,
       "the CLUT block's length -2147483648" + no_room},
      {"block longer than the file", with(&tim_fields::size, 0x7fffffff),
       report_text(0x7fffffff, 0, 480, 16, 1) + corrupt_line,
       "the CLUT block's length 2147483647 ends inside a 16-bit entry"},
  };
}

TEST_F(CliTest, RejectedInputLeavesTheOutputPathAsItWas)
{
  for (const rejected_input& row : rejected_inputs()) {
    SCOPED_TRACE(row.name);
    write_file(dir / "in.tim", row.input);
    // Each fault is tried without an output file and with one, since a failure must neither create
    // the file nor touch it.
    for (const bool existing : {false, true}) {
      // Clears what the previous round wrote. Removing a file that is not there is no error, so
      // the first round needs no special case.
      fs::remove(dir / "out.h");
      if (existing) write_file(dir / "out.h", std::string(previous_text));
      // All the causes in the table are in the tool's own words, so expecting() covers them on
      // both hosts and no call of expect_windows_cause is needed.
      const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir,
                                        expecting({"in.tim", row.cause}));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner_text + row.after_banner);
      expect_out_h_as_it_was(dir, existing);
    }
  }
}

TEST_F(CliTest, EveryCutBeforeTheLastEntryFailsAndLaterCutsSucceed)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  const bytes whole = tim_bytes(tim);
  // Where the entries end: 20 bytes of headers plus two for each of the 16 entries, 52 in all. A
  // file cut at 52 or later holds everything the tool reads, and what a later cut takes away is
  // the tail alone.
  const std::size_t last_read = 20 + 2 * tim.entries.size();
  write_file(dir / "in.tim", whole);
  ASSERT_EQ(run_borven({"in.tim", "good.h", "pal"}, dir).status, 0);
  // The output of the uncut file is the measure for every cut that only shortens the tail.
  const bytes good = read_file(dir / "good.h");
  // Goes from the empty file to the full length, both included, so 51 is the last length that must
  // fail and 52 the first that must succeed.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    write_file(dir / "in.tim", cut(whole, length));
    // Written afresh in each round, because a successful run before would have replaced the old
    // text that a failure is checked against.
    write_file(dir / "out.h", std::string(previous_text));
    const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir);
    if (length < last_read) {
      EXPECT_EQ(run.status, 1);
      // Compares the end of the console text alone, since how much of the report comes before the
      // error line depends on the cut. sizeof counts the terminating null of the line, which the +
      // 1 takes off again.
      EXPECT_EQ(run.out.substr(run.out.size() - sizeof corrupt_line + 1),
                corrupt_line);
      EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(read_file(dir / "out.h"), good);
    }
    // in.tim, good.h and out.h: a fourth name would be a temporary file left behind, by a failed
    // run or a successful one.
    EXPECT_EQ(listing(dir).size(), 3u);
  }
}

// --- flag word --------------------------------------------------------------

// Bits 0-2 are the pixel mode and bit 3 says a CLUT follows; bits 4-31 are
// reserved and decide nothing.
TEST_F(CliTest, FlagWordIsJudgedByPixelModeAndClutBit)
{
  struct row {
    const char* name;
    std::uint32_t flags;
    bool accepted;
    const char* cause;  // after "the flag word 0x...", when refused
  };
  const char* const no_clut = " says the image has no CLUT (bit 3 clear)";
  // The CLUT bit is judged before the pixel mode. So 0x2, a mode the tool does not take, is
  // refused for having no CLUT, while 0xa, the same mode with bit 3 set, is refused for mode 2.
  // The rows with reserved bits set must give the same verdict as their low four bits alone.
  const row rows[] = {
      {"4-bit with a CLUT", 0x8, true, ""},
      {"8-bit with a CLUT", 0x9, true, ""},
      {"8-bit, reserved bits as a field file has them", 0x0028f609, true, ""},
      {"4-bit, every reserved bit set", 0xfffffff8, true, ""},
      {"4-bit, lowest reserved bit set", 0x18, true, ""},
      {"8-bit, top bit set", 0x80000009, true, ""},
      {"4-bit without a CLUT", 0x0, false, no_clut},
      {"8-bit without a CLUT", 0x1, false, no_clut},
      {"16-bit", 0x2, false, no_clut},
      {"24-bit", 0x3, false, no_clut},
      {"mixed mode", 0x4, false, no_clut},
      {"16-bit with the CLUT bit", 0xa, false,
       " gives pixel mode 2, where 0 is 4-bit and 1 is 8-bit"},
      {"24-bit with the CLUT bit", 0xb, false,
       " gives pixel mode 3, where 0 is 4-bit and 1 is 8-bit"},
      {"mixed mode with the CLUT bit", 0xc, false,
       " gives pixel mode 4, where 0 is 4-bit and 1 is 8-bit"},
      {"a reserved bit alone", 0x10, false, no_clut},
      {"every reserved bit, no CLUT", 0xfffffff0, false, no_clut},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const tim_fields tim = valid_tim(r.flags, 16, 1);
    write_file(dir / "in.tim", tim_bytes(tim));
    write_file(dir / "out.h", std::string(previous_text));
    char flag_word[32];
    // Eight lower-case digits with leading zeros, as the tool writes the word: 0x8 becomes
    // 0x00000008.
    std::snprintf(flag_word, sizeof flag_word, "the flag word 0x%08x",
                  static_cast<unsigned>(r.flags));
    const run_result run = run_borven(
        {"in.tim", "out.h", "pal"}, dir,
        r.accepted ? child_setup{}
                   : expecting({"in.tim", flag_word + std::string(r.cause)}));
    const std::string text = as_text(read_file(dir / "out.h"));
    if (r.accepted) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, banner_text + report_text(44, 0, 480, 16, 1));
      // The text has no trace of the flags: 0x80000009 gives the same output as 0x9 for the same
      // entries.
      EXPECT_EQ(text, expected_output("pal", tim));
    } else {
      EXPECT_EQ(run.status, 1);
      // No part of the report comes before this line, because the flag word is judged before the
      // block's length is read and printed.
      EXPECT_EQ(run.out, banner_text + not_clut_line);
      EXPECT_EQ(text, previous_text);
    }
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

// An 8-bit tile sheet from the field carries 0x0028F609: it converts to the
// very bytes and console text that the flag word 9 gives.
TEST_F(CliTest, ReservedFlagBitsOfATileSheetAreIgnored)
{
  // The low four bits of 0x0028f609 are 1001: bit 3 for the CLUT and pixel mode 1, which is 8-bit.
  // Four by two entries make a block of 12 + 16 = 28 bytes.
  tim_fields tim = valid_tim(0x0028f609, 4, 2);
  tim.y = 481;
  tim.entries = {0x0000, 0x7fff, 0x001f, 0x03e0,
                 0x7c00, 0x8000, 0x1234, 0xabcd};
  const std::string console = banner_text +
                              "\nClut size: 28\nClut X: 0   Clut Y: 481\n"
                              "Clut W: 4   Clut H: 2\n";
  const std::string source =
      "#define sheet_x 0\r\n"
      "#define sheet_y 481\r\n"
      "#define sheet_w 4\r\n"
      "#define sheet_h 2\r\n"
      "unsigned long sheet[]={0x7fff0000,0x03e0001f,0x80007c00,0xabcd1234};"
      "\r\n\t";
  // Both flag words are held against the same two literal texts, which shows at once that each
  // result is right and that the two do not differ.
  for (const std::uint32_t flags : {0x0028f609u, clut_8bit}) {
    SCOPED_TRACE(flags);
    tim.flags = flags;
    write_file(dir / "in.tim", tim_bytes(tim));
    const run_result run = run_borven({"in.tim", "sheet.h", "sheet"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(as_text(read_file(dir / "sheet.h")), source);
  }
}

// --- files ------------------------------------------------------------------

TEST_F(CliTest, MissingInputOrADirectoryIsNotFoundAndTheOutputIsLeftAlone)
{
  fs::create_directory(dir / "sub");
  // The missing file is worded by the system and so carries a Windows number. The directory is
  // refused in the tool's own words, which are compared on both hosts.
  const expected_cause causes[] = {
      {"missing.tim", "No such file or directory", 2},
      {"sub", "is a directory"},
  };
  for (const expected_cause& cause : causes) {
    const char* const in = cause.path.c_str();
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(in) + (existing ? ", old output" : ""));
      // Four cases share the directory, so the output is put back to its starting state before
      // each.
      fs::remove(dir / "out.h");
      if (existing) write_file(dir / "out.h", std::string(previous_text));
      const run_result run =
          run_borven({in, "out.h", "pal"}, dir, expecting(cause));
      expect_windows_cause(run, cause);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner_text + not_found_line);
      // Without an old file none may appear, and with one it must still be there: a tool that
      // opened its output before its input would fail one of the two.
      EXPECT_EQ(fs::exists(dir / "out.h"), existing);
      if (existing) {
        EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
      }
    }
  }
}

TEST_F(CliTest, UnopenableOutputIsReportedAndNothingIsCreated)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  fs::create_directory(dir / "sub");
  // A directory that does not exist, a directory in the output's place, and a regular file used as
  // a directory. POSIX tells the first and the last apart, while both are expected to give error 3
  // on Windows.
  const expected_cause causes[] = {
      {"no/such/dir/out.h", "No such file or directory", 3},
      {"sub", "is a directory"},
      {"in.tim/out.h", "Not a directory", 3},
  };
  for (const expected_cause& cause : causes) {
    SCOPED_TRACE(cause.path);
    const run_result run =
        run_borven({"in.tim", cause.path, "pal"}, dir, expecting(cause));
    expect_windows_cause(run, cause);
    EXPECT_EQ(run.status, 1);
    // No report is printed: an output that cannot be written is found out before the input is
    // read.
    EXPECT_EQ(run.out, banner_text + no_output_line);
    // Neither a part of the missing path nor a temporary file may be left, and `sub` must still be
    // there and, as checked next, empty.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
  }
}

// An empty name passes for a missing file, yet nothing can be renamed onto it.
TEST_F(CliTest, EmptyOutputPathIsRefusedBeforeReading)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  const expected_cause cause{"", "an empty name names no file"};
  const run_result run =
      run_borven({"in.tim", "", "pal"}, dir,
                 windows_tool() ? child_setup{} : expecting(cause));
  EXPECT_EQ(run.status, 1);
  // The message for an output that cannot be opened, with no report before it, is what proves the
  // order in the test's name: the input was there and valid, yet nothing of it was shown.
  EXPECT_EQ(run.out, banner_text + no_output_line);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
}

// Root may write anywhere, so these run the tool as an ordinary user there.
TEST_F(CliTest, WithoutWritePermissionTheOutputIsRefused)
{
  if (windows_tool())
    GTEST_SKIP() << "POSIX permission bits and another user; Windows has "
                    "ReadOnlyOutputIsRefused";
  // Opens the directory to all users, so that new files can be made in it. locked.h is then
  // refused because of its own mode and not because of the directory's.
  fs::permissions(dir, fs::perms::all);
  // Run as root, the tool is started as user and group 65534. If that user cannot get to `dir` or
  // the tool, every run would fail for that reason, so the test is skipped with the reason that
  // unreachable_for gives.
  if (::geteuid() == 0) {
    const std::string why = unreachable_for(65534, 65534, dir);
    if (!why.empty()) GTEST_SKIP() << why;
  }
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  // The other user must be able to read the input, or the run would end with the wrong error.
  fs::permissions(dir / "in.tim", fs::perms::all);
  write_file(dir / "locked.h", std::string(previous_text));
  fs::permissions(dir / "locked.h", fs::perms::owner_read |
                                        fs::perms::group_read |
                                        fs::perms::others_read);
  fs::create_directory(dir / "shut");
  // Read and search without write: names in `shut` can be looked up, but none can be added. So the
  // path is valid up to its last part and the refusal comes from the directory.
  fs::permissions(dir / "shut", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read |
                                    fs::perms::others_exec);
  // Two different obstacles: an existing file that may not be written, and a new file in a
  // directory that takes none. The second cause names the directory's part in it, because new.h
  // itself does not exist.
  const expected_cause causes[] = {
      {"locked.h", "Permission denied"},
      {"shut/new.h", "no new file can be made beside it: Permission denied"},
  };
  for (const expected_cause& cause : causes) {
    SCOPED_TRACE(cause.path);
    child_setup setup = expecting(cause);
    // Asks for the run under the ordinary user. It is set on top of the expected cause, so both
    // apply to the same run.
    setup.unprivileged = true;
    const run_result run =
        run_borven({"in.tim", cause.path, "pal"}, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
  }
  // Writing a new file beside locked.h and renaming it over the old one would succeed in this open
  // directory, so the untouched text shows that the file's own mode is respected.
  EXPECT_EQ(as_text(read_file(dir / "locked.h")), previous_text);
  EXPECT_TRUE(fs::is_empty(dir / "shut"));
  EXPECT_EQ(listing(dir),
            (std::vector<std::string>{"in.tim", "locked.h", "shut"}));
}

TEST_F(CliTest, ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask)
{
  if (windows_tool()) GTEST_SKIP() << "POSIX mode bits and umask";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  write_file(dir / "old.h", std::string(previous_text));
  ::chmod((dir / "old.h").c_str(), 0604);
  // The child inherits the mask. 027 takes write from the group and everything from others, so a
  // new file made with 0666 ends as 0640. The mask belongs to the whole process and is restored
  // before the first check, so that no later test sees it.
  const mode_t saved = ::umask(027);
  const run_result replaced = run_borven({"in.tim", "old.h", "pal"}, dir);
  const run_result created = run_borven({"in.tim", "new.h", "pal"}, dir);
  ::umask(saved);
  EXPECT_EQ(replaced.status, 0);
  EXPECT_EQ(created.status, 0);
  const std::string expected = expected_output("pal", tim);
  EXPECT_EQ(as_text(read_file(dir / "old.h")), expected);
  EXPECT_EQ(as_text(read_file(dir / "new.h")), expected);
  // Had the replacement been made like a new file, the mode would be 0640. Had the mask been
  // applied to the old mode, it would be 0600. 0604 can only come from keeping the old one.
  EXPECT_EQ(mode_of(dir / "old.h"), 0604u);
  EXPECT_EQ(mode_of(dir / "new.h"), 0640u);
  EXPECT_EQ(listing(dir),
            (std::vector<std::string>{"in.tim", "new.h", "old.h"}));
}

TEST_F(CliTest, SymbolicLinkStaysALinkAndItsTargetGetsTheText)
{
  if (windows_tool())
    GTEST_SKIP() << "POSIX symbolic links; under Wine they look like the "
                    "files they point to";
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  // Output to an ordinary name, the measure for what the links' targets have to hold.
  ASSERT_EQ(run_borven({"in.tim", "plain.h", "pal"}, dir).status, 0);
  fs::create_directory(dir / "real");
  write_file(dir / "real" / "kept.h", std::string(previous_text));
  // One link leads to an existing file, the other to a name that does not exist yet. In both cases
  // the text belongs at the far end, and the second target has to be created.
  fs::create_symlink("real/kept.h", dir / "link.h");
  fs::create_symlink("real/later.h", dir / "dangling.h");
  for (const char* link : {"link.h", "dangling.h"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(run_borven({"in.tim", link, "pal"}, dir).status, 0);
    // Renaming a finished file onto the link's own name would put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / link));
    // Reading through the link follows it, so this checks the content of the target.
    EXPECT_EQ(read_file(dir / link), read_file(dir / "plain.h"));
  }
  // The targets alone: a temporary file made beside a target has to be gone, and the dangling
  // link's target is there now.
  EXPECT_EQ(listing(dir / "real"),
            (std::vector<std::string>{"kept.h", "later.h"}));
}

TEST_F(CliTest, DevicesAreWrittenDirectly)
{
  if (windows_tool())
    GTEST_SKIP() << "/dev/null and /dev/full are POSIX; Windows has "
                    "NulDeviceIsWrittenDirectly";
  // More text than the writer's buffer holds, so it takes several writes.
  tim_fields tim =
      valid_tim(clut_8bit, 256, rows_for_text_over(text_buffer_bytes));
  tim.y = 0;  // all of it in VRAM, so standard error holds the cause alone
  // Guards the premise. If the buffer grew or the text shrank so that everything fitted in one
  // write, the test would still pass but no longer cover several writes.
  ASSERT_GT(expected_output("pal", tim).size(), text_buffer_bytes);
  write_file(dir / "in.tim", tim_bytes(tim));
  fs::create_symlink("/dev/full", dir / "full.h");
  struct row {
    const char* out;
    int status;
    std::string after_report;
  };
  // /dev/null accepts everything. /dev/full refuses each write for lack of space, so the run fails
  // after the report has been printed. Through the link the cause still names full.h, the name
  // that was given.
  const row rows[] = {
      {"/dev/null", 0, ""},
      {"/dev/full", 1, write_failed_line},
      {"full.h", 1, write_failed_line},  // a link to /dev/full
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.out);
    const run_result run = run_borven(
        {"in.tim", r.out, "pal"}, dir,
        r.status == 0 ? child_setup{}
                      : expecting({r.out, "No space left on device"}));
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, banner_text + report_for(tim) + r.after_report);
    // Replacing by rename would turn the link into a regular file, and then the run would succeed
    // and the full device never be met.
    EXPECT_TRUE(fs::is_symlink(dir / "full.h"));
    // No temporary file may be made on the way to a device, neither beside the link nor in the
    // working directory.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"full.h", "in.tim"}));
  }
}

TEST_F(CliTest, FifoIsWrittenDirectly)
{
  if (windows_tool()) GTEST_SKIP() << "FIFOs are POSIX";
  const tim_fields tim = valid_tim(clut_4bit, 16, 2);
  write_file(dir / "in.tim", tim_bytes(tim));
  ASSERT_EQ(::mkfifo((dir / "pipe.h").c_str(), 0644), 0);
  // The tool's open blocks until a reader comes, so the reader is a child.
  int text_pipe[2];
  ASSERT_EQ(::pipe(text_pipe), 0);
  const pid_t reader = ::fork();
  // The child copies the FIFO into text_pipe and leaves through _exit. If it returned from here,
  // it would go on to run the remaining tests as a second copy of this program.
  if (reader == 0) {
    const int fifo = ::open((dir / "pipe.h").c_str(), O_RDONLY);
    char chunk[4096];
    ssize_t got;
    // The copy ends when read gives 0, that is once the tool has closed the FIFO. A short write to
    // the pipe ends it with status 1, and the missing text then fails the comparison.
    while ((got = ::read(fifo, chunk, sizeof chunk)) > 0)
      if (::write(text_pipe[1], chunk, static_cast<std::size_t>(got)) != got)
        ::_exit(1);
    ::_exit(0);
  }
  ::close(text_pipe[1]);
  // Nobody empties text_pipe while the tool runs, so the text must fit in its buffer: otherwise
  // the reader would stop, the FIFO would fill and the tool would wait with it. The text for 32
  // entries is far smaller than that.
  const run_result run = run_borven({"in.tim", "pipe.h", "pal"}, dir);
  // Reads until no write end of the pipe is open. The parent closed its own just after the fork,
  // because this call would never return with that one still open.
  const std::string text = drain(text_pipe[0]);
  ::close(text_pipe[0]);
  ::waitpid(reader, nullptr, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(text, expected_output("pal", tim));
  // pipe.h is still listed, and the text arrived through it: it was written to, not replaced by a
  // file of the same name.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "pipe.h"}));
}

// A glob typed by mistake, or another mount of the input, names an image
// where the header should go: a file that starts as a TIM does is never
// replaced, and one that only looks a little like one is.
TEST_F(CliTest, OutputThatIsATimIsRefusedAndKept)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  struct row {
    const char* name;
    bytes old;
    bool refused;
  };
  // The four bytes 10 00 00 00 are enough to be refused, whether anything valid follows or not.
  // Three of them are not, and neither is 10 00 00 01, which is a different 32-bit number.
  const row rows[] = {
      {"another TIM", tim_bytes(valid_tim(clut_8bit, 256, 1)), true},
      {"the identifier alone", bytes{0x10, 0, 0, 0}, true},
      {"a broken TIM", bytes{0x10, 0, 0, 0, 0xff}, true},
      {"an identifier with an upper byte", bytes{0x10, 0, 0, 1, 8, 0}, false},
      {"three bytes of one", bytes{0x10, 0, 0}, false},
      {"an empty file", bytes{}, false},
      {"a header", bytes{'#', 'd', 'e', 'f'}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A row that is not refused leaves a header behind, so the old content is written anew for
    // each row.
    write_file(dir / "out.h", r.old);
    const run_result run = run_borven(
        {"in.tim", "out.h", "pal"}, dir,
        r.refused
            ? expecting({"out.h", "is a TIM image, which is never replaced"})
            : child_setup{});
    EXPECT_EQ(run.status, r.refused ? 1 : 0);
    // A refusal stands directly behind the banner: for C text the old file is judged before the
    // report is printed. With raw output the report comes first, as
    // RawOutputThatStartsAsATimIsReplacedButATimIsNot shows.
    EXPECT_EQ(run.out,
              banner_text + (r.refused ? output_is_tim_line : report_for(tim)));
    EXPECT_EQ(as_text(read_file(dir / "out.h")),
              r.refused ? as_text(r.old) : expected_output("pal", tim));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

TEST_F(CliTest, SameFileUnderAnyNameIsRefusedUntouched)
{
  const bytes input = tim_bytes(valid_tim(clut_4bit, 16, 1));
  write_file(dir / "in.tim", input);
  // A hard link shares no part of its name with in.tim and is no link to look through, so
  // comparing or resolving paths would miss it. It takes the identity of the file itself to refuse
  // it.
  fs::create_hard_link(dir / "in.tim", dir / "hard.tim");
  fs::create_symlink("in.tim", dir / "soft.tim");
  for (const char* out : {"in.tim", "./in.tim", "hard.tim", "soft.tim"}) {
    SCOPED_TRACE(out);
    // The cause names both sides as typed, the output first and the input after it, for "./in.tim"
    // as well.
    const run_result run =
        run_borven({"in.tim", out, "pal"}, dir,
                   expecting({out, "names the same file as in.tim"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + same_file_line);
    // Checked after each spelling, because a run that had written over its input would leave
    // nothing valid for the next one.
    EXPECT_EQ(read_file(dir / "in.tim"), input);
  }
  // The other way round: the link is the input and the file itself the output. The names in the
  // cause change places with them.
  EXPECT_EQ(run_borven({"soft.tim", "in.tim", "pal"}, dir,
                       expecting({"in.tim", "names the same file as soft.tim"}))
                .out,
            banner_text + same_file_line);
  EXPECT_EQ(listing(dir),
            (std::vector<std::string>{"hard.tim", "in.tim", "soft.tim"}));
}

// --- file names and Windows -------------------------------------------------

TEST_F(CliTest, NonAsciiFileNamesAndLabelAreKept)
{
  const std::string in = "bild-\xc3\xa4.tim";                // a-umlaut
  const std::string out = "palette-\xce\xbb\xe2\x82\xac.h";  // lambda, euro
  // The last four bytes are one character beyond U+FFFF. UTF-16 needs a surrogate pair for it, so
  // on Windows the label also tests that a pair is joined into one four-byte form.
  const std::string label = "pal_\xc3\xa4\xf0\x9f\x8e\xae";  // past U+FFFF
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / in, tim_bytes(tim));
  write_file(dir / out, std::string(previous_text));
  const run_result run = run_borven({in, out, label}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner_text + report_text(44, 0, 480, 16, 1));
  EXPECT_EQ(as_text(read_file(dir / out)), expected_output(label, tim));
  // Names compared byte for byte: a conversion that changed a letter would add a third name and
  // leave the old output as it was.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{in, out}));
}

// A name as standard error shows it: control characters, and on POSIX a
// byte of no character and the backslash, escaped, so every cause and
// warning stays one line and no name colours or moves the terminal.
struct shown_name {
  const char* what;
  std::string name;
  std::string shown;
  std::string shown_on_windows;  // empty: as `shown`
  bool posix_only;               // bytes a Windows command line cannot carry
};

const shown_name shown_names[] = {
    {"newline", "new\nline.tim", "new\\nline.tim", "", false},
    {"tab and CR", "a\tb\rc.tim", "a\\tb\\rc.tim", "", false},
    {"ESC sequences", "\x1b[31mred\x1b[0m.tim", "\\x1b[31mred\\x1b[0m.tim", "",
     false},
    {"other C0 and DEL", "\x01\x7f.tim", "\\x01\\x7f.tim", "", false},
    {"C1: NEL and CSI", "\xc2\x85\xc2\x9b.tim", "\\u0085\\u009b.tim", "",
     false},
    {"printable non-ASCII", "bild-\xc3\xa4\xe2\x82\xac.tim",
     "bild-\xc3\xa4\xe2\x82\xac.tim", "", false},
    {"backslash", "back\\slash.tim", "back\\\\slash.tim", "back\\slash.tim",
     false},
    {"a byte of no character", "bad\xff.tim", "bad\\xff.tim", "", true},
};

std::string shown_on_this_host(const shown_name& row)
{
  return windows_tool() && !row.shown_on_windows.empty() ? row.shown_on_windows
                                                         : row.shown;
}

// Fault 4: names with control characters went raw to standard error.
TEST_F(CliTest, NamesOnStandardErrorAreEscapedOneLineEach)
{
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.x = 3;
  const std::string problem =
      "CLUT x 3 is not a multiple of 16: the GPU will read it from x 0";
  for (const shown_name& row : shown_names) {
    SCOPED_TRACE(row.what);
    if (row.posix_only && windows_tool()) continue;
    const std::string shown = shown_on_this_host(row);
    const expected_cause missing{shown, "No such file or directory", 2};
    const run_result refused =
        run_borven({row.name, "out.h", "pal"}, dir, expecting(missing));
    // Windows' cause differs with the name's kind (an invalid name, a
    // missing path): there only the escaped name and one line are checked.
    if (windows_tool()) {
      const std::string head = "borven: " + shown + ": ";
      EXPECT_EQ(refused.err.compare(0, head.size(), head), 0) << refused.err;
      EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1)
          << refused.err;
    }
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, banner_text + not_found_line);
    // Wine cannot give a Linux file most of these names.
    if (windows_tool()) continue;

    write_file(dir / row.name, tim_bytes(tim));
    child_setup warned;
    warned.expected_err = "borven: " + shown + ": warning: " + problem + "\n";
    const run_result run = run_borven({row.name, "out.h", "pal"}, dir, warned);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner_text + report_for(tim));
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
    fs::remove(dir / row.name);
    fs::remove(dir / "out.h");
  }
}

// The quiet step's own lines name the TIM and the header as the tool's do,
// and the tool's lines it shows again are not escaped a second time.
TEST_F(CliTest, QuietStepEscapesTheNamesInItsOwnLines)
{
  const std::string quiet = quiet_step_or_why();
  if (quiet.empty()) GTEST_SKIP() << why_no_quiet_step;
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.x = 3;
  const std::string tim_name = "\x1b[31mnew\nline\xff.tim";
  const std::string shown = "\\x1b[31mnew\\nline\\xff.tim";
  const run_result missing =
      run_program({quiet, tim_name, "out.h", "pal"}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "borven-quiet: borven failed on " + shown +
                             " (exit status 1):\n" + banner_text +
                             not_found_line + "borven: " + shown +
                             ": No such file or directory\n");

  write_file(dir / tim_name, tim_bytes(tim));
  const run_result warned = run_program({quiet, tim_name, "out.h", "pal"}, dir);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.out, "");
  EXPECT_EQ(warned.err, "borven-quiet: borven warns on " + shown +
                            ":\nborven: " + shown +
                            ": warning: CLUT x 3 is not a multiple of 16: "
                            "the GPU will read it from x 0\n");
  EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));

  const std::string usage =
      "usage: borven-quiet [--verbose] [--always-write] [--no-warnings] "
      "[borven options] "
      "<infile.tim> <outfile.h> <label>\n";
  fs::create_directory(dir / "head\ners\x7f");
  const run_result directory =
      run_program({quiet, tim_name, "head\ners\x7f", "pal"}, dir);
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err,
            "borven-quiet: head\\ners\\x7f is not a regular file: the step "
            "writes headers to files only\n");
  const run_result option =
      run_program({quiet, "--verb\tose", tim_name, "out.h", "pal"}, dir);
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err, "borven-quiet: --verb\\tose: unknown option\n" + usage);
}

// Wine's drive Z: is the root of the host's file system.
std::string on_drive_z(const fs::path& path)
{
  // Expects an absolute path, so that "/tmp/a.h" becomes "Z:\tmp\a.h". From a relative one there
  // would be no separator behind the colon, and Windows would take it from the drive's current
  // directory.
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

TEST_F(CliTest, WindowsPathSpellingsWork)
{
  if (!windows_tool())
    GTEST_SKIP() << "drive letters and backslashes are Windows path syntax";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  const bytes input = tim_bytes(tim);
  fs::create_directory(dir / "sub");
  write_file(dir / "sub" / "in.tim", input);
  write_file(dir / "sub" / "b.h", std::string(previous_text));
  const std::string expected = expected_output("pal", tim);
  struct row {
    std::string in, out;
    // Where the host must find the output, in its own path syntax.
    fs::path written;
  };
  // Full paths on a drive, backslashes, steps up and down mixed with slashes, and a drive letter
  // without a separator. The second row's output exists beforehand, so replacing is covered as
  // well as creating.
  const row rows[] = {
      {on_drive_z(dir / "sub" / "in.tim"), on_drive_z(dir / "sub" / "a.h"),
       dir / "sub" / "a.h"},
      {"sub\\in.tim", "sub\\b.h", dir / "sub" / "b.h"},  // replaces b.h
      {".\\sub\\..\\sub/in.tim", "sub/.\\c.h", dir / "sub" / "c.h"},
      // Relative to the drive's current directory, which is the test's.
      {"sub\\in.tim", "Z:d.h", dir / "d.h"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in + " -> " + r.out);
    const run_result run = run_borven({r.in, r.out, "pal"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner_text + report_text(44, 0, 480, 16, 1));
    EXPECT_EQ(as_text(read_file(r.written)), expected);
  }
  // Windows names are case-blind: this spelling is the input itself.
  const run_result same = run_borven(
      {"sub\\in.tim", on_drive_z(dir / "SUB" / "IN.TIM"), "pal"}, dir);
  // A comparison of the two names as text would see a difference in letter case and let the tool
  // write over its own input.
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.out, banner_text + same_file_line);
  EXPECT_EQ(read_file(dir / "sub" / "in.tim"), input);
  // The complete listings show that no spelling produced a file under an odd name, such as one
  // with a backslash or a colon in it, and that no temporary file stayed in either directory.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"d.h", "sub"}));
  EXPECT_EQ(listing(dir / "sub"),
            (std::vector<std::string>{"a.h", "b.h", "c.h", "in.tim"}));
}

TEST_F(CliTest, ReadOnlyOutputIsRefused)
{
  if (!windows_tool())
    GTEST_SKIP() << "the read-only attribute is Windows'; POSIX has "
                    "WithoutWritePermissionTheOutputIsRefused";
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  write_file(dir / "locked.h", std::string(previous_text));
  // Wine shows a file without write bits as read-only, and lets root write
  // it: only the attribute stands in the way.
  fs::permissions(dir / "locked.h", fs::perms::owner_read |
                                        fs::perms::group_read |
                                        fs::perms::others_read);
  // The refusal is in the tool's own words and carries no Windows number, so the whole line is
  // compared.
  const run_result run =
      run_borven({"in.tim", "locked.h", "pal"}, dir,
                 expecting({"locked.h", "a read-only file is not replaced"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + no_output_line);
  // The old text must stand although the file could be written here: what counts is that the tool
  // looks at the attribute before it replaces anything.
  EXPECT_EQ(as_text(read_file(dir / "locked.h")), previous_text);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "locked.h"}));
}

TEST_F(CliTest, NulDeviceIsWrittenDirectly)
{
  if (!windows_tool()) GTEST_SKIP() << "NUL is the Windows null device";
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_8bit, 256, 1)));
  // The device is known under any letter case and under its device path, so a comparison with the
  // plain upper-case name would not be enough.
  for (const char* out : {"NUL", "nul", "\\\\.\\NUL"}) {
    SCOPED_TRACE(out);
    const run_result run = run_borven({"in.tim", out, "pal"}, dir);
    EXPECT_EQ(run.status, 0);
    // The size 524 is the 12-byte header and 256 entries of two bytes.
    EXPECT_EQ(run.out, banner_text + report_text(524, 0, 480, 256, 1));
  }
  // A device handled as a file would leave one called NUL, or a temporary file, in the directory.
  EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
}

// A real file named as a device: Windows (and Wine) opened the device, and
// AUX, a serial port, hung the run for good. The tool's own table refuses
// each at once, also the names Wine maps to no device (COM0, superscript
// digits), and reads nothing.
TEST_F(CliTest, ReservedDeviceNamesAsInputAreRefusedAtOnce)
{
  if (!windows_tool()) GTEST_SKIP() << "reserved names are Windows'";
  struct row {
    const char* name;
    const char* device;
  };
  const row rows[] = {
      {"aux.tim", "AUX"},   {"AUX", "AUX"},
      {"com1.tim", "COM1"}, {"Lpt1.tim", "LPT1"},
      {"prn", "PRN"},       {"nul.tim", "NUL"},
      {"NUL", "NUL"},       {"aux .tim", "AUX"},
      {"COM0.tim", "COM0"}, {"lpt\xc2\xb9.tim", "LPT\xc2\xb9"},
  };
  const bytes input = tim_bytes(valid_tim(clut_4bit, 16, 1));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / r.name, input);
    child_setup setup =
        with_cause(r.name, std::string("names the device ") + r.device +
                               " (a reserved name on Windows)");
    setup.seconds = 10;
    const run_result run = run_borven({r.name, "out.h", "pal"}, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + not_found_line);
    EXPECT_EQ(read_file(dir / r.name), input);
    EXPECT_EQ(listing(dir), std::vector<std::string>{r.name});
    fs::remove(dir / r.name);
  }
}

// An output named as a device other than NUL or CON itself ended with
// status 0 and no file (AUX, COM1, nul.h), or with a cause about a file
// (LPT1, PRN); now it is refused before the input is read.
TEST_F(CliTest, ReservedDeviceNamesAsOutputAreRefusedBeforeTheInputIsRead)
{
  if (!windows_tool()) GTEST_SKIP() << "reserved names are Windows'";
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  struct row {
    const char* name;
    const char* device;
  };
  const row rows[] = {
      {"aux.h", "AUX"},    {"AUX", "AUX"},     {"COM1", "COM1"},
      {"nul.h", "NUL"},    {"COM1.h", "COM1"}, {"LPT1", "LPT1"},
      {"prn", "PRN"},      {"con.h", "CON"},   {"CONIN$", "CONIN$"},
      {"sub\\NUL", "NUL"}, {"COM0.h", "COM0"}, {"com\xc2\xb2.h", "COM\xc2\xb2"},
  };
  fs::create_directory(dir / "sub");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_setup setup =
        with_cause(r.name, std::string("names the device ") + r.device +
                               " (a reserved name on Windows)");
    setup.seconds = 10;
    const run_result run = run_borven({"in.tim", r.name, "pal"}, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
  }
}

// Under the long-path prefix Windows hands the name to the file system as
// it is: aux.tim there is a file, read and written as one.
TEST_F(CliTest, ReservedNamesUnderTheLongPathPrefixAreFiles)
{
  if (!windows_tool()) GTEST_SKIP() << "the \\\\?\\ prefix is Windows'";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "aux.tim", tim_bytes(tim));
  const run_result run =
      run_borven({"\\\\?\\" + on_drive_z(dir / "aux.tim"),
                  "\\\\?\\" + on_drive_z(dir / "nul.h"), "pal"},
                 dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner_text + report_text(44, 0, 480, 16, 1));
  EXPECT_EQ(as_text(read_file(dir / "nul.h")), expected_output("pal", tim));
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"aux.tim", "nul.h"}));
}

// The ZIP's quiet step beside the tool under test.
fs::path windows_quiet_step()
{
  return tool().binary.parent_path().parent_path() / "libexec" / "borven" /
         "borven-quiet.exe";
}

// The quiet step writes headers to files only: every device is refused, NUL
// too, and now it says that the name is one.
TEST_F(CliTest, TheQuietStepRefusesEveryDeviceNameAndSaysWhy)
{
  if (!windows_tool()) GTEST_SKIP() << "reserved names are Windows'";
  ASSERT_TRUE(fs::exists(windows_quiet_step())) << windows_quiet_step();
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  struct row {
    const char* name;
    const char* device;
  };
  const row rows[] = {
      {"NUL", "NUL"}, {"aux.h", "AUX"}, {"CON", "CON"}, {"COM1.h", "COM1"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_setup setup;
    setup.seconds = 10;
    const run_result run = run_program(
        {windows_quiet_step().string(), "in.tim", r.name, "pal"}, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    std::string err = run.err;
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    EXPECT_EQ(err, "borven-quiet: borven failed on in.tim (exit status 1):\n" +
                       banner_text + no_output_line + "borven: " + r.name +
                       ": names the device " + r.device +
                       " (a reserved name on Windows): the quiet step writes "
                       "headers to files only\n");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
  }
}

// --- Windows: other programs, interrupts and exact names -----------------

// A Windows test helper of the cross build: in BORVEN_TEST_HELPERS, or
// beside the tool.
fs::path windows_helper(const char* name)
{
  // A value that is set but empty counts as not set. Whether the helper exists is not checked
  // here, so a wrong directory shows up only when the program fails to start.
  const char* helpers = std::getenv("BORVEN_TEST_HELPERS");
  return (helpers != nullptr && *helpers != '\0'
              ? fs::path(helpers)
              : tool().binary.parent_path()) /
         name;
}

// The tool or a helper started and left running, its console read here.
class running_program {
 public:
  /// `with_stderr`: standard error joins standard output in the text read.
  /// `wrapper` goes before the emulator, as child_setup's does.
  running_program(const std::vector<std::string>& program, const fs::path& cwd,
                  int stdin_fd = -1, bool with_stderr = false,
                  const std::vector<std::string>& wrapper = {})
  {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    child_setup setup;
    setup.stdin_fd = stdin_fd;
    setup.wrapper = wrapper;
    setup.descriptors = {{1, out[1]}};
    if (with_stderr) setup.descriptors.push_back({2, out[1]});
    pid_ = start_child(program, cwd, setup);
    ::close(out[1]);
    out_fd_ = out[0];
  }
  ~running_program() { finish(); }
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;

  /// Ctrl+C as Wine delivers it; nothing once the program has ended (a pid
  /// of -1 would signal every process).
  void interrupt() const
  {
    // finish sets the pid to -1 once the process has been waited for, which is what makes a late
    // call harmless.
    if (pid_ > 0) ::kill(pid_, SIGINT);
  }
  /// Reads the console until its text ends with `end` (CR LF as "\n"), or
  /// ends; true in the first case.
  bool read_until(const std::string& end)
  {
    char c;
    // One byte at a time, because a larger read could run past `end` in one step and the text
    // would then no longer end with it. The comparison comes before the read, so text that already
    // ends that way returns at once.
    while (!ends_with(end) && out_fd_ >= 0 && ::read(out_fd_, &c, 1) == 1)
      if (c != '\r') text_ += c;
    return ends_with(end);
  }
  /// Waits for the end: the status, and the whole console with "\n" lines.
  run_result finish()
  {
    // The console is emptied before the wait: a program with more output than the pipe holds would
    // otherwise block on writing while this side waited for its exit. A second call finds both
    // parts done and returns the same result again.
    if (out_fd_ >= 0) {
      for (const char c : drain(out_fd_))
        if (c != '\r') text_ += c;
      ::close(out_fd_);
      out_fd_ = -1;
    }
    if (pid_ > 0) {
      int wait_status = 0;
      ::waitpid(pid_, &wait_status, 0);
      // Kept in the object, since a process can be waited for only once and later calls of finish
      // still need its status.
      status_ = status_of(wait_status);
      pid_ = -1;
    }
    // The third field, standard error, is always empty here: only standard output is read.
    return run_result{status_, text_, ""};
  }

 private:
  bool ends_with(const std::string& end) const
  {
    // The length is compared first, because the position for compare would wrap around for a text
    // shorter than `end` and the call would throw.
    return text_.size() >= end.size() &&
           text_.compare(text_.size() - end.size(), end.size(), end) == 0;
  }
  // Above 0 while the process still has to be waited for, otherwise -1.
  pid_t pid_ = -1;
  // The read end of the console's pipe, or -1 when there was none or it has been closed.
  int out_fd_ = -1;
  // Stays -1 until finish has seen the process end.
  int status_ = -1;
  // All the console text read so far, without carriage returns. It is kept across calls, so finish
  // returns what read_until has read as well.
  std::string text_;
};

// The tool's path and then `args`: running_program expects the program itself as the first
// element, while run_borven is given the arguments alone.
std::vector<std::string> tool_command(const std::vector<std::string>& args)
{
  std::vector<std::string> command{tool().binary.string()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// file_probe.exe run to its end: `\uXXXX` in its arguments is one UTF-16
// unit, so it makes and passes on names no Linux argument can carry.
run_result probe(const std::vector<std::string>& args, const fs::path& cwd,
                 const std::vector<std::string>& wrapper = {})
{
  std::vector<std::string> command{windows_helper("file_probe.exe").string()};
  command.insert(command.end(), args.begin(), args.end());
  return running_program(command, cwd, -1, false, wrapper).finish();
}

// Another Windows program holding a file open without sharing deletion, as
// an editor or a virus scanner may, until the test lets it go.
class held_file {
 public:
  // `sharing` names what other programs may still do with the file: "r", "w", "rw" or "none". The
  // holder keeps the file open until its standard input ends, so this object keeps the write end
  // of that pipe as its hold on it.
  held_file(const fs::path& dir, const char* name, const char* sharing)
  {
    int to_holder[2];
    // Without close-on-exec, a tool started while the file is held would inherit the write end.
    // Closing it here would then not end the holder's input, and release would wait for ever.
    if (::pipe2(to_holder, O_CLOEXEC) != 0) return;
    to_holder_ = to_holder[1];
    holder_.emplace(
        std::vector<std::string>{windows_helper("hold_open.exe").string(), name,
                                 sharing},
        dir, to_holder[0]);
    ::close(to_holder[0]);
    // True once the holder reports that it has the file open. Starting the tool before that would
    // be a race, so tests check held() first.
    held_ = holder_->read_until("held\n");
  }
  // Calling release here matters for the order: holder_ is destroyed after this body, and its
  // destructor waits for a program that ends only when its input is closed.
  ~held_file() { release(); }
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;

  bool held() const { return held_; }
  /// Lets the file go (the holder's input ends) and waits for the holder;
  /// its status, 0 when all went well.
  int release()
  {
    // Safe to repeat: the descriptor is -1 from the first call on, and finish hands out the status
    // it has stored. The destructor relies on this after a test has let go by itself.
    if (to_holder_ >= 0) ::close(to_holder_);
    to_holder_ = -1;
    // -1 means that no holder was started, because its pipe could not be made.
    return holder_ ? holder_->finish().status : -1;
  }

 private:
  // Write end of the holder's standard input; while it is open the file stays held.
  int to_holder_ = -1;
  // Optional because the program can be started only in the constructor's body, once its input
  // pipe exists.
  std::optional<running_program> holder_;
  bool held_ = false;
};

// The tool's temporary file in `dir`, once it is there; empty if it never
// comes.
std::string temp_in(const fs::path& dir)
{
  // Up to 20000 looks with half a millisecond between them: at least ten seconds before it gives
  // up, so a slow start of the tool does not fail a test, while the usual case returns almost at
  // once.
  for (int tries = 0; tries < 20000; ++tries) {
    for (const std::string& name : listing(dir))
      if (name.rfind(".borven-", 0) == 0) return name;
    ::usleep(500);
  }
  return std::string();
}

// Watches, from before the tool starts, for the moment it has closed its
// complete temporary file and is putting it in place; it answers within a
// few milliseconds, well inside the tool's second of retries.
class publishing_watch {
 public:
  // Starts the probe on the pattern of the tool's temporary names and waits until it says it is
  // watching. The tool must not be started before ready() is true, or its file could come and go
  // unseen.
  explicit publishing_watch(const fs::path& dir)
      : probe_({windows_helper("file_probe.exe").string(), "wait-closed",
                ".borven-*.tmp"},
               dir)
  {
    ready_ = probe_.read_until("ready\n");
  }
  bool ready() const { return ready_; }
  /// True once publishing has begun.
  bool began() { return probe_.read_until(".tmp\n"); }

 private:
  running_program probe_;
  bool ready_ = false;
};

// Another Windows program that has the file open without sharing deletion,
// for longer than the tool waits: nothing can be moved over it.
TEST_F(CliTest, ReplacingAFileHeldOpenFailsAndKeepsIt)
{
  if (!windows_tool()) GTEST_SKIP() << "Windows sharing modes";
  ASSERT_TRUE(fs::exists(windows_helper("hold_open.exe")))
      << "in BORVEN_TEST_HELPERS or beside borven.exe";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  // "rw" lets the tool open the file to look at it; "r" does not.
  for (const char* sharing : {"rw", "r"}) {
    SCOPED_TRACE(sharing);
    write_file(dir / "out.h", std::string(previous_text));
    held_file holder(dir, "out.h", sharing);
    // Runs the tool only if the file is really held; otherwise a default result takes its place
    // and the assertion below ends the test.
    const run_result run = holder.held()
                               ? run_borven({"in.tim", "out.h", "pal"}, dir)
                               : run_result{};
    ASSERT_TRUE(holder.held());
    // Let go before the file is read, so that the checks do not depend on the holder's sharing
    // mode. The status 0 says that the holder itself had no trouble.
    EXPECT_EQ(holder.release(), 0);

    EXPECT_EQ(run.status, 1);
    // The report comes before the error: the input was fine and the text complete, and the failure
    // arose only in putting it in place.
    EXPECT_EQ(run.out,
              banner_text + report_text(44, 0, 480, 16, 1) + write_failed_line);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
    // Having given up, the tool has to remove its finished temporary file.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
  // Once let go, the same run replaces it.
  EXPECT_EQ(run_borven({"in.tim", "out.h", "pal"}, dir).status, 0);
  // The failed runs left nothing behind that would stop a later one.
  EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
}

// A scanner that holds the file for a moment: let go while the tool is
// already putting its text in place, the replace goes through.
TEST_F(CliTest, AFileHeldForAMomentIsReplacedOnceLetGo)
{
  if (!windows_tool()) GTEST_SKIP() << "Windows sharing modes";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  for (const char* sharing : {"rw", "r"}) {
    SCOPED_TRACE(sharing);
    write_file(dir / "out.h", std::string(previous_text));
    // The order of the steps is the test: the file is held, the watch is ready, the tool starts,
    // publishing is seen to begin, and then the file is let go. Each step waits for a sign from
    // the one before, so no fixed delay has to be guessed.
    held_file holder(dir, "out.h", sharing);
    ASSERT_TRUE(holder.held());
    publishing_watch watch(dir);
    ASSERT_TRUE(watch.ready());
    running_program borven(tool_command({"in.tim", "out.h", "pal"}), dir);
    // Its first try has met the held file by now; it tries again.
    EXPECT_TRUE(watch.began());
    // From here on the tool's next try can succeed. Letting go any earlier could let the first try
    // through, and the waiting would go untested.
    EXPECT_EQ(holder.release(), 0);
    const run_result run = borven.finish();

    EXPECT_EQ(run.status, 0);
    // Having to wait leaves no trace on the console: the report is that of an undisturbed run.
    EXPECT_EQ(run.out, banner_text + report_text(44, 0, 480, 16, 1));
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

// An input another program holds without sharing it for reading (an editor
// saving it, a scanner) gets the second of patience the output gets: let go
// in time, it is read; held for good, the run fails and says it is in use.
TEST_F(CliTest, AnInputHeldByAnotherProgramIsWaitedForAndNamedInUse)
{
  if (!windows_tool()) GTEST_SKIP() << "Windows sharing modes";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  // Neither mode shares reading, which is all the tool needs from its input. One of them still
  // allows writing, the other allows nothing.
  for (const char* sharing : {"w", "none"}) {
    SCOPED_TRACE(sharing);
    {
      // First half: held for the whole run. The inner block ends this holder's life before the
      // second one opens the same file.
      held_file holder(dir, "in.tim", sharing);
      ASSERT_TRUE(holder.held());
      child_setup setup;
      setup.silent_stderr = false;
      const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir, setup);
      EXPECT_EQ(holder.release(), 0);
      EXPECT_EQ(run.status, 1);
      // The console has the general line for an input that cannot be opened; that the file is in
      // use is told on standard error alone.
      EXPECT_EQ(run.out, banner_text + not_found_line);
      // rfind with position 0 matches at the very start or not at all. The line goes on with the
      // system's own words, which are left open.
      EXPECT_EQ(
          run.err.rfind("borven: in.tim: is in use by another program: ", 0),
          0u)
          << run.err;
      EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
    }
    // Second half: the file is held again when the tool starts, but let go after a fifth of a
    // second. That gives the tool time to meet the closed door and leaves most of its second of
    // patience.
    held_file holder(dir, "in.tim", sharing);
    ASSERT_TRUE(holder.held());
    running_program borven(tool_command({"in.tim", "out.h", "pal"}), dir);
    ::usleep(200000);
    EXPECT_EQ(holder.release(), 0);
    const run_result run = borven.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
    // The next sharing mode starts again with in.tim alone, which its first half checks.
    fs::remove(dir / "out.h");
  }
}

// Eight runs on one output at once, as a build that runs a step twice or two
// builds in one tree do: each ends with status 0 and nothing on standard
// error, the output holds one complete text, and nothing is left beside it.
// Under Wine, whose ReplaceFileW moves the old file aside before it moves
// the new one in, runs once failed with "is a link that leads nowhere" and
// "the new file cannot take its place: File not found", and left its empty
// rf*.tmp files behind.
TEST_F(CliTest, ParallelRunsOnOneOutputAllSucceedAndLeaveNothingBeside)
{
  if (!windows_tool())
    GTEST_SKIP() << "Windows publishing; POSIX has its own parallel cases";
  constexpr int runs = 8;
  constexpr int rounds = 80;
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string console = banner_text + report_text(44, 0, 480, 16, 1);
  int failed = 0;
  // Wine now and then hands one of many programs started at once a console
  // break: the break handler ends that run with status 1 before its buffered
  // banner is written, the old file kept, as a break should (seen about
  // once in a thousand runs; --version runs show none, so it is not the
  // start itself). Such a run shows nothing of publishing; a few are let
  // pass, counted, and the text and the folder are checked all the same.
  int broken_off = 0;
  constexpr int broken_off_allowed = 4;
  for (int round = 0; round < rounds && failed == 0; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every other round the runs race to make the file, the rest to
    // replace it.
    if (round % 2 == 1) write_file(dir / "out.h", std::string(previous_text));
    std::vector<std::unique_ptr<running_program>> started;
    for (int i = 0; i < runs; ++i)
      started.push_back(std::make_unique<running_program>(
          tool_command({"in.tim", "out.h", "pal"}), dir, -1, true));
    for (auto& program : started) {
      const run_result run = program->finish();
      if (run.status == 1 && run.out.empty() && run.err.empty() &&
          ++broken_off <= broken_off_allowed)
        continue;
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(run.out, console) << run.err;
      failed += run.status != 0 || run.out != console;
    }
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
    if (listing(dir).size() != 2) ++failed;
    fs::remove(dir / "out.h");
  }
  if (broken_off > 0)
    std::cout << "runs Wine broke off before their banner: " << broken_off
              << " of " << runs * rounds << "\n";
}

// Ctrl+C (SIGINT under Wine) while the tool waits for the rest of its
// input: status 1, the text so far dropped, the old file or no file left.
// Exit 0 here once let a build go on without its header.
TEST_F(CliTest, InterruptedRunEndsWithStatusOneAndLeavesTheOutputAsItWas)
{
  if (!windows_tool())
    GTEST_SKIP() << "a console break; POSIX signals have the fault tests";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  const bytes input = tim_bytes(tim);
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    fs::remove(dir / "out.h");
    if (existing) write_file(dir / "out.h", std::string(previous_text));
    // The name is needed for a FIFO, and mkfifo fails if it is taken, as it is by the previous
    // round's.
    fs::remove(dir / "in.tim");
    ASSERT_EQ(::mkfifo((dir / "in.tim").c_str(), 0644), 0);
    // Opened for reading and writing: neither end waits for the other.
    const int fifo = ::open((dir / "in.tim").c_str(), O_RDWR | O_CLOEXEC);
    // This descriptor also stays open as a writer during the run. Without it the tool would meet
    // the end of its input and fail for a short file, and the interrupt would never be what ended
    // it.
    ASSERT_GE(fifo, 0);
    // The header and the first entries; the rest never comes.
    ASSERT_TRUE(write_all(fifo, input.data(), 24));
    running_program borven(tool_command({"in.tim", "out.h", "pal"}), dir);
    const std::string report = banner_text + report_text(44, 0, 480, 16, 1);
    // The full report on the console means that the header has been read and accepted. With 24
    // bytes sent, two entries are there and the tool waits for the other fourteen.
    const bool writing = borven.read_until(report);
    // Waits for the temporary file as well, so that the interrupt falls while there is something
    // to clean up.
    const std::string temp = temp_in(dir);
    borven.interrupt();
    const run_result run = borven.finish();
    ::close(fifo);
    // Checked only after the tool has ended and the FIFO is closed, so a failed assertion leaves
    // no process waiting.
    ASSERT_TRUE(writing) << run.out;
    EXPECT_FALSE(temp.empty()) << "the text was being written";

    EXPECT_EQ(run.status, 1);
    // The report and nothing after it: an interrupted run adds no error line to the console.
    EXPECT_EQ(run.out, report);
    expect_out_h_as_it_was(dir, existing);
  }
}

// Once the text is being put in place, an interrupt leaves the end to
// that: the new header with status 0, or the old one with the write error.
TEST_F(CliTest, InterruptWhilePublishingLeavesTheEndToThePublishing)
{
  if (!windows_tool()) GTEST_SKIP() << "a console break and sharing modes";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string report = banner_text + report_text(44, 0, 480, 16, 1);
  struct row {
    const char* name;
    // Whether the holder lets go after the interrupt, in time for one of the tool's further tries.
    bool let_go;
    int status;
    std::string out;
    std::string text;
  };
  // The interrupt must not decide either row. What decides is whether the file becomes free: then
  // the new text is published with status 0, otherwise the tries run out and the ordinary write
  // error follows.
  const row rows[] = {
      {"let go: published", true, 0, report, expected_output("pal", tim)},
      {"held on: not published", false, 1, report + write_failed_line,
       previous_text},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "out.h", std::string(previous_text));
    held_file holder(dir, "out.h", "r");
    ASSERT_TRUE(holder.held());
    publishing_watch watch(dir);
    ASSERT_TRUE(watch.ready());
    running_program borven(tool_command({"in.tim", "out.h", "pal"}), dir);
    EXPECT_TRUE(watch.began());
    // The held file keeps the tool at its tries, so this arrives after publishing has begun and
    // before it can have succeeded.
    borven.interrupt();
    if (r.let_go) {
      EXPECT_EQ(holder.release(), 0);
    }
    // In the second row the holder is still in place here, so this waits until the tool has used
    // up its tries.
    const run_result run = borven.finish();
    // Lets go in the second row. In the first the file is free already, and the call only returns
    // the holder's stored status once more.
    EXPECT_EQ(holder.release(), 0);

    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, r.out);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), r.text);
    // However the run ended, the temporary file is gone.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

// The hidden and system attributes (`attrib +h +s`) of a replaced file stay;
// a new file gets none of them.
TEST_F(CliTest, ReplacedFileKeepsItsAttributes)
{
  if (!windows_tool()) GTEST_SKIP() << "Windows file attributes";
  constexpr unsigned long hidden = 0x2;
  constexpr unsigned long system = 0x4;
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  write_file(dir / "old.h", std::string(previous_text));
  // 6 is hidden and system together, 0x2 | 0x4.
  ASSERT_EQ(probe({"set-attributes", "old.h", "6"}, dir).status, 0);
  // The probe prints the attribute word in hexadecimal. A probe that fails counts as a file
  // without attributes, which on the first use below leads to the skip and later to a failed
  // comparison.
  const auto attributes = [this](const char* name) {
    const run_result run = probe({"attributes", name}, dir);
    return run.status == 0 ? std::stoul(run.out, nullptr, 16) : 0ul;
  };
  // Reads back what was just set. A file system that dropped the attributes would make the test
  // fail for something the tool has no part in.
  if ((attributes("old.h") & (hidden | system)) != (hidden | system))
    GTEST_SKIP() << "this file system keeps no DOS attributes (Wine stores "
                    "them as the extended attribute user.DOSATTRIB)";
  EXPECT_EQ(run_borven({"in.tim", "old.h", "pal"}, dir).status, 0);
  EXPECT_EQ(run_borven({"in.tim", "new.h", "pal"}, dir).status, 0);
  EXPECT_EQ(as_text(read_file(dir / "old.h")), expected_output("pal", tim));
  // Masked, because other attributes may be set as well and are not at issue here.
  EXPECT_EQ(attributes("old.h") & (hidden | system), hidden | system);
  EXPECT_EQ(attributes("new.h") & (hidden | system), 0ul);
}

// A name beyond ASCII reads as typed in a console window whose code page is
// not UTF-8: once the tool wrote its UTF-8 bytes there, and cmd at code page
// 850 showed "fehlt ├╝.tim". A pipe or a file still gets the UTF-8 bytes.
TEST_F(CliTest, NamesReadAsTypedOnTheConsoleAndAsUtf8InAPipe)
{
  if (!windows_tool()) GTEST_SKIP() << "Windows consoles";
  const std::string cause_head = "borven: fehlt \xc3\xbc.tim: ";
  child_setup setup;
  setup.silent_stderr = false;
  const run_result piped =
      run_borven({"fehlt \xc3\xbc.tim", "x.h", "x"}, dir, setup);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, banner_text + not_found_line);
  EXPECT_EQ(piped.err.compare(0, cause_head.size(), cause_head), 0)
      << piped.err;

  // Wine gives a console made by AllocConsole only to a program with a
  // display; without one its handles are dead.
  const char* display = std::getenv("BORVEN_TEST_DISPLAY");
  if (display == nullptr || *display == '\0')
    GTEST_SKIP() << "Wine's consoles need a display: BORVEN_TEST_DISPLAY "
                    "names one (.ci/run's windows step starts Xvfb)";
  const run_result screen = probe(
      {"console", on_drive_z(tool().binary), "fehlt \\u00fc.tim", "x.h", "x"},
      dir, {"env", std::string("DISPLAY=") + display});
  EXPECT_EQ(screen.status, 1) << "124: no console to read back";
  EXPECT_NE(screen.out.find("\n" + std::string(not_found_line) + cause_head),
            std::string::npos)
      << screen.out;
  EXPECT_EQ(listing(dir), std::vector<std::string>{});
}

// Names and labels reach the system exactly, an unpaired UTF-16 surrogate
// too. A lossy conversion once made U+FFFD of it: the label changed, and
// another file's name was read or written.
TEST_F(CliTest, UnpairedSurrogatesAreKeptInNamesAndLabel)
{
  if (!windows_tool()) GTEST_SKIP() << "UTF-16 command lines";
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  // The tool's path on drive Z:, where Wine keeps the host's root.
  std::string exe = "Z:" + tool().binary.string();
  std::replace(exe.begin(), exe.end(), '/', '\\');
  const std::string report = banner_text + report_text(44, 0, 480, 16, 1);

  // The label, written in WTF-8: a lone surrogate as its own three bytes.
  const run_result labelled =
      probe({"run", exe, "in.tim", "out.h", "pal\\ud83d_\\udc00x"}, dir);
  EXPECT_EQ(labelled.status, 0);
  EXPECT_EQ(labelled.out, report);
  EXPECT_EQ(as_text(read_file(dir / "out.h")),
            expected_output("pal\xed\xa0\xbd_\xed\xb0\x80x", tim));
  fs::remove(dir / "out.h");

  // Files named with U+FFFD where the arguments hold the surrogate.
  const std::string replaced = "\xef\xbf\xbd";
  write_file(dir / ("in" + replaced + ".tim"), std::string(previous_text));
  write_file(dir / ("a" + replaced + "b.h"), std::string(previous_text));
  const run_result wrong_input =
      probe({"run", exe, "in\\ud800.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(wrong_input.status, 1);
  EXPECT_EQ(wrong_input.out, banner_text + not_found_line);

  // An output's name that no UTF-8 text can hold is refused before the input
  // is read: under Wine the run failed after its report, with "File not
  // found"; on NTFS it made a file that no #include could name.
  const run_result output =
      probe({"run", exe, "in.tim", "a\\ud800b.h", "pal"}, dir);
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.out, banner_text + no_output_line);
  EXPECT_EQ(as_text(read_file(dir / ("a" + replaced + "b.h"))), previous_text);
  EXPECT_EQ(listing(dir),
            (std::vector<std::string>{"a" + replaced + "b.h", "in.tim",
                                      "in" + replaced + ".tim"}));
  // The cause, on the console the probe shares (its standard error here).
  const run_result told =
      running_program({windows_helper("file_probe.exe").string(), "run", exe,
                       "in.tim", "a\\ud800b.h", "pal"},
                      dir, -1, true)
          .finish();
  EXPECT_NE(told.out.find(no_output_line +
                          std::string("borven: a\xef\xbf\xbd"
                                      "b.h: "
                                      "has an unpaired surrogate in its "
                                      "name, which no UTF-8 text (an "
                                      "#include, a build file) can name\n")),
            std::string::npos)
      << told.out;
}

// --- options ----------------------------------------------------------------

const std::string help_usage_line =
    "\nBORVEN [options] <infile> <outfile> <label>\n";
const std::string bad_option_line = "*** ERROR: BAD OPTION!!!\n";
// Follows the report when --strict turns a placement problem into an error.
const std::string gpu_error_line =
    "*** ERROR: CLUT OUTSIDE WHAT THE GPU CAN USE!!!\n";

// On Windows "/?" asks for help, as with every console program there; it
// once printed only the usage line, with status 1.
TEST_F(CliTest, SlashQuestionMarkIsHelpOnWindows)
{
  if (!windows_tool()) GTEST_SKIP() << "a Windows convention";
  const run_result slash = run_borven({"/?"}, dir);
  const run_result help = run_borven({"--help"}, dir);
  EXPECT_EQ(slash.status, 0);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(slash.out, help.out);
  EXPECT_EQ(slash.out.compare(0, banner_text.size() + help_usage_line.size(),
                              banner_text + help_usage_line),
            0)
      << slash.out;
  EXPECT_EQ(listing(dir), std::vector<std::string>{});
}

TEST_F(CliTest, HelpAndVersionAnswerWithStatusZeroAndTouchNothing)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  const run_result version = run_borven({"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, banner_text);

  const run_result help = run_borven({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.compare(0, banner_text.size() + help_usage_line.size(),
                             banner_text + help_usage_line),
            0)
      << help.out;
  for (const char* option :
       {"--help", "--version", "--type=ulong", "--type=uint32", "--type=uint16",
        "--const", "--static", "--extern", "--lf", "--strict"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(help.out.find(std::string("\n  ") + option + " "),
              std::string::npos);
  }
  EXPECT_NE(help.out.find("\n  --diagnostics=gnu\n"), std::string::npos);
  // Either wins over everything else among the options, a fault included,
  // and nothing is opened.
  const std::vector<std::vector<std::string>> rows{
      {"--foo", "--help", "in.tim", "out.h", "pal"},
      {"--lf", "--help", "--lf", "in.tim", "out.h", "pal"},
      {"--help", "--version", "in.tim", "out.h", "pal"},
  };
  for (const auto& args : rows) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const run_result run = run_borven(args, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, help.out);
  }
  const run_result version_wins =
      run_borven({"--type=int8", "--version", "in.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(version_wins.status, 0);
  EXPECT_EQ(version_wins.out, banner_text);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"in.tim"});
}

// A command line whose options are refused, and the cause told for it.
struct option_refusal {
  // As given on the command line, in order; the three arguments are added behind them.
  std::vector<std::string> options;
  // What follows "borven: " on standard error, beginning with the option at fault.
  const char* cause;
};

// Each of `rows`, ahead of "in.tim `out` pal", is refused before anything is
// opened: BAD OPTION and the usage line, its cause, and `out` as it was.
void expect_refused_before_opening(const fs::path& dir,
                                   const std::vector<option_refusal>& rows,
                                   const std::string& out)
{
  for (const option_refusal& r : rows) {
    SCOPED_TRACE(r.cause);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {"in.tim", out, "pal"});
    child_setup setup;
    // The whole of standard error, so that a second fault among the same options must not be told
    // as well.
    setup.expected_err = std::string("borven: ") + r.cause + "\n";
    const run_result run = run_borven(args, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + bad_option_line + usage_line);
    // The caller has to write the old text to `out` first and keep nothing but in.tim beside it;
    // both are compared here after every row.
    EXPECT_EQ(as_text(read_file(dir / out)), previous_text);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", out}));
  }
}

TEST_F(CliTest, BadOptionsAreRefusedBeforeAnythingIsOpened)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  write_file(dir / "out.h", std::string(previous_text));
  const std::vector<option_refusal> rows = {
      {{"--foo"}, "--foo: unknown option"},
      {{"--foo=1"}, "--foo: unknown option"},
      {{"--Lf"}, "--Lf: unknown option"},
      {{"--type"}, "--type: needs a value: ulong, uint32 or uint16"},
      {{"--type="}, "--type: needs a value: ulong, uint32 or uint16"},
      {{"--type=int8"}, "--type=int8: unknown type: ulong, uint32 or uint16"},
      {{"--type=UINT16"},
       "--type=UINT16: unknown type: ulong, uint32 or uint16"},
      {{"--const=yes"}, "--const: takes no value"},
      {{"--help=1"}, "--help: takes no value"},
      {{"--lf", "--lf"}, "--lf: given twice"},
      {{"--type=uint16", "--type=uint32"}, "--type: given twice"},
      {{"--type=ulong", "--type=ulong"}, "--type: given twice"},
      {{"--static", "--extern"}, "--extern: cannot be combined with --static"},
      {{"--vram-height=768"}, "--vram-height=768: unknown height: 512 or 1024"},
      {{"--vram-height"}, "--vram-height: needs a value: 512 or 1024"},
      // The first fault is the one told.
      {{"--bar", "--lf", "--lf"}, "--bar: unknown option"},
  };
  expect_refused_before_opening(dir, rows, "out.h");
  // Options alone, without the three arguments: the usage line.
  const run_result alone = run_borven({"--lf", "in.tim", "out.h"}, dir);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, banner_text + usage_line);
}

// Only an argument ahead of the first name is an option; "--" ends them.
TEST_F(CliTest, DoubleDashEndsTheOptionsAndLaterOnesAreIgnored)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  // A file whose name looks like an option: whether it is read or refused shows how the argument
  // was taken.
  write_file(dir / "--odd.tim", tim_bytes(tim));
  const std::string expected = expected_output("pal", tim);
  const run_result ended = run_borven({"--", "--odd.tim", "a.h", "pal"}, dir);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, banner_text + report_for(tim));
  EXPECT_EQ(as_text(read_file(dir / "a.h")), expected);
  // With "./" in front the argument no longer begins with dashes, so the name needs no "--" before
  // it.
  const run_result dotted = run_borven({"./--odd.tim", "b.h", "pal"}, dir);
  EXPECT_EQ(dotted.status, 0);
  EXPECT_EQ(as_text(read_file(dir / "b.h")), expected);
  const run_result taken = run_borven({"--odd.tim", "c.h", "pal"}, dir);
  // Without either help the name is taken for an option, an unknown one, and the run is refused
  // although the file exists.
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.out, banner_text + bad_option_line + usage_line);

  // After the label every argument is ignored, an option too, with a word.
  child_setup setup;
  // One warning for each ignored option, in the order given. The word "extra" and the last "--"
  // are passed over in silence.
  setup.expected_err =
      "borven: --lf: warning: ignored: options go before <infile>\n"
      "borven: --type=uint16: warning: ignored: options go before <infile>\n";
  const run_result late = run_borven(
      {"--", "--odd.tim", "d.h", "pal", "--lf", "extra", "--type=uint16", "--"},
      dir, setup);
  EXPECT_EQ(late.status, 0);
  // The warnings go to standard error, so the console text is the same as without the surplus
  // arguments, and --lf and --type=uint16 leave the written text unchanged.
  EXPECT_EQ(late.out, ended.out);
  EXPECT_EQ(as_text(read_file(dir / "d.h")), expected);
  // A name in between is a name: here the output's.
  const run_result between =
      run_borven({"--odd.tim", "--lf", "e.h", "pal"}, dir);
  EXPECT_EQ(between.status, 1);
  EXPECT_EQ(between.out, banner_text + bad_option_line + usage_line);
}

// A name inside a cause's text is escaped as the path in front of it is,
// and so is an option's text, which a script may have built from a name.
TEST_F(CliTest, NamesInsideCausesAndOptionsAreEscapedToo)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  struct row {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<row> rows = {
      {"an unknown option",
       {"--\x1b[2J", "in.tim", "out.h", "pal"},
       1,
       banner_text + bad_option_line + usage_line,
       "borven: --\\x1b[2J: unknown option\n"},
      {"an unknown value",
       {"--type=u\nint16", "in.tim", "out.h", "pal"},
       1,
       banner_text + bad_option_line + usage_line,
       "borven: --type=u\\nint16: unknown type: ulong, uint32 or uint16\n"},
      {"an ignored option",
       {"in.tim", "out.h", "pal", "--l\rf\xc2\x85"},
       0,
       banner_text + report_for(tim),
       "borven: --l\\rf\\u0085: warning: ignored: options go before "
       "<infile>\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    child_setup setup;
    setup.expected_err = r.err;
    const run_result run = run_borven(r.args, dir, setup);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, r.out);
    fs::remove(dir / "out.h");
  }
  if (windows_tool()) return;  // Wine cannot give a Linux file such a name
  const std::string in = "new\nline\x1b.tim";
  write_file(dir / in, tim_bytes(tim));
  const run_result same =
      run_borven({in, "./" + in, "pal"}, dir,
                 with_cause("./new\\nline\\x1b.tim",
                            "names the same file as new\\nline\\x1b.tim"));
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.out, banner_text + same_file_line);
  EXPECT_EQ(read_file(dir / in), tim_bytes(tim));
}

TEST_F(CliTest, CompleteFormsAreWrittenExactly)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  // The same sixteen entries, written once as halves and once as words: 0x1000 and 0x1101 become
  // 0x11011000. Either way a line is full after 16 bytes of data, which is eight halves or four
  // words.
  const std::string halves =
      "={0x1000,0x1101,0x1202,0x1303,0x1404,0x1505,0x1606,0x1707,";
  const std::string halves_end =
      "\t0x1808,0x1909,0x1a0a,0x1b0b,0x1c0c,0x1d0d,0x1e0e,0x1f0f};";
  const std::string words = "={0x11011000,0x13031202,0x15051404,0x17071606,";
  const std::string words_end =
      "\t0x19091808,0x1b0b1a0a,0x1d0d1c0c,0x1f0f1e0e};";
  const std::string guard =
      "#ifndef BORVEN_pal_CLUT_H\n#define BORVEN_pal_CLUT_H\n";
  const std::string defines =
      "#define pal_x 0\n#define pal_y 480\n#define pal_w 16\n#define pal_h 1\n";
  const std::string stdint = "#include <stdint.h>\n";
  struct row {
    std::vector<std::string> options;
    // False when the form ends its lines in CR LF; the expected text is then converted before it
    // is compared.
    bool lf;
    std::string text;  // "\n" stands for the form's line end
  };
  // Each option has its own mark on the text. The fixed-width types bring in stdint.h, --static
  // drops the extern declaration and adds the unused attribute, and --extern leaves the
  // declaration alone, without data. uint16_t data is aligned to 4, where the word types need no
  // such line. The element count is 16 halves or 8 words.
  const row rows[] = {
      {{"--type=uint16", "--const", "--static", "--lf"},
       true,
       guard + stdint + defines +
           "#ifdef __GNUC__\n__attribute__((aligned(4), unused))\n#endif\n"
           "static const uint16_t pal[16]" +
           halves + "\n" + halves_end + "\n#endif\n"},
      {{"--extern", "--type=uint32", "--const"},
       false,
       guard + stdint + defines +
           "#ifdef __cplusplus\nextern \"C\" const uint32_t pal[8];\n#else\n"
           "extern const uint32_t pal[8];\n#endif\n#endif\n"},
      {{"--const"},
       false,
       guard + defines +
           "#ifdef __cplusplus\nextern \"C\" const unsigned long pal[8];\n"
           "#else\nextern const unsigned long pal[8];\n"
           "#endif\nconst unsigned long pal[8]" +
           words + "\n" + words_end + "\n#endif\n"},
      {{"--lf", "--type=uint16"},
       true,
       guard + stdint + defines +
           "#ifdef __cplusplus\nextern \"C\" uint16_t pal[16];\n#else\n"
           "extern uint16_t pal[16];\n#endif\n"
           "#ifdef __GNUC__\n__attribute__((aligned(4)))\n#endif\n"
           "uint16_t pal[16]" +
           halves + "\n" + halves_end + "\n#endif\n"},
      {{"--static", "--type=uint32", "--lf"},
       true,
       guard + stdint + defines +
           "#ifdef __GNUC__\n__attribute__((unused))\n#endif\n"
           "static uint32_t pal[8]" +
           words + "\n" + words_end + "\n#endif\n"},
  };
  for (const row& r : rows) {
    std::string name;
    for (const std::string& option : r.options) name += option + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {"in.tim", "out.h", "pal"});
    const run_result run = run_borven(args, dir);
    EXPECT_EQ(run.status, 0);
    // The options change the file and not the console, so the report is that of a plain run.
    EXPECT_EQ(run.out, banner_text + report_for(tim));
    std::string expected = r.text;
    // Puts "\r" before each "\n". The search goes on two characters further, behind the pair just
    // made, because from the same place it would find the same line break for ever.
    if (!r.lf)
      for (auto at = expected.find('\n'); at != std::string::npos;
           at = expected.find('\n', at + 2))
        expected.insert(at, "\r");
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected);
  }
  // The options that change no text leave today's bytes.
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{
           {"--type=ulong"},
           {"--strict"},
           {"--strict", "--type=ulong", "--"}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.tim", "out.h", "pal"});
    EXPECT_EQ(run_borven(args, dir).status, 0);
    // The CLUT is well placed, so --strict finds nothing to refuse, and ulong is the default type.
    // Neither of them asks for the complete form, so there is no include guard in the text.
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
  }
}

// The element count is exact, with no padding entry, and large CLUTs come
// out whole in every form.
TEST_F(CliTest, CompleteFormsHoldEveryEntry)
{
  struct row {
    const char* name;
    tim_fields tim;
  };
  // An odd count, a common one, and one whose text passes the writer's buffer. Three entries have
  // to give pal[3] as halves and pal[2] as words, the last word with a zero upper half.
  const row rows[] = {
      {"three entries", valid_tim(clut_4bit, 3, 1)},
      {"8-bit, one row", valid_tim(clut_8bit, 256, 1)},
      {"larger than the buffers",
       valid_tim(clut_8bit, 256, rows_for_text_over(text_buffer_bytes))},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "in.tim", tim_bytes(r.tim));
    for (const char* type : {"--type=uint16", "--type=uint32"}) {
      SCOPED_TRACE(type);
      child_setup setup;
      setup.silent_stderr = false;
      const run_result run =
          run_borven({type, "--lf", "in.tim", "out.h", "pal"}, dir, setup);
      ASSERT_EQ(run.status, 0);
      const std::string text = as_text(read_file(dir / "out.h"));
      const bool halves = std::string(type) == "--type=uint16";
      std::vector<std::uint32_t> expected;
      // As halves, the elements are the entries themselves; as words, they are joined in pairs by
      // words_of.
      if (halves) {
        expected.assign(r.tim.entries.begin(), r.tim.entries.end());
      } else {
        expected = words_of(r.tim.entries);
      }
      // Holds the element count in the brackets, so a count that differs from the number of
      // entries or words is not found at all.
      const std::string declarator =
          std::string(halves ? "uint16_t pal[" : "uint32_t pal[") +
          std::to_string(expected.size()) + "]={";
      const auto start = text.find(declarator);
      ASSERT_NE(start, std::string::npos) << text.substr(0, 400);
      const auto end = text.find("};\n#endif\n", start);
      ASSERT_NE(end, std::string::npos);
      // The text ends with the guard's #endif, and nothing may follow it.
      EXPECT_EQ(end + std::strlen("};\n#endif\n"), text.size());
      std::vector<std::uint32_t> found;
      const std::string data = text.substr(start + declarator.size(),
                                           end - start - declarator.size());
      // Reads the numbers back from the text rather than comparing lines, so the layout does not
      // matter here. After each "0x" come exactly four digits for a half or eight for a word.
      for (std::size_t at = data.find("0x"); at != std::string::npos;
           at = data.find("0x", at + 2))
        found.push_back(static_cast<std::uint32_t>(
            std::stoul(data.substr(at + 2, halves ? 4 : 8), nullptr, 16)));
      EXPECT_EQ(found, expected);
      // With --lf no carriage return may be left in the data, in a text of many lines as well.
      EXPECT_EQ(data.find('\r'), std::string::npos);
    }
  }
}

// Each way the GPU would draw a CLUT wrongly where its header puts it is a
// warning on standard error, and the run goes on; with --strict an error,
// and the old file stands.
TEST_F(CliTest, MisplacedClutsAreWarnedAboutOrRefusedUnderStrict)
{
  struct row {
    const char* name;
    std::uint32_t flags;
    std::uint16_t x, y, w, h;
    std::size_t entries;  // 0: w x h
    std::vector<std::string> problems;
  };
  const row rows[] = {
      {"x not a multiple of 16",
       clut_4bit,
       549,
       480,
       16,
       1,
       0,
       {"CLUT x 549 is not a multiple of 16: the GPU will read it from x 544"}},
      {"past VRAM's right edge",
       clut_8bit,
       832,
       0,
       256,
       1,
       0,
       {"CLUT x 832 + w 256 ends past VRAM's width of 1024: the GPU will read "
        "the entries past x 1023 from x 0 on"}},
      {"below VRAM",
       clut_4bit,
       0,
       512,
       16,
       1,
       0,
       {"CLUT y 512 is outside VRAM's height of 512: the GPU will read it "
        "from y 0"}},
      {"rows past VRAM's bottom",
       clut_4bit,
       0,
       510,
       16,
       4,
       0,
       {"CLUT y 510 + h 4 ends past VRAM's height of 512: the GPU will read "
        "the rows past y 511 from y 0 on"}},
      {"block larger than w x h",
       clut_4bit,
       0,
       480,
       16,
       1,
       32,
       {"the CLUT block holds 32 entries where w 16 x h 1 makes 16: the array "
        "and the rectangle an upload takes disagree"}},
      {"block of one entry",
       clut_4bit,
       0,
       480,
       16,
       1,
       1,
       {"the CLUT block holds 1 entry where w 16 x h 1 makes 16: the array "
        "and the rectangle an upload takes disagree"}},
      {"8-bit row of 16",
       clut_8bit,
       0,
       480,
       16,
       1,
       0,
       {"a CLUT row of 16 entries is narrower than the 256 that 8-bit pixels "
        "index: the GPU will read entries 16 to 255 from whatever lies beside "
        "the row in VRAM"}},
      {"4-bit row of one entry",
       clut_4bit,
       0,
       480,
       1,
       1,
       0,
       {"a CLUT row of 1 entry is narrower than the 16 that 4-bit pixels "
        "index: the GPU will read entries 1 to 15 from whatever lies beside "
        "the row in VRAM"}},
      {"4-bit row one entry short",
       clut_4bit,
       0,
       480,
       15,
       1,
       0,
       {"a CLUT row of 15 entries is narrower than the 16 that 4-bit pixels "
        "index: the GPU will read entry 15 from whatever lies beside the row "
        "in VRAM"}},
      {"two at once",
       clut_4bit,
       1017,
       480,
       8,
       1,
       0,
       {"CLUT x 1017 is not a multiple of 16: the GPU will read it from x 1008",
        "CLUT x 1017 + w 8 ends past VRAM's width of 1024: the GPU will read "
        "the entries past x 1023 from x 0 on",
        "a CLUT row of 8 entries is narrower than the 16 that 4-bit pixels "
        "index: the GPU will read entries 8 to 15 from whatever lies beside "
        "the row in VRAM"}},
      // Placed where the GPU can use them: no word at all.
      {"4-bit, one row", clut_4bit, 0, 480, 16, 1, 0, {}},
      {"4-bit, four rows at the corner", clut_4bit, 1008, 508, 16, 4, 0, {}},
      {"4-bit, a 256-wide row", clut_4bit, 768, 511, 256, 1, 0, {}},
      {"8-bit, one row", clut_8bit, 768, 511, 256, 1, 0, {}},
      {"8-bit, three rows", clut_8bit, 0, 480, 256, 3, 0, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    tim_fields tim = valid_tim(r.flags, r.w, r.h);
    tim.x = r.x;
    tim.y = r.y;
    if (r.entries != 0) {
      tim.entries = counting_entries(r.entries);
      tim.size = static_cast<std::uint32_t>(12 + 2 * r.entries);
    }
    write_file(dir / "in.tim", tim_bytes(tim));
    std::string warnings;
    std::string causes;
    for (const std::string& problem : r.problems) {
      warnings += "borven: in.tim: warning: " + problem + "\n";
      causes += "borven: in.tim: " + problem + "\n";
    }

    fs::remove(dir / "out.h");
    child_setup setup;
    setup.expected_err = warnings;
    const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner_text + report_for(tim));
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));

    write_file(dir / "out.h", std::string(previous_text));
    child_setup strict;
    strict.expected_err = causes;
    const run_result refused =
        run_borven({"--strict", "in.tim", "out.h", "pal"}, dir, strict);
    EXPECT_EQ(as_text(read_file(dir / "out.h")),
              r.problems.empty() ? expected_output("pal", tim)
                                 : std::string(previous_text));
    if (r.problems.empty()) {
      EXPECT_EQ(refused.status, 0);
    } else {
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.out, banner_text + report_for(tim) + gpu_error_line);
    }
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

// In a VRAM of 1024 rows (--vram-height=1024, also through the quiet step)
// rows 512 to 1023 are VRAM too, and the checks of the bottom edge move.
TEST_F(CliTest, VramHeightMovesTheBottomEdgeOfTheClutChecks)
{
  struct row {
    std::uint16_t y, h;
    const char* warning;  // empty: none
  };
  const row rows[] = {
      {512, 1, ""},
      {1020, 4, ""},
      {1024, 1,
       "CLUT y 1024 is outside VRAM's height of 1024: the GPU will read it "
       "from y 0"},
      {1022, 4,
       "CLUT y 1022 + h 4 ends past VRAM's height of 1024: the GPU will read "
       "the rows past y 1023 from y 0 on"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.y);
    tim_fields tim = valid_tim(clut_4bit, 16, r.h);
    tim.y = r.y;
    write_file(dir / "in.tim", tim_bytes(tim));
    const std::string warning =
        *r.warning == '\0'
            ? ""
            : std::string("borven: in.tim: warning: ") + r.warning + "\n";
    child_setup setup;
    setup.expected_err = warning;
    const run_result run = run_borven(
        {"--vram-height=1024", "in.tim", "out.h", "pal"}, dir, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner_text + report_for(tim));
    EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
    if (quiet_step_or_why().empty()) continue;
    const run_result quiet = run_program(
        {quiet_step_or_why(), "--vram-height=1024", "in.tim", "out.h", "pal"},
        dir);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err,
              warning.empty()
                  ? ""
                  : "borven-quiet: borven warns on in.tim:\n" + warning);
  }
}

// --- formats ----------------------------------------------------------------

// Five entries in rows of three: the last row partial, and the two sentences
// the GPU check gives for them.
tim_fields special_entries_tim()
{
  // The five entries cover the cases the formats tell apart: 0x0000, which is transparent, 0x8000,
  // black with bit 15 set, 0x801f, red with bit 15 set, and plain blue and green.
  tim_fields tim = valid_tim(clut_4bit, 3, 2);
  tim.entries = {0x0000, 0x8000, 0x801f, 0x7c00, 0x03e0};
  // 22 bytes: the length says five entries although w x h makes six, so the second row has two.
  tim.size = 12 + 2 * 5;
  return tim;
}

// Kept apart from the "warning: " prefix, because the JSON text has the sentence alone while
// standard error and the picture put words around it.
const char special_count_problem[] =
    "the CLUT block holds 5 entries where w 3 x h 2 makes 6: the array and "
    "the rectangle an upload takes disagree";
const char special_width_problem[] =
    "a CLUT row of 3 entries is narrower than the 16 that 4-bit pixels index: "
    "the GPU will read entries 3 to 15 from whatever lies beside the row in "
    "VRAM";

// Both lines in the order in which the placement is checked: the count first, then the width.
std::string special_warnings()
{
  return std::string("borven: in.tim: warning: ") + special_count_problem +
         "\nborven: in.tim: warning: " + special_width_problem + "\n";
}

// The attribute `name` of the element that starts at `at`.
std::string attribute(const std::string& text, std::size_t at,
                      const std::string& name)
{
  // The search must not leave the element: a match behind its closing bracket belongs to a later
  // one and counts as missing. The blank before the name keeps "x" from matching inside a longer
  // name that ends in x. A missing attribute gives an empty string.
  const std::size_t end = text.find('>', at);
  const std::size_t start = text.find(" " + name + "=\"", at);
  if (start == std::string::npos || start > end) return "";
  // Skips the blank, the name, the equals sign and the opening quote: for "x" that is four
  // characters.
  const std::size_t value = start + name.size() + 3;
  return text.substr(value, text.find('"', value) - value);
}

TEST_F(CliTest, JsonAndRawAreWrittenExactly)
{
  const tim_fields tim = special_entries_tim();
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string json = std::string(
                               "{\n"
                               "  \"tim\": \"in.tim\",\n"
                               "  \"label\": \"pal\",\n"
                               "  \"depth\": 4,\n"
                               "  \"x\": 0,\n"
                               "  \"y\": 480,\n"
                               "  \"w\": 3,\n"
                               "  \"h\": 2,\n"
                               "  \"count\": 5,\n"
                               "  \"rows\": [\n"
                               "    {\n"
                               "      \"entries\": [\n"
                               "        0, 32768, 32799\n"
                               "      ],\n"
                               "      \"transparent\": 1,\n"
                               "      \"stp\": 2,\n"
                               "      \"opaque_black\": 1\n"
                               "    },\n"
                               "    {\n"
                               "      \"entries\": [\n"
                               "        31744, 992\n"
                               "      ],\n"
                               "      \"transparent\": 0,\n"
                               "      \"stp\": 0,\n"
                               "      \"opaque_black\": 0\n"
                               "    }\n"
                               "  ],\n"
                               "  \"warnings\": [\n"
                               "    \"") +
                           special_count_problem + "\",\n    \"" +
                           special_width_problem + "\"\n  ]\n}\n";
  // The entries alone, low byte first: 0x801f is 1f 80. Ten bytes for five entries, with neither
  // header nor filling for the missing sixth.
  const bytes raw{0x00, 0x00, 0x00, 0x80, 0x1f, 0x80, 0x00, 0x7c, 0xe0, 0x03};
  struct row {
    const char* format;
    bytes expected;
  };
  const row rows[] = {
      {"--format=json", bytes(json.begin(), json.end())},
      {"--format=raw", raw},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.format);
    child_setup setup;
    // The warnings appear on standard error for both formats. JSON lists them in the file as well,
    // while raw has no place for them.
    setup.expected_err = special_warnings();
    const run_result run =
        run_borven({r.format, "in.tim", "out", "pal"}, dir, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner_text + report_for(tim));
    EXPECT_EQ(as_text(read_file(dir / "out")), as_text(r.expected));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out"}));
  }
}

// Lines of 16 entries, a w of 0 as one row, and no warnings as an empty list.
TEST_F(CliTest, JsonRowsBreakAfterSixteenEntries)
{
  struct row {
    const char* name;
    std::uint16_t w, h;
    std::size_t entries;
    // How many entries each row object must hold, in order; together they make up `entries`.
    std::vector<std::size_t> row_lengths;
  };
  // 17 is one more than a line takes, so its last entry stands alone on a second line. A w of 0
  // gives no row length to divide by, and all 20 entries go into one row. In the row of 256 the
  // last entry falls exactly on a line's end and must bring no extra break.
  const row rows[] = {
      {"a row of 17", 17, 1, 17, {17}},
      {"w 0", 0, 1, 20, {20}},
      {"two rows of 256", 256, 2, 512, {256, 256}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    tim_fields tim = valid_tim(clut_8bit, r.w, r.h);
    tim.entries = counting_entries(r.entries);
    tim.size = static_cast<std::uint32_t>(12 + 2 * r.entries);
    write_file(dir / "in.tim", tim_bytes(tim));
    child_setup setup;
    setup.silent_stderr = false;
    const run_result run =
        run_borven({"--format=json", "in.tim", "out.json", "pal"}, dir, setup);
    ASSERT_EQ(run.status, 0);
    std::string rows_text;
    std::size_t at = 0;
    // `at` runs on through all entries while k starts again with each row, so line breaks are
    // counted from the row's start.
    for (const std::size_t length : r.row_lengths) {
      rows_text += std::string(at == 0 ? "" : ",\n") +
                   "    {\n      \"entries\": [\n        ";
      std::size_t stp = 0;
      for (std::size_t k = 0; k < length; ++k, ++at) {
        rows_text += std::to_string(tim.entries[at]);
        // Adds 1 for an entry with bit 15 set.
        stp += (tim.entries[at] & 0x8000) != 0;
        // A comma follows each entry but the row's last. After the 16th, 32nd and so on a new
        // indented line begins, otherwise a blank follows.
        if (k + 1 < length)
          rows_text += (k + 1) % 16 == 0 ? ",\n        " : ", ";
      }
      // Counting entries are never 0x0000 or 0x8000.
      rows_text += "\n      ],\n      \"transparent\": 0,\n      \"stp\": " +
                   std::to_string(stp) + ",\n      \"opaque_black\": 0\n    }";
    }
    const std::string text = as_text(read_file(dir / "out.json"));
    const std::size_t start = text.find("  \"rows\": [\n");
    ASSERT_NE(start, std::string::npos);
    // Cuts the text from "rows" up to "warnings", so that the facts before and the sentences after
    // do not have to be repeated here.
    EXPECT_EQ(text.substr(start, text.find("  \"warnings\": [", start) - start),
              "  \"rows\": [\n" + rows_text + "\n  ],\n");
    const std::string no_warnings = "\n  ],\n  \"warnings\": []\n}\n";
    // A narrow row or a count that does not fit brings warnings, and the list is then not empty.
    // Of these rows the two of 256 are the ones placed without a complaint.
    if (run.err.empty()) {
      EXPECT_EQ(text.substr(text.size() - no_warnings.size()), no_warnings);
    }
  }
}

TEST_F(CliTest, SvgShowsEachEntryAndTheClutsFacts)
{
  const tim_fields tim = special_entries_tim();
  write_file(dir / "in.tim", tim_bytes(tim));
  child_setup setup;
  setup.expected_err = special_warnings();
  const run_result run =
      run_borven({"--format=svg", "in.tim", "out.svg", "pal"}, dir, setup);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner_text + report_for(tim));
  const std::string svg = as_text(read_file(dir / "out.svg"));
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
  EXPECT_EQ(svg.compare(0, head.size(), head), 0) << svg.substr(0, 200);
  // Seven characters: the closing tag and the line break, with nothing behind them.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(svg.find('\r'), std::string::npos);
  // A second opening tag would mean a picture nested in the first.
  EXPECT_EQ(svg.find("<svg", head.size()), std::string::npos);
  // Self-contained: the one reference is the checker pattern's own id.
  for (const char* outside : {"<script", "href", "<image", "<foreignObject"})
    EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
  EXPECT_NE(svg.find("<pattern id=\"transparent\""), std::string::npos);

  struct square {
    std::string fill;
    long x, y;
  };
  std::vector<square> squares;
  // Positions of the small marks for bit 15, five units wide. Sitting flush with the right edge of
  // a square 16 wide, they begin 16 - 5 = 11 to the right of its left edge.
  std::vector<std::pair<long, long>> marks;
  for (std::size_t at = svg.find("<rect "); at != std::string::npos;
       at = svg.find("<rect ", at + 1)) {
    if (attribute(svg, at, "x").empty()) continue;  // pattern cells, ground
    const long x = std::stol(attribute(svg, at, "x"));
    const long y = std::stol(attribute(svg, at, "y"));
    // The width tells the rectangles apart: 16 for an entry's square, 5 for a mark. Others are
    // passed over.
    if (attribute(svg, at, "width") == "16")
      squares.push_back({attribute(svg, at, "fill"), x, y});
    else if (attribute(svg, at, "width") == "5")
      marks.emplace_back(x, y);
  }
  // One fill for each entry, in order. The lowest five bits are red, the next five green and the
  // next five blue: 0x801f is full red, 0x7c00 full blue and 0x03e0 full green. 0x8000 is black,
  // while 0x0000 shows the checker pattern in place of a colour.
  const std::vector<std::string> fills{"url(#transparent)", "#000000",
                                       "#ff0000", "#0000ff", "#00ff00"};
  ASSERT_EQ(squares.size(), fills.size());
  for (std::size_t i = 0; i < squares.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(squares[i].fill, fills[i]);
    // Three squares to a row, set side by side: the fifth entry, at i = 4, stands in the second
    // column, 16 to the right of the first.
    EXPECT_EQ(squares[i].x, squares[0].x + 16 * static_cast<long>(i % 3));
    // i / 3 * 3 is the first square of the same row: 3 for i = 4. Within a row all squares share
    // one height.
    EXPECT_EQ(squares[i].y, squares[i / 3 * 3].y);
  }
  // The second row lies below the first; by how much is left to the layout.
  EXPECT_GT(squares[3].y, squares[0].y);
  // Bit 15 set in the second and third entries only: a mark in their
  // top right corner.
  EXPECT_EQ(marks, (std::vector<std::pair<long, long>>{
                       {squares[1].x + 11, squares[1].y},
                       {squares[2].x + 11, squares[2].y}}));
  // The text a reader sees: the file's name, one line with the label, position, size, count and
  // depth, and both warnings. The closing tag is included, so nothing may follow within the same
  // element.
  for (const std::string& shown :
       {std::string(">in.tim</text>"),
        std::string(">label pal; CLUT x 0, y 480, w 3, h 2; 5 entries, "
                    "4-bit</text>"),
        std::string(">warning: ") + special_count_problem + "</text>",
        std::string(">warning: ") + special_width_problem + "</text>"}) {
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  }
}

// Names and labels come from anywhere: markup in them stays text, and bytes
// that are no UTF-8 show as U+FFFD.
TEST_F(CliTest, NamesAndLabelsAreEscapedInSvgAndJson)
{
  const std::string replacement = "\xef\xbf\xbd";
  struct row {
    const char* name;
    std::string tim;
    std::string label;
    std::string in_svg;
    std::string in_json;
  };
  const row rows[] = {
      {"a script tag", "<script>.tim", "pal", ">&lt;script&gt;.tim</text>",
       "\"tim\": \"<script>.tim\""},
      {"ampersand and a stray byte", "a&b\xff.tim", "pal",
       ">a&amp;b" + replacement + ".tim</text>",
       "\"tim\": \"a&b" + replacement + ".tim\""},
      {"a cut character", "c\xc3.tim", "pal",
       ">c" + replacement + ".tim</text>",
       "\"tim\": \"c" + replacement + ".tim\""},
      {"quotes in the label", "in.tim", "x\"y'z",
       ">label x&quot;y&apos;z; CLUT", "\"label\": \"x\\\"y'z\""},
      {"a tab in the label", "in.tim", "a\tb", ">label a" + replacement + "b;",
       "\"label\": \"a\\u0009b\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Windows takes no "<" in a name, and the tool there gets names as the
    // system's UTF-16, where no stray byte can be: those rows are POSIX's.
    if (windows_tool() && r.tim != "in.tim") continue;
    // Every row brings an input of its own name, so the directory is made anew and no file of an
    // earlier row is left in it.
    fs::remove_all(dir);
    fs::create_directory(dir);
    write_file(dir / r.tim, tim_bytes(valid_tim(clut_4bit, 16, 1)));
    ASSERT_EQ(
        run_borven({"--format=svg", r.tim, "out.svg", r.label}, dir).status, 0);
    ASSERT_EQ(
        run_borven({"--format=json", r.tim, "out.json", r.label}, dir).status,
        0);
    const std::string svg = as_text(read_file(dir / "out.svg"));
    const std::string json = as_text(read_file(dir / "out.json"));
    EXPECT_NE(svg.find(r.in_svg), std::string::npos) << svg.substr(0, 900);
    EXPECT_NE(json.find(r.in_json), std::string::npos) << json.substr(0, 200);
    // Looks for the tag in the whole picture, not just at the place checked above: a name may be
    // shown more than once, and each showing has to be escaped.
    EXPECT_EQ(svg.find("<script"), std::string::npos);
  }
}

TEST_F(CliTest, CFormOptionsAreRefusedWithAnotherFormat)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  write_file(dir / "out", std::string(previous_text));
  // The first option that belongs to the C form is the one named, wherever --format stands.
  // --type=ulong is refused too although it is the default, since it is having been given that
  // counts. The values of --format are matched with letter case, like those of --type.
  const std::vector<option_refusal> rows = {
      {{"--format=json", "--lf"}, "--lf: only with --format=c"},
      {{"--type=uint16", "--format=raw"}, "--type: only with --format=c"},
      {{"--format=svg", "--static"}, "--static: only with --format=c"},
      {{"--const", "--format=svg", "--lf"}, "--const: only with --format=c"},
      {{"--format=raw", "--extern"}, "--extern: only with --format=c"},
      {{"--format=json", "--type=ulong"}, "--type: only with --format=c"},
      {{"--format"}, "--format: needs a value: c, svg, json or raw"},
      {{"--format="}, "--format: needs a value: c, svg, json or raw"},
      {{"--format=png"}, "--format=png: unknown format: c, svg, json or raw"},
      {{"--format=JSON"}, "--format=JSON: unknown format: c, svg, json or raw"},
      {{"--format=svg", "--format=svg"}, "--format: given twice"},
      {{"--format=c", "--format=raw"}, "--format: given twice"},
  };
  // The output is called "out" here, without an ending, because the format comes from the option
  // and not from the name.
  expect_refused_before_opening(dir, rows, "out");
  // --format=c takes them all, and its text is today's.
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  ASSERT_EQ(run_borven({"--format=c", "in.tim", "out", "pal"}, dir).status, 0);
  EXPECT_EQ(as_text(read_file(dir / "out")), expected_output("pal", tim));
  ASSERT_EQ(
      run_borven(
          {"--format=c", "--lf", "--type=uint16", "in.tim", "out", "pal"}, dir)
          .status,
      0);
  // 26 characters are the guard's first line with its LF. With these options the complete form is
  // due, just as without --format=c.
  EXPECT_EQ(as_text(read_file(dir / "out")).substr(0, 26),
            "#ifndef BORVEN_pal_CLUT_H\n");
}

// A build passes the name it wants shown, so that the picture and the report
// hold no path of the machine that made them; the forms that show no name
// refuse it, as they refuse the C options.
TEST_F(CliTest, NameIsShownInPlaceOfThePathBySvgAndJson)
{
  write_file(dir / "in.tim", tim_bytes(valid_tim(clut_4bit, 16, 1)));
  write_file(dir / "out", std::string(previous_text));
  const std::vector<option_refusal> rows = {
      {{"--name=gfx/a.tim"}, "--name: only with --format=svg or --format=json"},
      {{"--format=raw", "--name=a"},
       "--name: only with --format=svg or --format=json"},
      {{"--format=svg", "--name"}, "--name: needs a value"},
      {{"--format=svg", "--name="}, "--name: needs a value"},
      {{"--format=json", "--name=a", "--name=b"}, "--name: given twice"},
  };
  expect_refused_before_opening(dir, rows, "out");
  for (const form_outline& form : form_outlines) {
    if (!form.shows_name) continue;
    SCOPED_TRACE(form.name);
    ASSERT_EQ(run_borven({std::string("--format=") + form.name,
                          "--name=<build>/gfx/a.tim", "in.tim", "out", "pal"},
                         dir)
                  .status,
              0);
    const std::string text = as_text(read_file(dir / "out"));
    EXPECT_TRUE(text.find("build&gt;/gfx/a.tim") != std::string::npos ||
                text.find("build>/gfx/a.tim") != std::string::npos)
        << text.substr(0, 400);
    EXPECT_EQ(text.find("in.tim"), std::string::npos) << text.substr(0, 400);
  }
}

TEST_F(CliTest, StrictRefusesAMisplacedClutInEveryFormat)
{
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.x = 3;
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string problem =
      "CLUT x 3 is not a multiple of 16: the GPU will read it from x 0";
  for (const form_outline& form : form_outlines) {
    const std::string format = std::string("--format=") + form.name;
    SCOPED_TRACE(format);
    write_file(dir / "out", std::string(previous_text));
    const child_setup strict = with_cause("in.tim", problem);
    const run_result refused =
        run_borven({"--strict", format, "in.tim", "out", "pal"}, dir, strict);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, banner_text + report_for(tim) + gpu_error_line);
    EXPECT_EQ(as_text(read_file(dir / "out")), previous_text);

    child_setup warned;
    warned.expected_err = "borven: in.tim: warning: " + problem + "\n";
    const run_result run =
        run_borven({format, "in.tim", "out", "pal"}, dir, warned);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner_text + report_for(tim));
    EXPECT_NE(as_text(read_file(dir / "out")), previous_text);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out"}));
  }
  // Placed well, --strict changes no format's bytes.
  tim.x = 0;
  write_file(dir / "in.tim", tim_bytes(tim));
  for (const form_outline& form : form_outlines) {
    const std::string format = std::string("--format=") + form.name;
    SCOPED_TRACE(format);
    ASSERT_EQ(run_borven({format, "in.tim", "plain", "pal"}, dir).status, 0);
    ASSERT_EQ(
        run_borven({"--strict", format, "in.tim", "strict", "pal"}, dir).status,
        0);
    EXPECT_EQ(read_file(dir / "strict"), read_file(dir / "plain"));
  }
}

// --- diagnostics an IDE reads ----------------------------------------------

// With --diagnostics=gnu each warning and cause is one line in a compiler's
// form, naming the file as the command line did; what names no file is the
// program's own line. Without it the lines are as they always were.
TEST_F(CliTest, GnuDiagnosticsAreLinesACompilerWouldPrint)
{
  tim_fields misplaced = valid_tim(clut_4bit, 16, 1);
  misplaced.x = 3;
  misplaced.w = 8;
  misplaced.entries = counting_entries(8);
  misplaced.size = 12 + 16;
  write_file(dir / "in.tim", tim_bytes(misplaced));
  if (!windows_tool()) write_file(dir / "new\nline.tim", tim_bytes(misplaced));
  const std::string x_problem =
      "CLUT x 3 is not a multiple of 16: the GPU will read it from x 0";
  const std::string w_problem =
      "a CLUT row of 8 entries is narrower than the 16 that 4-bit pixels "
      "index: the GPU will read entries 8 to 15 from whatever lies beside "
      "the row in VRAM";
  struct row {
    const char* name;
    std::vector<std::string> args;  // after the option
    int status;
    std::string plain, gnu;    // standard error
    bool posix_names = false;  // a POSIX name, or the POSIX system's words
  };
  const row rows[] = {
      {"GPU warnings",
       {"in.tim", "out.h", "pal"},
       0,
       "borven: in.tim: warning: " + x_problem +
           "\nborven: in.tim: warning: " + w_problem + "\n",
       "in.tim:1:1: warning: " + x_problem +
           "\nin.tim:1:1: warning: " + w_problem + "\n"},
      {"--strict, one line a problem",
       {"--strict", "in.tim", "out.h", "pal"},
       1,
       "borven: in.tim: " + x_problem + "\nborven: in.tim: " + w_problem + "\n",
       "in.tim:1:1: error: " + x_problem + "\nin.tim:1:1: error: " + w_problem +
           "\n"},
      {"a missing input",
       {"gone.tim", "out.h", "pal"},
       1,
       "borven: gone.tim: No such file or directory\n",
       "gone.tim:1:1: error: No such file or directory\n",
       true},
      {"a name escaped as every line escapes it",
       {"--strict", "new\nline.tim", "out.h", "pal"},
       1,
       "borven: new\\nline.tim: " + x_problem +
           "\nborven: new\\nline.tim: " + w_problem + "\n",
       "new\\nline.tim:1:1: error: " + x_problem +
           "\nnew\\nline.tim:1:1: error: " + w_problem + "\n",
       true},
      {"a bad option names no file",
       {"--bogus", "in.tim", "out.h", "pal"},
       1,
       "borven: --bogus: unknown option\n",
       "borven: error: --bogus: unknown option\n"},
      {"an ignored option names no file",
       {"in.tim", "out.h", "pal", "--lf"},
       0,
       "borven: --lf: warning: ignored: options go before <infile>\n"
       "borven: in.tim: warning: " +
           x_problem + "\nborven: in.tim: warning: " + w_problem + "\n",
       "borven: warning: --lf: ignored: options go before <infile>\n"
       "in.tim:1:1: warning: " +
           x_problem + "\nin.tim:1:1: warning: " + w_problem + "\n"},
  };
  std::string gnu_lines;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.posix_names && windows_tool()) continue;
    for (const bool gnu : {false, true}) {
      SCOPED_TRACE(gnu ? "gnu" : "plain");
      std::vector<std::string> args = r.args;
      if (gnu) args.insert(args.begin(), "--diagnostics=gnu");
      child_setup setup;
      setup.expected_err = gnu ? r.gnu : r.plain;
      EXPECT_EQ(run_borven(args, dir, setup).status, r.status);
    }
    gnu_lines += r.gnu;
  }
  // Each line that names a file is one VS Code takes, with the file as the
  // command line named it (escaped, where it must be); the others are none.
  std::istringstream lines(gnu_lines);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    const std::vector<std::string> parts = vs_code_gcc_groups(line);
    EXPECT_EQ(!parts.empty(), line.compare(0, 8, "borven: ") != 0);
    if (!parts.empty()) {
      EXPECT_TRUE(parts[0] == "in.tim" || parts[0] == "gone.tim" ||
                  parts[0] == "new\\nline.tim");
      EXPECT_EQ(parts[1], "1");
      EXPECT_EQ(line.find(": warning: ") != std::string::npos,
                parts[3] == "warning");
    }
  }
  // So is each to Emacs's compilation mode, by its gnu rule alone.
  const std::string emacs = BORVEN_EMACS;
  if (emacs.empty()) GTEST_SKIP() << BORVEN_SKIP_EMACS;
  write_file(dir / "lines.txt", gnu_lines);
  child_setup host;
  host.host_program = true;
  const run_result parsed = run_program(
      {emacs, "--batch", "-Q", "-l", BORVEN_EMACS_SCRIPT, "lines.txt"}, dir,
      host);
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  std::istringstream shown(gnu_lines);
  std::istringstream seen(parsed.out);
  for (std::string line, verdict;
       std::getline(shown, line) && std::getline(seen, verdict);) {
    SCOPED_TRACE(line);
    if (line.compare(0, 8, "borven: ") == 0) {
      EXPECT_EQ(verdict, "-");
      continue;
    }
    const std::string file = line.substr(0, line.find(":1:1: "));
    const bool warning = line.find(":1:1: warning: ") != std::string::npos;
    EXPECT_EQ(verdict, file + "|1|1|" + (warning ? "1" : "2"));
  }
  EXPECT_EQ(std::count(parsed.out.begin(), parsed.out.end(), '\n'),
            std::count(gnu_lines.begin(), gnu_lines.end(), '\n'));
}

// The quiet step takes the option as the tool does and words its own
// refusals alike; --no-warnings leaves a TIM's warnings to the step that
// shows them, so a build that runs the tool twice for one TIM shows them
// once.
TEST_F(CliTest, QuietStepTakesGnuDiagnosticsAndCanLeaveWarningsToAnother)
{
  const std::string quiet = quiet_step_or_why();
  if (quiet.empty()) GTEST_SKIP() << why_no_quiet_step;
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.x = 3;
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string warning =
      "in.tim:1:1: warning: CLUT x 3 is not a multiple of 16: the GPU will "
      "read it from x 0\n";
  const run_result warned =
      run_program({quiet, "--diagnostics=gnu", "in.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "borven-quiet: borven warns on in.tim:\n" + warning);
  const run_result silent = run_program(
      {quiet, "--no-warnings", "--diagnostics=gnu", "in.tim", "out.h", "pal"},
      dir);
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.err, "");
  EXPECT_EQ(as_text(read_file(dir / "out.h")), expected_output("pal", tim));
  // A failure is shown whatever the step was told of warnings.
  const run_result failed =
      run_program({quiet, "--no-warnings", "--diagnostics=gnu", "--strict",
                   "in.tim", "out.h", "pal"},
                  dir);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("\nin.tim:1:1: error: CLUT x 3"), std::string::npos)
      << failed.err;
  const run_result refused = run_program(
      {quiet, "--diagnostics=gnu", "--bogus", "in.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n') + 1),
            "borven-quiet: error: --bogus: unknown option\n");
}

// What a raw run says of an old file that starts as a TIM does.
const char raw_refusal_cause[] =
    "starts as a TIM image does, which is never replaced: remove it if it is "
    "an earlier raw output, or write the raw CLUT under another name";

// A TIM of any kind, whole or cut short anywhere past its identifier, is an
// image no format replaces: the text forms never start 10 00 00 00, and raw
// bytes that do are told from an image by the flag word behind them.
TEST_F(CliTest, NoFormatReplacesATimOfAnyKind)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "in.tim", tim_bytes(tim));
  for (const form_outline& form : form_outlines) {
    const std::string format = std::string("--format=") + form.name;
    SCOPED_TRACE(format);
    const bool raw = form.may_start_as_tim;
    for (const tim_kind& kind : every_tim_kind()) {
      SCOPED_TRACE(kind.name);
      for (const std::size_t cut : {4, 6, 7, 8, 12, 20, 0}) {
        const bytes old(kind.image.begin(),
                        cut == 0 ? kind.image.end() : kind.image.begin() + cut);
        SCOPED_TRACE(old.size());
        write_file(dir / "out.bin", old);
        const run_result run = run_borven(
            {format, "in.tim", "out.bin", "pal"}, dir,
            with_cause("out.bin", raw ? raw_refusal_cause
                                      : "is a TIM image, which is never "
                                        "replaced"));
        EXPECT_EQ(run.status, 1);
        // Raw bytes may start as the old file does: it is judged once they
        // are all known.
        EXPECT_EQ(run.out, banner_text + (raw ? report_for(tim) : "") +
                               output_is_tim_line);
        EXPECT_EQ(read_file(dir / "out.bin"), old);
        EXPECT_EQ(listing(dir),
                  (std::vector<std::string>{"in.tim", "out.bin"}));
      }
    }
  }
}

// A raw CLUT whose first entries are 0x0010, 0x0000, then a flag word of a
// pixel mode, starts as a TIM does: the run that makes it says a later one
// will refuse to replace it; the same bytes again are left as they are.
TEST_F(CliTest, RawOutputThatStartsAsATimIsNamedWhenMadeAndKept)
{
  const auto raw_of = [](const std::vector<std::uint16_t>& entries) {
    bytes raw;
    for (const std::uint16_t entry : entries) put16(raw, entry);
    return raw;
  };
  // Identifier, then 4-bit flags with a CLUT.
  tim_fields looks_like_tim = valid_tim(clut_4bit, 16, 1);
  looks_like_tim.entries[0] = 0x0010;
  looks_like_tim.entries[1] = 0x0000;
  looks_like_tim.entries[2] = 0x0008;
  looks_like_tim.entries[3] = 0x0000;
  const bytes own_raw = raw_of(looks_like_tim.entries);
  tim_fields edited = looks_like_tim;
  edited.entries[6] = 0x7fff;
  // Starting 10 00 00 00, but pixel mode 5 in the next word: no TIM has it.
  std::vector<std::uint16_t> no_mode = counting_entries(16);
  no_mode[0] = 0x0010;
  no_mode[1] = 0x0000;
  no_mode[2] = 0x0005;
  const std::string blocks_next_build =
      "borven: out.bin: warning: these bytes start as a TIM image does, so a "
      "run that writes other bytes here will refuse to replace them: remove "
      "the file before the next change of its palette, or write the raw CLUT "
      "under another name\n";
  struct row {
    const char* name;
    bytes old;  // empty: no old file
    const tim_fields* tim;
    bool refused;
  };
  const row rows[] = {
      {"made where there was none", {}, &looks_like_tim, false},
      {"the very bytes this run writes", own_raw, &looks_like_tim, false},
      {"a palette edit after it", own_raw, &edited, true},
      {"a raw output of an unknown pixel mode", raw_of(no_mode),
       &looks_like_tim, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(dir / "out.bin");
    if (!r.old.empty()) write_file(dir / "out.bin", r.old);
    const fs::file_time_type old_time =
        r.old.empty() ? fs::file_time_type{}
                      : fs::last_write_time(dir / "out.bin");
    write_file(dir / "in.tim", tim_bytes(*r.tim));
    child_setup setup;
    setup.expected_err =
        r.refused ? "borven: out.bin: " + std::string(raw_refusal_cause) + "\n"
                  : blocks_next_build;
    const run_result run =
        run_borven({"--format=raw", "in.tim", "out.bin", "pal"}, dir, setup);
    EXPECT_EQ(run.status, r.refused ? 1 : 0);
    EXPECT_EQ(run.out, banner_text + report_for(*r.tim) +
                           (r.refused ? output_is_tim_line : ""));
    EXPECT_EQ(read_file(dir / "out.bin"),
              r.refused || r.old == own_raw ? r.old : own_raw);
    if (r.old == own_raw && !r.refused) {
      EXPECT_EQ(fs::last_write_time(dir / "out.bin"), old_time);
    }
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.bin"}));
  }
  // --strict leaves it a warning: it is no fault of the CLUT's.
  fs::remove(dir / "out.bin");
  write_file(dir / "in.tim", tim_bytes(looks_like_tim));
  child_setup strict;
  strict.expected_err = blocks_next_build;
  EXPECT_EQ(run_borven({"--strict", "--format=raw", "in.tim", "out.bin", "pal"},
                       dir, strict)
                .status,
            0);
  EXPECT_EQ(read_file(dir / "out.bin"), own_raw);
}

}  // namespace
