// Faults from outside the tool: a disk that fills up, a kill in the middle of
// a run, inputs that are not plain files. The old output must survive each
// one, and no temporary file may stay behind. (/dev/full and a directory as
// input are in cli_test.cpp, which also runs against other hosts' builds.)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "form_table.h"
#include "text_sink.h"
#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

class FaultTest : public scratch_test {};

// --- a disk that fills up ---------------------------------------------------

class FullDiskTest : public scratch_test {
 protected:
  void SetUp() override
  {
    scratch_test::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    disk = dir / "disk";
    fs::create_directory(disk);
    // Room for the whole text of the run below, with some to spare.
    const std::string options =
        "size=" + std::to_string(4 * text_buffer_bytes) + ",mode=0755";
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override
  {
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    scratch_test::TearDown();
  }

  // Fills the disk until `left` bytes remain free.
  void leave_free(std::uint64_t left)
  {
    struct statvfs info {};
    ASSERT_EQ(::statvfs(disk.c_str(), &info), 0);
    const std::uint64_t free_bytes =
        std::uint64_t{info.f_bavail} * info.f_frsize;
    ASSERT_GE(free_bytes, left);
    write_file(disk / "filler", bytes(free_bytes - left, 0x5a));
    ASSERT_EQ(::statvfs(disk.c_str(), &info), 0);
    ASSERT_EQ(std::uint64_t{info.f_bavail} * info.f_frsize, left);
  }

  fs::path disk;
  bool mounted = false;
};

TEST_F(FullDiskTest, DiskFillingMidwayKeepsTheOldOutput)
{
  // More than two buffers of text, so it goes out in at least three writes.
  tim_fields tim =
      valid_tim(clut_8bit, 256, rows_for_text_over(2 * text_buffer_bytes));
  tim.y = 0;  // all of it in VRAM, so standard error holds the cause alone
  ASSERT_GT(expected_output("pal", tim).size(), 2 * text_buffer_bytes);
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::uint64_t first_write_only = text_buffer_bytes + 4096;
  struct row {
    const char* name;
    std::uint64_t free_bytes;
    bool existing;
  };
  const row rows[] = {
      {"no room at all, new file", 0, false},
      {"no room at all, old file", 0, true},
      {"one page, old file", 4096, true},
      {"room for the first write only, new file", first_write_only, false},
      {"room for the first write only, old file", first_write_only, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& entry : fs::directory_iterator(disk)) fs::remove(entry);
    if (r.existing) write_file(disk / "out.h", std::string(previous_text));
    leave_free(r.free_bytes);
    const child_setup setup =
        with_cause("disk/out.h", "No space left on device");
    const run_result run =
        run_borven({"in.tim", "disk/out.h", "pal"}, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + report_for(tim) + write_failed_line);
    if (r.existing) {
      EXPECT_EQ(as_text(read_file(disk / "out.h")), previous_text);
      EXPECT_EQ(listing(disk), (std::vector<std::string>{"filler", "out.h"}));
    } else {
      EXPECT_EQ(listing(disk), std::vector<std::string>{"filler"});
    }
  }
  // The same run with room to spare: the failures above were the disk's.
  for (const auto& entry : fs::directory_iterator(disk)) fs::remove(entry);
  write_file(disk / "out.h", std::string(previous_text));
  const run_result run = run_borven({"in.tim", "disk/out.h", "pal"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(as_text(read_file(disk / "out.h")), expected_output("pal", tim));
  EXPECT_EQ(listing(disk), std::vector<std::string>{"out.h"});
}

// --- a kill in the middle of a run ------------------------------------------

// How far process `pid` has written into the regular files it holds open:
// the furthest offset, its output's in progress, named or not. Not their
// size: room set aside for a large text makes the file that long at once.
std::uintmax_t open_output_written(pid_t pid)
{
  std::uintmax_t furthest = 0;
  std::error_code ignored;
  const fs::path proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : fs::directory_iterator(proc / "fd", ignored)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    std::ifstream fdinfo(proc / "fdinfo" / entry.path().filename());
    std::string field;
    std::uintmax_t offset = 0;
    if (fdinfo >> field >> offset && field == "pos:")
      furthest = std::max(furthest, offset);
  }
  return furthest;
}

bool holds_files_without_names(const fs::path& directory)
{
#ifdef O_TMPFILE
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#else
  return false;
#endif
}

const std::string quiet_program = BORVEN_QUIET;

// Feeds the tool (or the quiet build step, which runs it) half of a large
// CLUT through a FIFO, waits until it has written text for that half, and
// stops it with `signal_number`.
void kill_midway(const fs::path& dir, int signal_number, bool quiet = false,
                 const char* format = "c")
{
  const tim_fields tim = valid_tim(clut_8bit, 256, 512);  // 128 Ki entries
  const bytes input = tim_bytes(tim);
  // A raw CLUT's text is its own bytes, gathered in the writer's buffer: it
  // shows on disk only once most of it has come.
  const bool raw = std::string(format) == "raw";
  const std::size_t first_half = input.size() / 2;
  const std::size_t fed = raw ? input.size() - 1024 : first_half;
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  write_file(dir / "out.h", std::string(previous_text));
  const ignore_sigpipe no_sigpipe;
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  child_setup setup;
  setup.descriptors = {{1, null_fd}, {2, null_fd}};
  const pid_t child = start_child(
      {quiet ? quiet_program : tool().binary.string(),
       std::string("--format=") + format, "in.fifo", "out.h", "pal"},
      dir, setup);
  ::close(null_fd);
  ASSERT_GT(child, 0);
  const int fifo = open_fifo_writer(dir / "in.fifo", std::chrono::seconds(10));
  EXPECT_GE(fifo, 0) << "the tool never opened its input";
  EXPECT_TRUE(fifo >= 0 && write_all(fifo, input.data(), fed));
  bool midway = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Half of the half: a raw CLUT is no larger than its input.
  while (!(midway = open_output_written(child) >= first_half / 2) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(midway) << "the tool's output never grew to half its size";
  ::kill(child, signal_number);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (fifo >= 0) ::close(fifo);
  // A sanitizer's handler, put back before the signal is raised again,
  // reports it and exits 1.
  if (sanitizer_reports(signal_number))
    EXPECT_EQ(status_of(wait_status), 1) << "wait status " << wait_status;
  else
    EXPECT_TRUE(WIFSIGNALED(wait_status) &&
                WTERMSIG(wait_status) == signal_number)
        << "wait status " << wait_status;
}

// Every signal that ends a run by default but SIGKILL, as a build, a shell,
// a timer, a limit, a supervisor or a debugger sends it. Where the file
// system has no files without a name, the temporary has one, and the
// handler must remove it.
std::vector<int> terminating_signals()
{
  std::vector<int> signals{SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGPWR,  SIGIO,   SIGSYS,    SIGABRT, SIGSEGV,
                           SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGEMT
  signals.push_back(SIGEMT);
#endif
  // The real-time ones the C library leaves to programs: first, next, last.
  for (const int signal_number : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX})
    signals.push_back(signal_number);
  return signals;
}

TEST_F(FaultTest, KilledMidwayLeavesTheOldOutputAndNoTemporary)
{
  for (const int signal_number : terminating_signals()) {
    SCOPED_TRACE(strsignal(signal_number));
    fs::remove(dir / "in.fifo");
    kill_midway(dir, signal_number);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.fifo", "out.h"}));
  }
}

// Every form of the output is the one output: a picture, a JSON report or a
// raw CLUT cut short by a signal leaves the old file too.
TEST_F(FaultTest, OtherFormatsKilledMidwayLeaveTheOldOutputAndNoTemporary)
{
  for (const form_outline& form : form_outlines) {
    const std::string format = form.name;
    if (format == "c") continue;  // the cases above
    for (const int signal_number : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(format + ", " + strsignal(signal_number));
      fs::remove(dir / "in.fifo");
      kill_midway(dir, signal_number, false, format.c_str());
      EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
      EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.fifo", "out.h"}));
    }
  }
}

// The quiet step is the tool's own run: it ends as that run ends.
TEST_F(FaultTest, QuietStepKilledMidwayLeavesTheOldOutputAndNoTemporary)
{
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal_number));
    fs::remove(dir / "in.fifo");
    kill_midway(dir, signal_number, true);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.fifo", "out.h"}));
  }
}

// Signalled at random moments, by pid (a CI timeout, Python's subprocess) or
// by group (Ninja, a terminal's Ctrl-C), the quiet step reports what is on
// disk when it returns: the new header exactly when it exits 0, the old one
// otherwise, and nothing of it changes the header afterwards. SIGPIPE and
// SIGXFSZ, which the run ignores once it has begun, end it only before.
TEST_F(FaultTest, QuietStepStatusIsTheHeadersUnderSignalsAtRandomMoments)
{
  const tim_fields tim = valid_tim(clut_8bit, 256, 64);
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string new_text = expected_output("pal", tim);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  struct outcome {
    std::string name;
    bool published;
  };
  std::vector<outcome> outcomes;
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  int published = 0;
  int kept = 0;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}) {
    for (const bool group : {false, true}) {
      for (int run = 0; run < 20; ++run) {
        const std::string name =
            std::string("out-") + std::to_string(signal_number) +
            (group ? "-group-" : "-pid-") + std::to_string(run) + ".h";
        SCOPED_TRACE(name);
        write_file(dir / name, std::string(previous_text));
        child_setup setup;
        setup.descriptors = {{1, null_fd}, {2, null_fd}};
        setup.own_group = true;
        const pid_t child =
            start_child({quiet_program, "in.tim", name, "pal"}, dir, setup);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(delay_us(random)));
        ::kill(group ? -child : child, signal_number);
        int wait_status = 0;
        ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
        const std::string text = as_text(read_file(dir / name));
        const bool ok = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
        EXPECT_EQ(text, ok ? new_text : std::string(previous_text))
            << "wait status " << wait_status;
        // Nothing of the step is left to write afterwards.
        EXPECT_EQ(::kill(-child, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        outcomes.push_back({name, ok});
        ++(ok ? published : kept);
      }
    }
  }
  ::close(null_fd);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (const outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(as_text(read_file(dir / o.name)),
              o.published ? new_text : std::string(previous_text));
  }
  std::vector<std::string> names{"in.tim"};
  for (const outcome& o : outcomes) names.push_back(o.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listing(dir), names) << "a temporary was left";
  std::printf("quiet step under signals: %d published, %d kept the old file\n",
              published, kept);
}

// No handler runs on SIGKILL: only a file without a name leaves no trace.
TEST_F(FaultTest, SigkillMidwayLeavesTheOldOutputAndNoTemporary)
{
  if (!holds_files_without_names(dir))
    GTEST_SKIP() << dir << " cannot hold a file without a name (O_TMPFILE)";
  kill_midway(dir, SIGKILL);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.fifo", "out.h"}));
}

// --- inputs that are not plain files ----------------------------------------

TEST_F(FaultTest, InputsThatAreNotPlainFiles)
{
  const tim_fields tim = valid_tim(clut_4bit, 16, 2);
  const bytes whole = tim_bytes(tim);
  const bytes cut(whole.begin(), whole.begin() + 30);
  const std::string converted = expected_output("pal", tim);
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  write_file(dir / "in.tim", whole);

  enum class feed { fifo, stdin_pipe, stdin_file };
  struct row {
    const char* name;
    const char* input;
    feed how;
    const char* stdin_path;  // for stdin_file
    bytes data;              // for fifo and stdin_pipe
    std::string after_banner;
    bool converts;
  };
  const row rows[] = {
      {"a FIFO fed a whole TIM", "in.fifo", feed::fifo, nullptr, whole,
       report_for(tim), true},
      {"a FIFO closed at once", "in.fifo", feed::fifo, nullptr, bytes{},
       corrupt_line, false},
      {"a FIFO closed inside the entries", "in.fifo", feed::fifo, nullptr, cut,
       report_for(tim) + corrupt_line, false},
      {"/dev/stdin from a pipe", "/dev/stdin", feed::stdin_pipe, nullptr, whole,
       report_for(tim), true},
      {"/dev/stdin from a pipe closed inside the entries", "/dev/stdin",
       feed::stdin_pipe, nullptr, cut, report_for(tim) + corrupt_line, false},
      {"/dev/stdin from /dev/null", "/dev/stdin", feed::stdin_file, "/dev/null",
       bytes{}, corrupt_line, false},
      {"/dev/stdin from a file", "/dev/stdin", feed::stdin_file, "in.tim",
       bytes{}, report_for(tim), true},
      {"/dev/stdin from the output itself", "/dev/stdin", feed::stdin_file,
       "out.h", bytes{}, same_file_line, false},
  };
  const ignore_sigpipe no_sigpipe;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "out.h", std::string(previous_text));
    int stdin_fd = -1;
    std::thread writer;
    if (r.how == feed::fifo) {
      writer = std::thread([&dir = dir, &data = r.data] {
        const int fd =
            open_fifo_writer(dir / "in.fifo", std::chrono::seconds(10));
        if (fd >= 0) {
          write_all(fd, data.data(), data.size());
          ::close(fd);
        }
      });
    } else if (r.how == feed::stdin_pipe) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      EXPECT_TRUE(write_all(fds[1], r.data.data(), r.data.size()));
      ::close(fds[1]);
      stdin_fd = fds[0];
    } else if (r.how == feed::stdin_file) {
      stdin_fd = ::open(fs::path(r.stdin_path).is_absolute()
                            ? r.stdin_path
                            : (dir / r.stdin_path).c_str(),
                        O_RDONLY);
      ASSERT_GE(stdin_fd, 0);
    }
    child_setup setup;
    setup.stdin_fd = stdin_fd;
    const run_result run = run_borven({r.input, "out.h", "pal"}, dir, setup);
    if (writer.joinable()) writer.join();
    if (stdin_fd >= 0) ::close(stdin_fd);
    EXPECT_EQ(run.status, r.converts ? 0 : 1);
    EXPECT_EQ(run.out, banner_text + r.after_banner);
    EXPECT_EQ(as_text(read_file(dir / "out.h")),
              r.converts ? converted : previous_text);
    EXPECT_EQ(listing(dir),
              (std::vector<std::string>{"in.fifo", "in.tim", "out.h"}));
  }
}

}  // namespace
