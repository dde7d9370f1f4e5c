// borven-vram run as a build runs it: the lines on standard error compared
// whole, the exit status, and standard output silent unless --list asks.
// Against the tool under test's own borven-vram, beside it (the Windows
// ZIP's under Wine), or skipped where none is there.
#include <algorithm>
#include <string>
#include <vector>

#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr char usage[] =
    "usage: borven-vram [options] [--set=NAME] <tim>... "
    "[--set=NAME <tim>...]... [--show <tim>...]\n";

constexpr vram_place row_480{0, 480, 16, 1};

class VramCliTest : public scratch_test {
 protected:
  void SetUp() override
  {
    scratch_test::SetUp();
    std::string why;
    program_ = companion_program("borven-vram", BORVEN_VRAM, &why);
    if (program_.empty()) GTEST_SKIP() << why;
  }

  run_result vram(const std::vector<std::string>& args)
  {
    std::vector<std::string> command{program_.string()};
    command.insert(command.end(), args.begin(), args.end());
    return run_companion(command, dir);
  }

  // Runs `args` and expects `status`, nothing on standard output and `err`
  // on standard error.
  void expect_run(const std::vector<std::string>& args, int status,
                  const std::string& err)
  {
    const run_result run = vram(args);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
  }

  void put(const std::string& name, const bytes& data)
  {
    write_file(dir / name, data);
  }

  // a.tim and b.tim: a CLUT over another's of other words, an image over
  // another's, and a's CLUT over the frame buffer fb1.
  void put_overlapping_pair()
  {
    put("a.tim", placed_tim(pixels_4bit, &row_480, {320, 0, 16, 16}));
    const std::vector<std::uint16_t> other(16, 0x7fff);
    put("b.tim", placed_tim(pixels_4bit, &row_480, {328, 8, 16, 16}, other));
  }

 private:
  fs::path program_;
};

constexpr char clut_text[] =
    "CLUT 0,480 16x1 overlaps the CLUT of b.tim at 0,480 16x1";
constexpr char image_text[] =
    "image 320,0 16x16 overlaps the image of b.tim at 328,8 8x8";
constexpr char reserved_text[] =
    "CLUT 0,480 16x1 overlaps the reserved area fb1 at 0,480 16x1";

TEST_F(VramCliTest, WarningsNameBothPartiesInEitherFormAndStrictFails)
{
  put_overlapping_pair();
  const std::string fb1 = "--reserve=0,256,320,240,fb1";
  struct row {
    std::vector<std::string> options;
    int status;
    const char* before;  // the head of each line, before its file's name
    const char* after;   // and after it
  };
  const row rows[] = {
      {{}, 0, "borven-vram: ", ": warning: "},
      {{"--diagnostics=gnu"}, 0, "", ":1:1: warning: "},
      {{"--strict"}, 1, "borven-vram: ", ": "},
      {{"--strict", "--diagnostics=gnu"}, 1, "", ":1:1: error: "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.before) + r.after);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {fb1, "a.tim", "b.tim"});
    const std::string a = std::string(r.before) + "a.tim" + r.after;
    const std::string b = std::string(r.before) + "b.tim" + r.after;
    expect_run(args, r.status,
               a + clut_text + "\n" + a + reserved_text + "\n" + a +
                   image_text + "\n" + b + reserved_text + "\n");
  }
  // Nothing found: --strict has nothing to fail on.
  expect_run({"--strict", "a.tim"}, 0, "");
}

TEST_F(VramCliTest, SharedPalettesAndTouchingNeighboursAreSilent)
{
  put("a.tim", placed_tim(pixels_4bit, &row_480, {320, 0, 16, 16}));
  // The same palette, and one whose first 16 entries are a's.
  put("same.tim", placed_tim(pixels_4bit, &row_480, {336, 0, 16, 16}));
  const vram_place row_256{0, 480, 256, 1};
  put("prefix.tim", placed_tim(pixels_8bit, &row_256, {352, 0, 8, 16}));
  // Beside and below a's CLUT and image, touching them.
  const vram_place beside{256, 480, 16, 1};
  put("beside.tim", placed_tim(pixels_4bit, &beside, {320, 16, 16, 16}));
  const vram_place below{0, 481, 16, 1};
  put("below.tim", placed_tim(pixels_4bit, &below, {360, 0, 16, 16}));
  // No CLUT at all, its image where the CLUTs are not.
  put("plain.tim", placed_tim(pixels_16bit, nullptr, {0, 482, 16, 1}));
  expect_run({"--strict", "a.tim", "same.tim", "prefix.tim", "beside.tim",
              "below.tim", "plain.tim"},
             0, "");
}

// Two copies of one image warn; one file by two spellings, or a link to it,
// is one TIM.
TEST_F(VramCliTest, ATimNamedTwiceCountsOnceWhateverItsSpelling)
{
  put_overlapping_pair();
  fs::create_directory(dir / "sub");
  fs::create_hard_link(dir / "a.tim", dir / "hard.tim");
  fs::create_symlink("a.tim", dir / "soft.tim");
  expect_run(
      {"a.tim", "./a.tim", "sub/../a.tim", "hard.tim", "soft.tim", "a.tim"}, 0,
      "");
  expect_run({"a.tim", "soft.tim", "b.tim", "./b.tim"}, 0,
             std::string("borven-vram: a.tim: warning: ") + clut_text +
                 "\nborven-vram: a.tim: warning: " + image_text + "\n");
  fs::copy_file(dir / "a.tim", dir / "copy.tim");
  expect_run({"a.tim", "copy.tim"}, 0,
             "borven-vram: a.tim: warning: image 320,0 16x16 overlaps the "
             "image of copy.tim at 320,0 16x16\n");
}

TEST_F(VramCliTest, SetsAreCheckedApartAndAPairInTwoIsShownOnce)
{
  put_overlapping_pair();
  const std::string both =
      std::string("borven-vram: a.tim: warning: ") + clut_text +
      "\nborven-vram: a.tim: warning: " + image_text + "\n";
  const std::vector<std::vector<std::string>> apart = {
      {"--set=level1", "a.tim", "--set=level2", "b.tim"},
      {"a.tim", "--set=level2", "b.tim"},
      {"--set=empty", "--set=level1", "a.tim", "--set=level2", "b.tim"},
  };
  for (const auto& args : apart) {
    SCOPED_TRACE(args[0]);
    expect_run(args, 0, "");
  }
  expect_run(
      {"--set=level1", "a.tim", "b.tim", "--set=level2", "b.tim", "a.tim"}, 0,
      both);
}

TEST_F(VramCliTest, BrokenTimsAreEachNamedAndTheOthersStillChecked)
{
  put_overlapping_pair();
  bytes not_tim = placed_tim(pixels_4bit, &row_480, {0, 0, 4, 4});
  set_le32(not_tim, 0, 17);
  put("not.tim", not_tim);
  const bytes whole = placed_tim(pixels_4bit, &row_480, {0, 0, 4, 4});
  put("cut.tim", bytes(whole.begin(), whole.begin() + 30));
  put("header.tim", bytes(whole.begin(), whole.begin() + 60));
  fs::create_directory(dir / "dir.tim");
  const run_result run = vram({"not.tim", "a.tim", "cut.tim", "header.tim",
                               "dir.tim", "b.tim", "not.tim", "missing.tim"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::string causes =
      "borven-vram: not.tim: the first word is 0x00000011, where a TIM has "
      "0x00000010\n"
      "borven-vram: cut.tim: the file ends inside the CLUT\n"
      "borven-vram: header.tim: the file ends inside the pixel block's "
      "header\n"
      "borven-vram: dir.tim: is a directory\n";
  const std::string warnings =
      std::string("borven-vram: a.tim: warning: ") + clut_text +
      "\nborven-vram: a.tim: warning: " + image_text + "\n";
  ASSERT_GE(run.err.size(), causes.size() + warnings.size());
  EXPECT_EQ(run.err.substr(0, causes.size()), causes);
  EXPECT_EQ(run.err.substr(run.err.size() - warnings.size()), warnings);
  // The missing file's cause in the system's words, which differ by host.
  const std::string missing = run.err.substr(
      causes.size(), run.err.size() - causes.size() - warnings.size());
  if (windows_tool())
    EXPECT_EQ(missing.compare(0, 26, "borven-vram: missing.tim: "), 0)
        << missing;
  else
    EXPECT_EQ(missing, "borven-vram: missing.tim: No such file or directory\n");
  // A file shorter than its pixel block says is read by its headers.
  put("short.tim", bytes(whole.begin(), whole.begin() + 64));
  expect_run({"short.tim"}, 0, "");
}

TEST_F(VramCliTest, ArgumentFilesGiveArgumentsOneALine)
{
  put_overlapping_pair();
  put("@odd.tim", placed_tim(pixels_16bit, nullptr, {320, 0, 16, 16}));
  const std::string warnings =
      std::string("borven-vram: a.tim: warning: ") + clut_text +
      "\nborven-vram: a.tim: warning: " + image_text + "\n";
  // CR LF lines, an empty one, a byte-order mark.
  write_file(dir / "list.txt",
             std::string("\xef\xbb\xbf--reserve=320,0,8,8,top\r\n"
                         "--set=level1\r\na.tim\r\n\r\nb.tim\r\n"));
  expect_run({"@list.txt"}, 0,
             warnings +
                 "borven-vram: a.tim: warning: image 320,0 16x16 overlaps the "
                 "reserved area top at 320,0 8x8\n");
  // After --, on the command line or in a list, @ starts a name.
  const std::string odd =
      "borven-vram: @odd.tim: warning: image 320,0 16x16 overlaps the image "
      "of a.tim at 320,0 16x16\n";
  expect_run({"--", "@odd.tim", "a.tim"}, 0, odd);
  write_file(dir / "names.txt", std::string("--\n@odd.tim\n"));
  expect_run({"@names.txt", "a.tim"}, 0, odd);
  const run_result named = vram({"a.tim", "--", "@names.txt"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err.compare(0, 25, "borven-vram: @names.txt: "), 0)
      << named.err;
}

TEST_F(VramCliTest, BadCommandLinesAreRefusedWithTheUsage)
{
  put("a.tim", placed_tim(pixels_4bit, &row_480, {320, 0, 16, 16}));
  struct row {
    std::vector<std::string> args;
    const char* cause;
  };
  const row rows[] = {
      {{"--map=", "a.tim"}, "--map=: needs a file or directory name"},
      {{"--map=a.svg", "--map=b.svg", "a.tim"}, "--map: given twice"},
      {{"--json=a.json", "--json=a.json", "a.tim"}, "--json: given twice"},
      {{"--root=.", "--root=..", "a.tim"}, "--root: given twice"},
      {{"--build-root=", "a.tim"},
       "--build-root=: needs a file or directory name"},
      {{"--map=out", "--json=out", "a.tim"},
       "--map and --json name the same file: out"},
      {{"--format=c", "a.tim"}, "--format: unknown option"},
      {{"--lf", "a.tim"}, "--lf: unknown option"},
      {{"--vram-height=768", "a.tim"},
       "--vram-height=768: unknown height: 512 or 1024"},
      {{"--strict", "--strict", "a.tim"}, "--strict: given twice"},
      {{"--list", "--list", "a.tim"}, "--list: given twice"},
      {{"--reserve", "a.tim"}, "--reserve: needs a value"},
      {{"--reserve=1,2,3", "a.tim"},
       "--reserve=1,2,3: needs X,Y,W,H or X,Y,W,H,NAME, in 16-bit units"},
      {{"--reserve=0,0,-1,4", "a.tim"},
       "--reserve=0,0,-1,4: needs X,Y,W,H or X,Y,W,H,NAME, in 16-bit units"},
      {{"--reserve=0,0,0,4", "a.tim"},
       "--reserve=0,0,0,4: W and H must be at least 1"},
      {{"--reserve=1000,0,100,1", "a.tim"},
       "--reserve=1000,0,100,1: ends past VRAM's width of 1024"},
      {{"--reserve=0,500,16,16", "a.tim"},
       "--reserve=0,500,16,16: ends past VRAM's height of 512"},
      {{"--reserve=0,0,16,16,", "a.tim"},
       "--reserve=0,0,16,16,: needs a name after the comma"},
      {{"--set=", "a.tim"}, "--set=: needs a name"},
      {{"--set=a", "a.tim", "--set=a", "a.tim"}, "--set=a: given twice"},
      {{"a.tim", "--set=vram", "a.tim"}, "--set=vram: given twice"},
      {{"a.tim", "--set", "a.tim"}, "--set: needs a value"},
      {{"a.tim", "--strict"}, "--strict: options go before the first TIM"},
      {{"--show", "a.tim"},
       "--show: its TIMs are for the page alone; give --page=FILE.html"},
      {{"--page=p.html", "--map=p.html", "a.tim"},
       "--map and --page name the same file: p.html"},
      {{"--project=", "a.tim"}, "--project=: needs a name"},
      {{"--set=a", "a.tim", "--reserve=0,0,16,16", "b.tim"},
       "--reserve=0,0,16,16: a set's own areas go right after its "
       "--set=NAME"},
      {{"--page=p.html", "--show", "a.tim", "--reserve=0,0,16,16"},
       "--reserve=0,0,16,16: a set's own areas go right after its "
       "--set=NAME"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cause);
    expect_run(r.args, 2,
               std::string("borven-vram: ") + r.cause + "\n" + usage);
  }
  expect_run(
      {"--diagnostics=gnu", "--foo", "a.tim"}, 2,
      std::string("borven-vram: error: --foo: unknown option\n") + usage);
  // No TIM at all, or an empty set only: the usage alone.
  expect_run({}, 2, usage);
  expect_run({"--strict", "--set=empty"}, 2, usage);
  // A list that cannot be read, as its cause says.
  if (!windows_tool())
    expect_run({"@none.txt"}, 2,
               std::string("borven-vram: none.txt: No such file or "
                           "directory\n") +
                   usage);
  // The rectangle fits a VRAM of 1024 rows.
  expect_run({"--vram-height=1024", "--reserve=0,500,16,16", "a.tim"}, 0, "");
}

TEST_F(VramCliTest, HelpAndVersionAnswerOnStandardOutput)
{
  const run_result help = vram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.compare(0, sizeof usage - 1, usage), 0) << help.out;
  for (const char* option :
       {"--set=NAME", "--reserve=X,Y,W,H[,NAME]", "--vram-height=1024",
        "--strict", "--list", "--diagnostics=gnu", "--page=FILE.html",
        "--project=NAME", "--no-warnings", "--show"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos);
  }
  const run_result version = vram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("borven-vram ") + BORVEN_VERSION + "\n");
}

TEST_F(VramCliTest, ListShowsEveryRectangleOfEverySet)
{
  put_overlapping_pair();
  put("plain.tim", placed_tim(pixels_16bit, nullptr, {640, 0, 32, 32}));
  const run_result run =
      vram({"--list", "--reserve=0,0,320,240,fb0", "--set=one", "a.tim",
            "plain.tim", "--set=two", "b.tim"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "set\tname\tpart\tx\ty\tw\th\tmode\n"
            "one\ta.tim\tclut\t0\t480\t16\t1\t4-bit\n"
            "one\ta.tim\timage\t320\t0\t16\t16\t4-bit\n"
            "one\tplain.tim\timage\t640\t0\t32\t32\t16-bit\n"
            "one\tfb0\treserved\t0\t0\t320\t240\t-\n"
            "two\tb.tim\tclut\t0\t480\t16\t1\t4-bit\n"
            "two\tb.tim\timage\t328\t8\t16\t16\t4-bit\n"
            "two\tfb0\treserved\t0\t0\t320\t240\t-\n");
}

TEST_F(VramCliTest, VramOfTenTwentyFourRowsMovesTheBottomEdge)
{
  const vram_place low{0, 600, 16, 1};
  put("low.tim", placed_tim(pixels_4bit, &low, {320, 480, 16, 64}));
  const vram_place high{0, 88, 16, 1};
  put("high.tim", placed_tim(pixels_4bit, &high, {336, 0, 16, 16},
                             std::vector<std::uint16_t>(16, 0x7fff)));
  expect_run({"low.tim", "high.tim"}, 0,
             "borven-vram: low.tim: warning: CLUT 0,600 16x1 overlaps the "
             "CLUT of high.tim at 0,88 16x1\n"
             "borven-vram: low.tim: warning: image 320,480 16x64 ends past "
             "VRAM's height of 512: the upload wraps the rows past y 511 to y "
             "0 on\n");
  expect_run({"--vram-height=1024", "low.tim", "high.tim"}, 0, "");
}

TEST_F(VramCliTest, EveryKindOfTimIsRead)
{
  for (const tim_kind& kind : every_tim_kind()) {
    SCOPED_TRACE(kind.name);
    put("kind.tim", kind.image);
    const bool has_clut = (le32(kind.image, 4) & with_clut) != 0;
    if (kind.image.size() == 8 + 43 + 12 + 16) {
      expect_run({"kind.tim"}, 1,
                 "borven-vram: kind.tim: the CLUT block's length 43 ends "
                 "inside a 16-bit entry\n");
      continue;
    }
    const run_result run = vram({"--list", "kind.tim"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string table = run.out;
    EXPECT_EQ(table.find("vram\tkind.tim\tclut\t0\t480\t16\t1\t") !=
                  std::string::npos,
              has_clut)
        << table;
    EXPECT_NE(table.find("vram\tkind.tim\timage\t640\t0\t4\t2\t"),
              std::string::npos)
        << table;
  }
}

}  // namespace

// The map and the report are made only from a whole, accepted check: a
// broken TIM or a warning under --strict leaves the old ones as they were.
// The map and the report only of a whole check; the page of any, marking
// what it lacks.
TEST_F(VramCliTest, MapAndJsonWaitForAWholeCheckThePageForNone)
{
  put_overlapping_pair();
  bytes not_tim = placed_tim(pixels_4bit, &row_480, {0, 0, 4, 4});
  set_le32(not_tim, 0, 17);
  put("not.tim", not_tim);
  struct row {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool written;
    const char* marked;  // the cause the page shows, if any
  };
  const row rows[] = {
      {"warnings", {"a.tim", "b.tim"}, 0, true, nullptr},
      {"warnings under --strict",
       {"--strict", "a.tim", "b.tim"},
       1,
       false,
       nullptr},
      {"a broken TIM",
       {"a.tim", "not.tim"},
       1,
       false,
       "cannot be read: the first word is 0x00000011, where a TIM has "
       "0x00000010"},
      {"a missing TIM",
       {"a.tim", "missing.tim"},
       1,
       false,
       "cannot be read: No such file or directory"},
      {"nothing found under --strict", {"--strict", "a.tim"}, 0, true, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "m.svg", std::string("old map\n"));
    write_file(dir / "r.json", std::string("old report\n"));
    write_file(dir / "p.html", std::string("old page\n"));
    std::vector<std::string> args{"--map=m.svg", "--json=r.json",
                                  "--page=p.html"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const run_result run = vram(args);
    EXPECT_EQ(run.status, r.status) << run.err;
    EXPECT_EQ(run.out, "");
    const bytes map = read_file(dir / "m.svg");
    const bytes json = read_file(dir / "r.json");
    const bytes page = read_file(dir / "p.html");
    const std::string map_text(map.begin(), map.end());
    const std::string json_text(json.begin(), json.end());
    const std::string page_text(page.begin(), page.end());
    if (r.written) {
      EXPECT_EQ(map_text.compare(0, 5, "<?xml"), 0) << map_text;
      EXPECT_EQ(json_text.compare(0, 10, "{\n  \"vram\""), 0) << json_text;
    } else {
      EXPECT_EQ(map_text, "old map\n");
      EXPECT_EQ(json_text, "old report\n");
    }
    EXPECT_EQ(page_text.compare(0, 15, "<!DOCTYPE html>"), 0) << page_text;
    EXPECT_NE(page_text.find("id=\"tim-1\" data-name=\"a.tim\""),
              std::string::npos);
    if (r.marked != nullptr && !windows_tool()) {
      EXPECT_NE(page_text.find("<article class=\"tim broken\""),
                std::string::npos);
      EXPECT_NE(page_text.find(r.marked), std::string::npos) << page_text;
    }
  }
}

// --show puts TIMs on the page and in no set; a set's own areas are its
// alone; --no-warnings keeps the findings to the outputs.
TEST_F(VramCliTest, ShownTimsAndASetsOwnAreasAreCheckedAsTheirSetsSay)
{
  put_overlapping_pair();
  struct row {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string warn = "borven-vram: a.tim: warning: ";
  // An area under a's image alone.
  const std::string area = "--reserve=320,0,8,8,fb";
  const std::string under_area =
      warn + "image 320,0 16x16 overlaps the reserved area fb at 320,0 8x8\n";
  const row rows[] = {
      {"a pair after --show", {"--show", "a.tim", "b.tim"}, ""},
      {"a pair in a set and shown again",
       {"--set=s", "a.tim", "b.tim", "--show", "a.tim", "b.tim"},
       warn + clut_text + "\n" + warn + image_text + "\n"},
      {"an area of one set",
       {"--set=one", area, "a.tim", "--set=two", "a.tim", "--show", "b.tim"},
       under_area},
      {"an area of one set, the TIM in another",
       {"--set=one", area, "b.tim", "--set=two", "a.tim"},
       ""},
      {"an area of every set",
       {area, "--set=one", "b.tim", "--set=two", "a.tim"},
       under_area},
      {"--no-warnings", {"--no-warnings", "a.tim", "b.tim"}, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args{"--page=p.html"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    expect_run(args, 0, r.err);
    const bytes page = read_file(dir / "p.html");
    const std::string text(page.begin(), page.end());
    // Both TIMs, each once, whatever sets name them.
    for (const char* name : {"a.tim", "b.tim"}) {
      const std::string card = std::string("data-name=\"") + name + "\">\n<h4>";
      const std::size_t at = text.find(card);
      EXPECT_NE(at, std::string::npos) << name;
      if (at != std::string::npos) {
        EXPECT_EQ(text.find(card, at + 1), std::string::npos) << name;
      }
    }
  }
  // The page still shows what --no-warnings keeps off the console.
  const bytes page = read_file(dir / "p.html");
  EXPECT_NE(std::string(page.begin(), page.end()).find(clut_text),
            std::string::npos);
}

// A TIM that cannot be read, named again by another spelling of the same
// file, is one TIM: told once, and once on the page.
TEST_F(VramCliTest, ABrokenTimUnderTwoNamesIsOneTim)
{
  bytes not_tim = placed_tim(pixels_4bit, &row_480, {0, 0, 4, 4});
  set_le32(not_tim, 0, 17);
  put("not.tim", not_tim);
  std::vector<std::string> spellings{"./not.tim"};
  if (!windows_tool()) {
    fs::create_symlink("not.tim", dir / "alias.tim");
    spellings.emplace_back("alias.tim");
  }
  for (const std::string& other : spellings) {
    SCOPED_TRACE(other);
    expect_run({"--page=p.html", "not.tim", other}, 1,
               "borven-vram: not.tim: the first word is 0x00000011, where a "
               "TIM has 0x00000010\n");
    const bytes page = read_file(dir / "p.html");
    const std::string text(page.begin(), page.end());
    EXPECT_EQ(text.find("data-name=\"" + other + "\""), std::string::npos);
    EXPECT_NE(text.find("<article class=\"tim broken\" id=\"tim-1\" "
                        "data-name=\"not.tim\">"),
              std::string::npos);
  }
}

// Replaced as the tool replaces its header: a new file put in the old one's
// place with its mode, never written over in place, and never over a TIM.
TEST_F(VramCliTest, OutputsAreReplacedWholeKeepTheirModeAndSpareTims)
{
  put("a.tim", placed_tim(pixels_4bit, &row_480, {320, 0, 16, 16}));
  write_file(dir / "m.svg", std::string("old map\n"));
  if (!windows_tool()) {
    fs::permissions(dir / "m.svg", fs::perms::owner_read |
                                       fs::perms::owner_write |
                                       fs::perms::group_read);
    fs::create_hard_link(dir / "m.svg", dir / "seen.svg");
  }
  expect_run({"--map=m.svg", "a.tim"}, 0, "");
  const bytes map = read_file(dir / "m.svg");
  EXPECT_EQ(std::string(map.begin(), map.begin() + 5), "<?xml");
  if (!windows_tool()) {
    EXPECT_EQ(
        fs::status(dir / "m.svg").permissions(),
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The old file, still linked elsewhere, kept its bytes.
    const bytes seen = read_file(dir / "seen.svg");
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "old map\n");
  }
  const bytes tim = read_file(dir / "a.tim");
  put("b.tim", placed_tim(pixels_8bit, nullptr, {0, 0, 8, 8}));
  const bytes other = read_file(dir / "b.tim");
  expect_run({"--map=b.tim", "a.tim"}, 1,
             "borven-vram: b.tim: is a TIM image, which is never replaced\n");
  expect_run({"--json=a.tim", "a.tim"}, 1,
             "borven-vram: a.tim: is a TIM image, which is never replaced\n");
  EXPECT_EQ(read_file(dir / "a.tim"), tim);
  EXPECT_EQ(read_file(dir / "b.tim"), other);
}

// The map is published first; a report that cannot follow it fails the run,
// and the last line says the map stands.
TEST_F(VramCliTest, ASecondOutputThatCannotFollowTheFirstSaysWhichStands)
{
  put("a.tim", placed_tim(pixels_4bit, &row_480, {320, 0, 16, 16}));
  put("b.tim", placed_tim(pixels_8bit, nullptr, {0, 0, 8, 8}));
  const bytes tim = read_file(dir / "b.tim");
  expect_run({"--map=m.svg", "--json=b.tim", "a.tim"}, 1,
             "borven-vram: b.tim: is a TIM image, which is never replaced\n"
             "borven-vram: b.tim: not written, while m.svg was: it stands as "
             "this run made it\n");
  EXPECT_EQ(read_file(dir / "b.tim"), tim);
  const bytes map = read_file(dir / "m.svg");
  EXPECT_EQ(std::string(map.begin(), map.begin() + 5), "<?xml");
  fs::remove(dir / "m.svg");
  // The map goes first whatever the order of the options: one that cannot
  // be made leaves nothing made.
  const run_result first = vram({"--json=r.json", "--map=none/m.svg", "a.tim"});
  EXPECT_EQ(first.status, 1);
  EXPECT_FALSE(fs::exists(dir / "r.json"));
  EXPECT_EQ(first.err.find("stands"), std::string::npos) << first.err;
  // Its cause, in one line: a map that cannot be opened was once refused
  // without a word.
  EXPECT_EQ(first.err.compare(0, 24, "borven-vram: none/m.svg:"), 0)
      << first.err;
  EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1)
      << first.err;
  // A directory that is not there, in the system's words, which differ by
  // host; then the same last line, in either form.
  const run_result run = vram({"--map=m.svg", "--json=none/r.json", "a.tim"});
  EXPECT_EQ(run.status, 1);
  const std::string last =
      "borven-vram: none/r.json: not written, while m.svg was: it stands as "
      "this run made it\n";
  ASSERT_GE(run.err.size(), last.size());
  EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
  EXPECT_EQ(run.err.compare(0, 25, "borven-vram: none/r.json:"), 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "m.svg"));
  const run_result gnu =
      vram({"--diagnostics=gnu", "--map=m.svg", "--json=none/r.json", "a.tim"});
  const std::string gnu_last =
      "none/r.json:1:1: error: not written, while m.svg was: it stands as "
      "this run made it\n";
  ASSERT_GE(gnu.err.size(), gnu_last.size());
  EXPECT_EQ(gnu.err.substr(gnu.err.size() - gnu_last.size()), gnu_last);
}

// The names the outputs show: under --build-root as <build>/..., under
// --root relative to it, any other as given; the console keeps the path
// the build opened.
TEST_F(VramCliTest, OutputsNameTimsUnderTheRootsAndTheConsoleAsGiven)
{
  fs::create_directories(dir / "src" / "gfx");
  fs::create_directories(dir / "src" / "build" / "gfx");
  fs::create_directories(dir / "other");
  write_file(dir / "src" / "gfx" / "a.tim",
             placed_tim(pixels_4bit, &row_480, {320, 0, 16, 16}));
  const std::vector<std::uint16_t> words(16, 0x7fff);
  write_file(dir / "src" / "build" / "gfx" / "sky.tim",
             placed_tim(pixels_4bit, &row_480, {400, 0, 16, 16}, words));
  write_file(dir / "other" / "c.tim",
             placed_tim(pixels_16bit, nullptr, {500, 0, 16, 16}));
  const std::string sky = (dir / "src" / "build" / "gfx" / "sky.tim").string();
  const run_result run =
      vram({"--json=r.json", "--root=src",
            "--build-root=" + (dir / "src" / "build").string(), "src/gfx/a.tim",
            sky, "./other/../other/c.tim"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "borven-vram: src/gfx/a.tim: warning: CLUT 0,480 16x1 "
            "overlaps the CLUT of " +
                sky + " at 0,480 16x1\n");
  const bytes json = read_file(dir / "r.json");
  const std::string text(json.begin(), json.end());
  EXPECT_NE(text.find("{\"name\": \"gfx/a.tim\", \"clut\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("{\"name\": \"<build>/gfx/sky.tim\", \"clut\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{\"name\": \"./other/../other/c.tim\", \"clut\": null"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("overlaps the CLUT of <build>/gfx/sky.tim at"),
            std::string::npos)
      << text;
}
