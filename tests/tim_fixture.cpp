// Test inputs laid out from named fields, and the scratch directories and
// child processes the tests run them in.
#include "tim_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Low byte first, as the format stores it: 0x1234 goes out as 34 12. Bits above the low 16 are
// dropped, which lets put32 pass halves of a wider value.
void put16(bytes& out, std::uint32_t value)
{
  out.push_back(static_cast<unsigned char>(value & 0xff));
  out.push_back(static_cast<unsigned char>(value >> 8 & 0xff));
}

// The low half goes first, so with put16 the four bytes come out little-endian: 16 becomes 10 00
// 00 00.
void put32(bytes& out, std::uint32_t value)
{
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// Counts matches that do not overlap, each search starting after the last match. `part` must not
// be empty, or the search would never move on.
std::size_t count_of(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// `setup` is taken by value because both output descriptors are replaced here; whatever the caller
// put in them is not used. If no pipe can be made, the result is a default one and no child is
// started.
run_result run_child(const std::vector<std::string>& args, const fs::path& cwd,
                     child_setup setup, bool check_stderr)
{
  std::vector<std::string> program{tool().binary.string()};
  program.insert(program.end(), args.begin(), args.end());

  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  // Standard error goes to a file, not a second pipe: the parent reads one stream to its end, and
  // a child filling an unread pipe would block forever.
  std::FILE* err_file = std::tmpfile();
  setup.out_fd = out_pipe[1];
  setup.err_fd = ::fileno(err_file);
  const pid_t child = start_child(program, cwd, setup);
  ::close(out_pipe[1]);
  run_result result;
  // The pipe is emptied before the wait, since a child blocked on a full pipe never exits. Reading
  // ends only because the parent has already closed its own write end.
  result.out = drain(out_pipe[0]);
  ::close(out_pipe[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  result.status = status_of(wait_status);
  read_back(err_file, result.err);
  if (check_stderr) {
    EXPECT_EQ(result.err, "") << "the tool writes nothing to standard error";
  }
  // Console text is brought to bare LF so that one expected text serves both kinds of tool. The
  // counts are compared first, as the CRs are gone afterwards; they agree only if each LF follows
  // a CR.
  if (windows_tool()) {
    EXPECT_EQ(count_of(result.out, "\r\n"), count_of(result.out, "\n"))
        << "every console line ends in CR LF";
    // Once the CR is erased, `at` stands on the LF, so the next search can go on from there.
    for (auto at = result.out.find("\r\n"); at != std::string::npos;
         at = result.out.find("\r\n", at))
      result.out.erase(at, 1);
  }
  return result;
}

}  // namespace

// Appends to `text` and closes `file`, which the caller must not use again.
void read_back(std::FILE* file, std::string& text)
{
  // The child wrote through a duplicate of this descriptor and so moved the shared file offset;
  // without the rewind, reading would start at the end.
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
}

// Reads until every write end is closed. A read error ends the loop just like the end of the data,
// and `fd` stays open for the caller to close.
std::string drain(int fd)
{
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

// Chosen once, on the first call; changes to the environment after that have no effect.
const tool_under_test& tool()
{
  static const tool_under_test chosen = [] {
    tool_under_test t;
    const char* emulator = std::getenv("BORVEN_TEST_EMULATOR");
    const char* exe = std::getenv("BORVEN_TEST_EXE");
    if (emulator != nullptr) t.emulator = emulator;
    // An empty BORVEN_TEST_EXE counts as unset, so the built-in path is used.
    t.binary = exe != nullptr && *exe != '\0' ? exe : BORVEN_EXE;
    t.windows = t.binary.extension() == ".exe";
    return t;
  }();
  return chosen;
}

bool windows_tool() { return tool().windows; }

// A death by signal becomes 128 plus its number, as shells show it: SIGALRM, 14, gives 142, the
// status check_run_on names for a run that took too long.
int status_of(int wait_status)
{
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                : 128 + WTERMSIG(wait_status);
}

// Runs wrapper, emulator and program as one command line, in that order, and returns without
// waiting; the caller must reap the child. In the child, 126 means that the setup failed and 127
// that the program could not be started.
pid_t start_child(const std::vector<std::string>& program, const fs::path& cwd,
                  const child_setup& setup)
{
  std::vector<std::string> command = setup.wrapper;
  if (!tool().emulator.empty()) command.push_back(tool().emulator);
  command.insert(command.end(), program.begin(), program.end());
  // These pointers lead into the strings of `command`, which must stay unchanged until exec.
  std::vector<char*> argv;
  for (auto& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Every descriptor is first moved out of the way of the numbers it is
    // handed down as, so one cannot overwrite another.
    std::vector<std::pair<int, int>> moves{
        {0, setup.in_fd >= 0 ? setup.in_fd : ::open("/dev/null", O_RDONLY)},
        {1, setup.out_fd},
        {2, setup.err_fd}};
    // Each pair holds the number the child sees, then the descriptor of this process that it comes
    // from.
    moves.insert(moves.end(), setup.descriptors.begin(),
                 setup.descriptors.end());
    // F_DUPFD takes the lowest free number from 100 up, so handing 1 down as 2 and 2 as 1 works
    // too, as long as the numbers handed down stay below 100. A source of -1 fails here and ends
    // the child with 126.
    for (auto& move : moves) move.second = ::fcntl(move.second, F_DUPFD, 100);
    // dup2 leaves close-on-exec off on the new descriptor, so the O_CLOEXEC pipe of run_child
    // still reaches the program under its new number.
    for (const auto& move : moves)
      if (move.second < 0 || ::dup2(move.second, move.first) < 0) ::_exit(126);
    // Nothing else of this process reaches the child: a descriptor a test
    // does not hand down must be closed there.
    const int highest = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    // The sweep stops at 4096 at the latest, also when sysconf gives no limit. It takes the copies
    // made from 100 up as well, since only the target numbers count as handed down.
    for (int fd = 3; fd < (highest > 0 && highest < 4096 ? highest : 4096);
         ++fd) {
      bool handed = false;
      for (const auto& move : moves) handed = handed || move.first == fd;
      if (!handed) ::close(fd);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    // The limits come after the descriptor moves: a low RLIMIT_NOFILE set earlier would make
    // F_DUPFD from 100 fail.
    for (const auto& limit : setup.limits) {
      // Soft and hard limit are the same, so an unprivileged program cannot raise its own limit
      // again.
      const struct rlimit value {
        static_cast<rlim_t>(limit.second), static_cast<rlim_t>(limit.second)
      };
      if (::setrlimit(limit.first, &value) != 0) ::_exit(126);
    }
    // No core files from the signals that dump one by default.
    const struct rlimit no_core {
      0, 0
    };
    ::setrlimit(RLIMIT_CORE, &no_core);
    // Blocked and ignored signals are both inherited through exec. Without this reset, a test
    // holding ignore_sigpipe would change how the tool behaves.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
      ::signal(signal_number, SIG_DFL);
    // This has to follow the reset above, which would otherwise undo it.
    for (const int signal_number : setup.ignored_signals)
      ::signal(signal_number, SIG_IGN);
    // The group is changed first, because a process that has given up root may no longer do so.
    // Without root there is nothing to drop and the step is skipped.
    if (setup.unprivileged && ::geteuid() == 0 &&
        (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    // Wine decodes the command line by the locale's character set.
    if (!tool().emulator.empty()) ::setenv("LC_ALL", "C.UTF-8", 1);
    // A pending alarm survives exec, so it times the program itself.
    if (setup.seconds != 0) ::alarm(setup.seconds);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

pid_t start_child(const std::vector<std::string>& program, const fs::path& cwd,
                  int in_fd, int out_fd, int err_fd, bool unprivileged,
                  unsigned seconds)
{
  child_setup setup;
  setup.in_fd = in_fd;
  setup.out_fd = out_fd;
  setup.err_fd = err_fd;
  setup.unprivileged = unprivileged;
  setup.seconds = seconds;
  return start_child(program, cwd, setup);
}

// Expects an empty standard error, as run_borven_within does; run_borven_with leaves that check
// out.
run_result run_borven(const std::vector<std::string>& args, const fs::path& cwd,
                      bool unprivileged, int stdin_fd)
{
  child_setup setup;
  setup.in_fd = stdin_fd;
  setup.unprivileged = unprivileged;
  return run_child(args, cwd, setup, true);
}

// The alarm set in start_child ends a run that outlasts `seconds`, which then shows as status 142.
run_result run_borven_within(unsigned seconds,
                             const std::vector<std::string>& args,
                             const fs::path& cwd)
{
  child_setup setup;
  setup.seconds = seconds;
  return run_child(args, cwd, setup, true);
}

// For runs under conditions of the caller's choice. Standard error is not checked here but is
// still returned in the result; the output descriptors in `setup` are replaced by run_child's own.
run_result run_borven_with(const child_setup& setup,
                           const std::vector<std::string>& args,
                           const fs::path& cwd)
{
  return run_child(args, cwd, setup, false);
}

// The version as the tool gets it: major.minor of project(VERSION).
const std::string banner_text =
    "\nBORVEN --- TIM CLUT EXTRACTOR\nVersion " BORVEN_VERSION
    "  --- TIM CLUT to C source\n";

// Gives 0x1000, 0x1101, 0x1202 and so on. Both bytes change at each step, so a swapped, lost or
// repeated entry shows; as the step is odd, no value returns within 65536 entries.
std::vector<std::uint16_t> counting_entries(std::size_t count)
{
  std::vector<std::uint16_t> entries(count);
  for (std::size_t i = 0; i < count; ++i)
    entries[i] = static_cast<std::uint16_t>(0x1000 + 0x0101 * i);
  return entries;
}

// Writes the fields as they are, without checking that size, shape and entries agree, so a test
// can lay out a damaged file by changing one field.
bytes tim_bytes(const tim_fields& fields)
{
  bytes out;
  put32(out, fields.identifier);
  put32(out, fields.flags);
  put32(out, fields.size);
  put16(out, fields.x);
  put16(out, fields.y);
  put16(out, fields.w);
  put16(out, fields.h);
  for (const std::uint16_t entry : fields.entries) put16(out, entry);
  out.insert(out.end(), fields.tail.begin(), fields.tail.end());
  return out;
}

tim_fields valid_tim(std::uint32_t flags, std::uint16_t w, std::uint16_t h)
{
  tim_fields fields;
  fields.flags = flags;
  fields.w = w;
  fields.h = h;
  fields.entries = counting_entries(std::size_t{w} * h);
  // The block size counts its own 12 bytes of size, position and shape: 256 by 1 entries give 12 +
  // 512 = 524.
  fields.size = static_cast<std::uint32_t>(12 + 2 * fields.entries.size());
  // Pixel block: 8 by 2 pixels, its width counted in 16-bit units, so the
  // pixel mode (bits 0-2 of the flags, whatever the reserved bits hold) sets
  // its size; distinctive bytes, so reading them shows.
  const std::uint16_t units_per_row = (flags & 0x7) == 0 ? 2 : 4;
  // Two rows of two-byte units: 8 bytes in pixel mode 0, 16 otherwise. The block size written next
  // is then 20 or 28.
  const std::uint32_t pixel_bytes = 2u * units_per_row * 2;
  put32(fields.tail, 12 + pixel_bytes);
  put16(fields.tail, 320);
  put16(fields.tail, 0);
  put16(fields.tail, units_per_row);
  put16(fields.tail, 2);
  for (std::uint32_t i = 0; i < pixel_bytes; ++i) fields.tail.push_back(0xee);
  return fields;
}

// Rows are taken to be 256 entries wide, which makes 1504 characters each. Adding one after the
// division always passes the mark: for 65536 bytes, 43 whole rows fall short and 44 give 66176.
std::uint16_t rows_for_text_over(std::size_t text_bytes)
{
  // 128 words of "0x" and eight digits, each with its separator, on 32 lines.
  constexpr std::size_t row_chars = 128 * 11 + 32 * 3;
  return static_cast<std::uint16_t>(text_bytes / row_chars + 1);
}

// The size is signed, so a field of 0xffffffff is expected as -1.
std::string report_text(std::int32_t size, unsigned x, unsigned y, unsigned w,
                        unsigned h)
{
  return "\nClut size: " + std::to_string(size) +
         "\nClut X: " + std::to_string(x) + "   Clut Y: " + std::to_string(y) +
         "\nClut W: " + std::to_string(w) + "   Clut H: " + std::to_string(h) +
         "\n";
}

// Lines end in CR LF whichever tool runs: this is the output file's text, which run_child does not
// convert as it does the console's.
std::string defines_text(const std::string& label, unsigned x, unsigned y,
                         unsigned w, unsigned h)
{
  return "#define " + label + "_x " + std::to_string(x) + "\r\n#define " +
         label + "_y " + std::to_string(y) + "\r\n#define " + label + "_w " +
         std::to_string(w) + "\r\n#define " + label + "_h " +
         std::to_string(h) + "\r\n";
}

std::string array_text(const std::string& label,
                       const std::vector<std::uint32_t>& words)
{
  std::string text = "unsigned long " + label + "[]={";
  for (std::size_t i = 0; i < words.size(); ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08lx",
                  static_cast<unsigned long>(words[i]));
    text += word;
    const bool last = i + 1 == words.size();
    text += last ? "};" : ",";
    // Testing `last` together with the count gives one line end, not two, when the last word also
    // fills a line. Five words break after the fourth and after the closing brace.
    if (last || (i + 1) % 4 == 0) text += "\r\n\t";
  }
  return text;
}

// The first entry of a pair is the low half: 0x1000 and 0x1101 make 0x11011000. An odd last entry
// gets a zero high half.
std::vector<std::uint32_t> words_of(const std::vector<std::uint16_t>& entries)
{
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < entries.size(); i += 2) {
    const std::uint32_t high = i + 1 < entries.size() ? entries[i + 1] : 0;
    words.push_back(entries[i] | high << 16);
  }
  return words;
}

// The words come from the entries, not from the size field, so the two must agree for this text to
// be right.
std::string expected_output(const std::string& label, const tim_fields& tim)
{
  return defines_text(label, tim.x, tim.y, tim.w, tim.h) +
         array_text(label, words_of(tim.entries));
}

std::string report_for(const tim_fields& tim)
{
  return report_text(static_cast<std::int32_t>(tim.size), tim.x, tim.y, tim.w,
                     tim.h);
}

// Reads data[at] to data[at + 3] with no range check; callers test the length first.
std::uint32_t le32(const bytes& data, std::size_t at)
{
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(data[at + i]) << 8 * i;
  return value;
}

unsigned le16(const bytes& data, std::size_t at)
{
  return data[at] | static_cast<unsigned>(data[at + 1]) << 8;
}

namespace {

// What the tool must do with an input, worked out from the format alone.
struct expected_run {
  // A run starts out as a failure that has printed the banner; expect_for sets the status to 0
  // only after its last check.
  int status = 1;
  std::string out = banner_text;
  bytes clut;  // on success: the block's entry bytes
};

// The order of the checks decides the message: each field is judged as soon as its bytes are
// there. Six bytes that start with 16 are corrupt, while four bytes with another identifier are
// not a TIM.
expected_run expect_for(const bytes& in)
{
  expected_run run;
  const auto failing_with = [&run](const std::string& text) {
    run.out += text;
    return run;
  };
  if (in.size() < 4) return failing_with(corrupt_line);
  if (le32(in, 0) != 16) return failing_with(not_tim_line);
  if (in.size() < 8) return failing_with(corrupt_line);
  // Pixel mode 0 or 1 (bits 0-2) with the CLUT bit (bit 3); bits 4-31 are
  // reserved and ignored.
  const std::uint32_t flags = le32(in, 4);
  if ((flags & 0x8) == 0 || (flags & 0x7) > 1)
    return failing_with(not_clut_line);
  if (in.size() < 12) return failing_with(corrupt_line);
  const auto size = static_cast<std::int32_t>(le32(in, 8));
  // With 12 to 19 bytes the size can be read but not the whole shape, so the size line stands
  // alone before the error.
  if (in.size() < 20)
    return failing_with("\nClut size: " + std::to_string(size) + "\n" +
                        corrupt_line);
  run.out +=
      report_text(size, le16(in, 12), le16(in, 14), le16(in, 16), le16(in, 18));
  // Widened to 64 bits, so taking 12 from the most negative size cannot overflow.
  const std::int64_t entry_bytes = std::int64_t{size} - 12;
  // The sign is tested before the cast to unsigned, and at least 20 bytes are known to be there,
  // so neither side wraps. Width times height plays no part: a size of 524 needs 512 bytes after
  // the header, whatever the shape says.
  if (entry_bytes <= 0 || entry_bytes % 2 != 0 ||
      static_cast<std::uint64_t>(entry_bytes) > in.size() - 20)
    return failing_with(corrupt_line);
  run.status = 0;
  run.clut.assign(in.begin() + 20, in.begin() + 20 + entry_bytes);
  return run;
}

// Moves `at` only on a match, so it never passes the end of the text, where compare would throw.
bool take(const std::string& text, std::size_t& at, const std::string& part)
{
  if (text.compare(at, part.size(), part) != 0) return false;
  at += part.size();
  return true;
}

// Reads the output back, held to the exact layout; `why` names the first
// place that breaks it. The words come back as the bytes they were read from.
bool parse_output(const std::string& text, const std::string& label,
                  const unsigned (&fields)[4], bytes& clut, std::string& why)
{
  std::size_t at = 0;
  const char names[] = {'x', 'y', 'w', 'h'};
  for (int i = 0; i < 4; ++i) {
    if (!take(text, at,
              "#define " + label + "_" + names[i] + " " +
                  std::to_string(fields[i]) + "\r\n"))
      return why = "definition of " + std::string(1, names[i]), false;
  }
  if (!take(text, at, "unsigned long " + label + "[]={"))
    return why = "array opener", false;
  // Words count from 1, so the line ends fall after the fourth, the eighth and so on. The loop is
  // left only by a return.
  for (std::size_t word = 1;; ++word) {
    if (!take(text, at, "0x"))
      return why = "word " + std::to_string(word), false;
    std::uint32_t value = 0;
    for (int digit = 0; digit < 8; ++digit, ++at) {
      // At the end of the text the NUL fails as a digit, so a cut word is reported as such.
      // Capital digits are refused too.
      const char c = at < text.size() ? text[at] : '\0';
      if (c >= '0' && c <= '9')
        value = value << 4 | static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value = value << 4 | static_cast<std::uint32_t>(c - 'a' + 10);
      else
        return why = "digits of word " + std::to_string(word), false;
    }
    for (int i = 0; i < 4; ++i)
      clut.push_back(static_cast<unsigned char>(value >> 8 * i & 0xff));
    // The closing is tried before the comma and must end the text; anything after it is an error.
    if (take(text, at, "};\r\n\t")) {
      if (at != text.size()) return why = "text after the array", false;
      return true;
    }
    if (!take(text, at, ","))
      return why = "separator after word " + std::to_string(word), false;
    if (word % 4 == 0 && !take(text, at, "\r\n\t"))
      return why = "line end after word " + std::to_string(word), false;
  }
}

}  // namespace

// The return value says whether the input is one the tool should convert, not whether the checks
// passed; those are recorded as test failures.
bool check_run_on(const fs::path& dir, const bytes& input,
                  const std::string& label, const std::string& previous,
                  run_result* seen)
{
  const expected_run expected = expect_for(input);
  write_file(dir / "in.tim", input);
  write_file(dir / "out.h", previous);

  const run_result run = run_borven_within(1, {"in.tim", "out.h", label}, dir);
  if (seen != nullptr) *seen = run;
  EXPECT_TRUE(run.status == 0 || run.status == 1)
      << "status " << run.status << " (142: still running after a second)";
  EXPECT_EQ(run.status, expected.status);
  EXPECT_EQ(run.out, expected.out);
  // Checks that no other file, such as a temporary one, is left behind, whether the run failed or
  // not.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  const std::string text = as_text(read_file(dir / "out.h"));
  if (expected.status != 0) {
    EXPECT_EQ(text, previous) << "a failed run changed the old output";
    return false;
  }
  const bytes& in = input;
  // Reading up to byte 19 is in range: an expected success means that the header was whole.
  const unsigned fields[4] = {le16(in, 12), le16(in, 14), le16(in, 16),
                              le16(in, 18)};
  bytes decoded;
  std::string why;
  if (!parse_output(text, label, fields, decoded, why)) {
    ADD_FAILURE() << "output breaks the layout at the " << why << ":\n"
                  << text.substr(0, 400);
    return true;
  }
  bytes clut = expected.clut;
  // An odd number of entries leaves half a word: three entries are 6 bytes, while the two words
  // written hold 8.
  if (clut.size() % 4 != 0)
    clut.insert(clut.end(), 2, 0);  // the zero high half
  EXPECT_EQ(decoded, clut);
  return true;
}

// A file that cannot be opened reads as empty, without a test failure.
bytes read_file(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const bytes& data)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  // A failed ASSERT returns from this function only; the caller carries on with the failure
  // recorded.
  ASSERT_TRUE(out.good()) << path;
}

void write_file(const fs::path& path, const std::string& text)
{
  write_file(path, bytes(text.begin(), text.end()));
}

std::string as_text(const bytes& data)
{
  return std::string(data.begin(), data.end());
}

std::vector<std::string> listing(const fs::path& directory)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Without a reader, a non-blocking open fails with ENXIO and is tried again until the deadline; a
// blocking one would hang if the tool never opened the fifo. Once open, the descriptor is set back
// to blocking.
int open_fifo_writer(const fs::path& fifo, std::chrono::seconds patience)
{
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, 0);
      return fd;
    }
    if (errno != ENXIO) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// A write may take only part of the data, so the loop goes on from there. If the reader has gone,
// this returns false only while SIGPIPE is ignored; otherwise the signal ends the process.
bool write_all(int fd, const unsigned char* data, std::size_t size)
{
  while (size != 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool write_all(int fd, const bytes& data)
{
  return write_all(fd, data.data(), data.size());
}

// The setting holds for the whole process until the destructor puts the saved handler back.
ignore_sigpipe::ignore_sigpipe() : saved_(std::signal(SIGPIPE, SIG_IGN)) {}
ignore_sigpipe::~ignore_sigpipe() { std::signal(SIGPIPE, saved_); }

fs::path find_program(const std::string& name)
{
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::string::size_type at = 0;
  // With `<=`, an empty PATH or a trailing colon still gives one last, empty element before `at`
  // passes the end.
  while (at <= dirs.size()) {
    std::string::size_type end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(at, end - at)) / name;
    // An empty element leaves a plain name without a parent path and is skipped, so the current
    // directory is not searched by accident.
    if (!candidate.parent_path().empty() &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    at = end + 1;
  }
  return {};
}

void scratch_test::SetUp()
{
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in their names, which would make nested directories.
  std::replace(name.begin(), name.end(), '/', '_');
  // BORVEN_TEST_SCRATCH puts the directories on another file system.
  const char* base = std::getenv("BORVEN_TEST_SCRATCH");
  dir = (base != nullptr && *base != '\0' ? fs::path(base)
                                          : fs::temp_directory_path()) /
        ("borven-test-" + std::to_string(::getpid()) + "-" + name);
  // The process number keeps parallel runs apart, but numbers are reused, so an older directory
  // may be in the way.
  fs::remove_all(dir);
  fs::create_directories(dir);
}

void scratch_test::TearDown()
{
  std::error_code ignored;
  // A test may have taken permissions away from the directory, and removing its contents needs
  // them back. Errors are ignored so that cleaning up never throws.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir, ignored);
}
