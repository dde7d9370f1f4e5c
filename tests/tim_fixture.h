// Test inputs laid out from named fields, and the scratch directories and
// child processes the tests run them in.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using bytes = std::vector<unsigned char>;

/// The flag words of the two TIMs the tool takes: pixels that index a 4-bit
/// or an 8-bit CLUT, with the CLUT bit set.
inline constexpr std::uint32_t clut_4bit = 8;
inline constexpr std::uint32_t clut_8bit = 9;

/// The front of a TIM file, field by field.
struct tim_fields {
  std::uint32_t identifier = 16;
  std::uint32_t flags = clut_4bit;
  std::uint32_t size = 44;
  std::uint16_t x = 0;
  std::uint16_t y = 480;
  std::uint16_t w = 16;
  std::uint16_t h = 1;
  std::vector<std::uint16_t> entries;  // CLUT entries in file order
  bytes tail;                          // anything after the CLUT block
};

/// A CLUT of `count` distinct entries, so misplaced ones show.
std::vector<std::uint16_t> counting_entries(std::size_t count);
/// The file's bytes, little-endian throughout.
bytes tim_bytes(const tim_fields& fields);
/// A complete valid TIM: a w by h CLUT block of counting entries, then an 8
/// by 2 pixel block laid out for the pixel mode in the flags' low bits.
tim_fields valid_tim(std::uint32_t flags, std::uint16_t w, std::uint16_t h);

/// Rows of 256 entries (an 8-bit CLUT) whose array text is longer than
/// `text_bytes`: sized from the writer's or reader's buffers, a test's input
/// stays larger than them when they change.
std::uint16_t rows_for_text_over(std::size_t text_bytes);

/// The report printed for a header that was read in full.
std::string report_text(std::int32_t size, unsigned x, unsigned y, unsigned w,
                        unsigned h);
/// The banner every run starts with.
extern const std::string banner_text;

// The tool's other lines, spelled out here rather than taken from its own
// table, so a misspelling there shows.
inline constexpr char usage_line[] = "\nBORVEN <infile> <outfile> <label>\n";
inline constexpr char corrupt_line[] = "*** ERROR: INPUT FILE CORRUPT!!!\n";
inline constexpr char not_tim_line[] = "*** ERROR: NOT A TIM FILE!!!\n";
inline constexpr char not_clut_line[] =
    "*** ERROR: NOT A 4 OR 8-BIT TIM FILE!!!\n";
inline constexpr char not_found_line[] =
    "*** ERROR: SOURCE FILE NOT FOUND!!!!\n";
inline constexpr char no_output_line[] =
    "*** ERROR: COULDN'T OPEN OUTPUT FILE!!!\n";
inline constexpr char write_failed_line[] =
    "*** ERROR: COULDN'T WRITE OUTPUT FILE!!!\n";
inline constexpr char same_file_line[] =
    "*** ERROR: INPUT AND OUTPUT ARE THE SAME FILE!!!\n";
/// What an existing output holds before a run that must not touch it.
inline constexpr char previous_text[] = "previous contents\r\n";

/// The four definition lines.
std::string defines_text(const std::string& label, unsigned x, unsigned y,
                         unsigned w, unsigned h);

/// The word array text for the given words, as the tool lays it out.
std::string array_text(const std::string& label,
                       const std::vector<std::uint32_t>& words);
/// Pairs entries into words, the earlier entry in the low half.
std::vector<std::uint32_t> words_of(const std::vector<std::uint16_t>& entries);
/// The whole output file for a TIM that converts, worked out from its fields.
std::string expected_output(const std::string& label, const tim_fields& tim);
/// The report for a TIM whose header is read in full.
std::string report_for(const tim_fields& tim);

/// The little-endian 32-bit and 16-bit values at `at` in `data`.
std::uint32_t le32(const bytes& data, std::size_t at);
unsigned le16(const bytes& data, std::size_t at);

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& data);
void write_file(const std::filesystem::path& path, const std::string& text);
std::string as_text(const bytes& data);
/// Names in a directory, sorted, to show that nothing stray was left.
std::vector<std::string> listing(const std::filesystem::path& directory);

/// What a run of the tool showed: exit status (128 + signal when killed),
/// standard output and, when asked for, standard error.
struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

/// The binary under test: the host build by default. BORVEN_TEST_EXE names
/// another by its absolute path (a cross-built borven.exe), started through
/// BORVEN_TEST_EMULATOR (wine, qemu-aarch64-static, ...) when that is set.
struct tool_under_test {
  std::string emulator;  // empty: the binary runs as it is
  std::filesystem::path binary;
  bool windows = false;
};
const tool_under_test& tool();
bool windows_tool();

/// Appends all that `file` holds, from its start, to `text`; closes it.
void read_back(std::FILE* file, std::string& text);
/// Everything read from `fd` until its end.
std::string drain(int fd);

/// How a child process starts, besides its command line: what a build, a
/// shell or a user may hand the tool.
struct child_setup {
  int in_fd = -1;  // -1: /dev/null
  int out_fd = 1;
  int err_fd = 2;
  /// Drops root in the child, so permission checks apply there.
  bool unprivileged = false;
  /// Non-zero: SIGALRM ends the program after that many seconds.
  unsigned seconds = 0;
  /// Descriptors handed down: {number in the child, descriptor here}.
  std::vector<std::pair<int, int>> descriptors;
  /// Signals the child starts with ignored, as nohup or a shell sets them.
  std::vector<int> ignored_signals;
  /// Resource limits, soft and hard alike: {RLIMIT_..., value}.
  std::vector<std::pair<int, std::uint64_t>> limits;
  /// Run before the program, as in `strace ... borven ...`.
  std::vector<std::string> wrapper;
};

/// Starts `program` (after the wrapper, then the emulator, if any) in `cwd`,
/// without a shell.
pid_t start_child(const std::vector<std::string>& program,
                  const std::filesystem::path& cwd, const child_setup& setup);
pid_t start_child(const std::vector<std::string>& program,
                  const std::filesystem::path& cwd, int in_fd, int out_fd,
                  int err_fd, bool unprivileged, unsigned seconds = 0);
/// The status as run_result reports it: the exit status, or 128 + signal.
int status_of(int wait_status);

/// Starts the tool without a shell, in `cwd`, so paths are the tests' own.
/// `unprivileged` drops root in the child, so permission checks apply there.
/// A Windows console program ends its lines with CR LF, that host's ordinary
/// newline: there every "\n" must arrive as CR LF, and `out` holds the text
/// with "\n" again, so one expected text serves both hosts. Expects nothing
/// on standard error.
run_result run_borven(const std::vector<std::string>& args,
                      const std::filesystem::path& cwd,
                      bool unprivileged = false, int stdin_fd = -1);
/// The same, but a run that takes longer than `seconds` is ended by SIGALRM.
run_result run_borven_within(unsigned seconds,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& cwd);
/// The same, started as `setup` says (its out_fd and err_fd are the
/// fixture's own pipes); `err` holds standard error, not checked here.
run_result run_borven_with(const child_setup& setup,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& cwd);

/// Runs the tool on `input` in `dir` over an output holding `previous`, and
/// checks what the format alone says it must do: status 0 or 1 within a
/// second, the exact console text, nothing left beside the output, a failed
/// run leaving `previous`, and a written file that reads back, in the exact
/// layout, to the CLUT's bytes. True when the input converts; `seen`, when
/// given, gets the run.
bool check_run_on(const std::filesystem::path& dir, const bytes& input,
                  const std::string& label, const std::string& previous,
                  run_result* seen = nullptr);

/// Opens a FIFO for writing once its reader has it open; -1 after
/// `patience`.
int open_fifo_writer(const std::filesystem::path& fifo,
                     std::chrono::seconds patience);
/// Writes all of `data` to `fd`; false when a write fails.
bool write_all(int fd, const unsigned char* data, std::size_t size);
bool write_all(int fd, const bytes& data);

/// Writing to a FIFO whose reader is gone must fail, not end the test.
class ignore_sigpipe {
 public:
  ignore_sigpipe();
  ~ignore_sigpipe();
  ignore_sigpipe(const ignore_sigpipe&) = delete;
  ignore_sigpipe& operator=(const ignore_sigpipe&) = delete;

 private:
  void (*saved_)(int);
};

/// The first program of that name on PATH, or an empty path.
std::filesystem::path find_program(const std::string& name);

/// A fresh directory per test, removed afterwards; under
/// BORVEN_TEST_SCRATCH when that is set.
class scratch_test : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir;
};
