// The output's promise on the paths users really pass: their own
// descriptors, link chains, modes and owners, long names, limits and
// signals. A run either publishes the complete text or leaves the old file,
// never a stray temporary, and its status says which.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<std::string> only_input{"in.tim"};

// Polls `done` every 2 ms for up to ten seconds.
bool wait_until(const std::function<bool()>& done)
{
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// What a file holds, read through a descriptor of its own: it may have no
// name left.
std::string contents_of_fd(int fd)
{
  return as_text(read_file("/proc/self/fd/" + std::to_string(fd)));
}

bool has_temporary(const fs::path& directory)
{
  for (const std::string& name : listing(directory))
    if (name.rfind(".borven-", 0) == 0) return true;
  return false;
}

// Runs that hand the tool descriptors of its own: standard error may be
// where the text goes, and is left to the test that sends it there.
child_setup stderr_unchecked()
{
  child_setup setup;
  setup.silent_stderr = false;
  return setup;
}

class OutputSafetyTest : public scratch_test {
 protected:
  void SetUp() override
  {
    scratch_test::SetUp();
    if (windows_tool()) GTEST_SKIP() << "POSIX descriptors, links and signals";
    tim = valid_tim(clut_4bit, 16, 2);
    write_file(dir / "in.tim", tim_bytes(tim));
    text = expected_output("pal", tim);
    console = banner_text + report_for(tim);
  }

  tim_fields tim;
  std::string text;     // what the output gets
  std::string console;  // what a complete run prints
};

// --- the caller's own descriptors -------------------------------------------

TEST_F(OutputSafetyTest, OwnDescriptorsAreWrittenInPlace)
{
  struct row {
    const char* name;
    std::string out_path;
    int number;  // the descriptor the path names: 1 or 5
    int flags;   // how the test opens it
  };
  fs::create_symlink("/dev/stdout", dir / "link-to-stdout");
  fs::create_symlink("link-to-stdout", dir / "link-to-link");
  const int append = O_WRONLY | O_APPEND | O_CREAT;
  const int overwrite = O_RDWR | O_CREAT;
  const row rows[] = {
      {"/dev/stdout, appended", "/dev/stdout", 1, append},
      {"/dev/fd/1", "/dev/fd/1", 1, append},
      {"/proc/self/fd/1", "/proc/self/fd/1", 1, append},
      {"/proc/thread-self/fd/1", "/proc/thread-self/fd/1", 1, append},
      {"other spelling", "//dev/./fd//1", 1, append},
      {"a link to /dev/stdout", "link-to-stdout", 1, append},
      {"a link to that link", "link-to-link", 1, append},
      {"/dev/stdout, at its offset", "/dev/stdout", 1, overwrite},
      {"/dev/fd/5", "/dev/fd/5", 5, append},
      {"/proc/self/fd/5", "/proc/self/fd/5", 5, overwrite},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "all.h", std::string("/* palettes */\n"));
    const int fd = ::open((dir / "all.h").c_str(), r.flags | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Where stdout is the file, it stands behind what the file held.
    if ((r.flags & O_APPEND) == 0) ::lseek(fd, 15, SEEK_SET);
    child_setup setup = stderr_unchecked();
    setup.descriptors = {{r.number, fd}};
    const run_result run =
        run_borven({"in.tim", r.out_path, "pal"}, dir, setup);
    EXPECT_EQ(run.status, 0);
    const std::string kept = "/* palettes */\n";
    if (r.number == 1) {
      // The pipe the fixture reads stdout from is replaced by the file.
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(contents_of_fd(fd), kept + console + text);
    } else {
      EXPECT_EQ(run.out, console);
      EXPECT_EQ(contents_of_fd(fd), kept + text);
    }
    ::close(fd);
    EXPECT_EQ(listing(dir),
              (std::vector<std::string>{"all.h", "in.tim", "link-to-link",
                                        "link-to-stdout"}));
  }
}

TEST_F(OutputSafetyTest, DescriptorsThatAreNotFilesGetTheText)
{
  // Standard output, the fixture's pipe: console first, then the text.
  run_result run =
      run_borven({"in.tim", "/dev/stdout", "pal"}, dir, stderr_unchecked());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console + text);

  run = run_borven({"in.tim", "/dev/stderr", "pal"}, dir, stderr_unchecked());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console);
  EXPECT_EQ(run.err, text);

  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "a socket" : "a pipe");
    int ends[2];
    ASSERT_EQ(socket
                  ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                  : ::pipe2(ends, O_CLOEXEC),
              0);
    child_setup setup = stderr_unchecked();
    setup.descriptors = {{6, ends[1]}};
    run = run_borven({"in.tim", "/dev/fd/6", "pal"}, dir, setup);
    ::close(ends[1]);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(drain(ends[0]), text);
    ::close(ends[0]);
  }
  EXPECT_EQ(listing(dir), only_input);
}

// The kernel reports such a link's target as a name that no longer exists,
// or one longer than its link length says.
TEST_F(OutputSafetyTest, DescriptorOfADeletedOrLongNamedFileIsWrittenInPlace)
{
  const fs::path long_dir = dir / std::string(100, 'd');
  fs::create_directory(long_dir);
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "a path of over 100 characters");
    const fs::path file = (deleted ? dir : long_dir) / "all.h";
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (deleted) fs::remove(file);
    child_setup setup = stderr_unchecked();
    setup.descriptors = {{5, fd}};
    const run_result run =
        run_borven({"in.tim", "/dev/fd/5", "pal"}, dir, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(contents_of_fd(fd), text);
    ::close(fd);
    if (!deleted) fs::remove(file);
  }
  EXPECT_EQ(listing(dir),
            (std::vector<std::string>{std::string(100, 'd'), "in.tim"}));
}

TEST_F(OutputSafetyTest, DescriptorNotOpenForWritingIsRefusedAtOnce)
{
  write_file(dir / "other.h", std::string(previous_text));
  const int read_only = ::open((dir / "other.h").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  struct row {
    const char* name;
    const char* out_path;
  };
  const row rows[] = {
      {"not open", "/dev/fd/7"},
      {"not open, /proc spelling", "/proc/self/fd/9"},
      {"open for reading", "/dev/fd/5"},
      {"standard input from /dev/null", "/dev/stdin"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_setup setup = stderr_unchecked();
    setup.descriptors = {{5, read_only}};
    const run_result run =
        run_borven({"in.tim", r.out_path, "pal"}, dir, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
  }
  ::close(read_only);
  EXPECT_EQ(as_text(read_file(dir / "other.h")), previous_text);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "other.h"}));
}

// A stream keeps what was written before a failure, as a pipe would, and the
// error line follows it where both go to one place.
TEST_F(OutputSafetyTest, FailureMidwayOnStandardOutputKeepsTheOrder)
{
  bytes cut = tim_bytes(tim);
  cut.resize(20 + 4 * 4 * 2);  // the header and the first two lines
  write_file(dir / "cut.tim", cut);
  const run_result run =
      run_borven({"cut.tim", "/dev/stdout", "pal"}, dir, stderr_unchecked());
  EXPECT_EQ(run.status, 1);
  // How much of the text went out before the failure is the writer's
  // business; what did is in order, between the report and the error line.
  ASSERT_GE(run.out.size(), console.size() + std::strlen(corrupt_line));
  EXPECT_EQ(run.out.substr(0, console.size()), console);
  const std::size_t written =
      run.out.size() - console.size() - std::strlen(corrupt_line);
  EXPECT_EQ(run.out.substr(console.size(), written), text.substr(0, written));
  EXPECT_LT(written, text.size());
  EXPECT_EQ(run.out.substr(console.size() + written), corrupt_line);
}

// Only a path that names a descriptor is one: a file that standard output
// happens to be open on is replaced like any other.
TEST_F(OutputSafetyTest, OrdinaryPathStaysOrdinaryWhenStdoutIsThatFile)
{
  write_file(dir / "out.h", std::string(previous_text));
  const int fd =
      ::open((dir / "out.h").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  child_setup setup = stderr_unchecked();
  setup.descriptors = {{1, fd}};
  const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
  EXPECT_EQ(contents_of_fd(fd), previous_text + console);  // the old file
  ::close(fd);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
}

// --- links ------------------------------------------------------------------

TEST_F(OutputSafetyTest, LinkChainThatCannotBeFollowedIsRefusedUntouched)
{
  // 40 links is as far as the system follows; one more is refused.
  write_file(dir / "target.h", std::string(previous_text));
  fs::create_symlink("target.h", dir / "hop0");
  for (int i = 1; i <= 40; ++i)
    fs::create_symlink("hop" + std::to_string(i - 1),
                       dir / ("hop" + std::to_string(i)));
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  const std::vector<std::string> before = listing(dir);
  for (const char* out : {"hop40", "loop-a"}) {
    SCOPED_TRACE(out);
    const run_result run = run_borven({"in.tim", out, "pal"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
    EXPECT_TRUE(fs::is_symlink(dir / out));
    EXPECT_EQ(as_text(read_file(dir / "target.h")), previous_text);
    EXPECT_EQ(listing(dir), before);
  }
  const run_result run = run_borven({"in.tim", "hop39", "pal"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "hop39"));
  EXPECT_EQ(as_text(read_file(dir / "target.h")), text);
  EXPECT_EQ(listing(dir), before);
}

// A link retargeted while the tool runs: the text goes to one of its
// targets, and the link stays a link.
TEST_F(OutputSafetyTest, LinkRetargetedDuringTheRunStaysALink)
{
  const bytes input = tim_bytes(tim);
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  write_file(dir / "first.h", std::string(previous_text));
  write_file(dir / "second-with-a-longer-name.h", std::string(previous_text));
  fs::create_symlink("first.h", dir / "out.h");
  const ignore_sigpipe no_sigpipe;
  std::thread feeder([&] {
    const int fifo = open_fifo_writer(dir / "in.fifo", seconds(10));
    if (fifo < 0) return;
    write_all(fifo, input.data(), 24);  // the header and one word
    // The tool has resolved the link by now: it reads after opening.
    std::this_thread::sleep_for(milliseconds(100));
    fs::remove(dir / "out.h");
    fs::create_symlink("second-with-a-longer-name.h", dir / "out.h");
    write_all(fifo, input.data() + 24, input.size() - 24);
    ::close(fifo);
  });
  const run_result run = run_borven({"in.fifo", "out.h", "pal"}, dir);
  feeder.join();
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "out.h"));
  const std::string first = as_text(read_file(dir / "first.h"));
  const std::string second =
      as_text(read_file(dir / "second-with-a-longer-name.h"));
  EXPECT_TRUE((first == text && second == previous_text) ||
              (first == previous_text && second == text))
      << "first: " << first << "\nsecond: " << second;
  EXPECT_FALSE(has_temporary(dir));
}

// --- modes, owners, watchers, long names ------------------------------------

TEST_F(OutputSafetyTest, AsRootAReplacedFileKeepsOwnerGroupAndMode)
{
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  struct row {
    const char* name;
    fs::perms mode;
  };
  const row rows[] = {
      {"another user's file", fs::perms(0640)},
      {"without write permission, as root's own writes", fs::perms(0444)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "out.h", std::string(previous_text));
    ASSERT_EQ(::chown((dir / "out.h").c_str(), 65534, 65534), 0);
    fs::permissions(dir / "out.h", r.mode);
    const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out.h").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(r.mode));
  }
}

// The write check asks the system; it does not open the old file, so a
// watcher sees nothing of a run that fails.
TEST_F(OutputSafetyTest, OldFileIsNeverOpenedForWriting)
{
  write_file(dir / "not.tim", bytes{1, 2, 3, 4, 5, 6, 7, 8});
  write_file(dir / "out.h", std::string(previous_text));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "out.h").c_str(),
                                IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE),
            0);
  const run_result run = run_borven({"not.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + not_tim_line);
  char events[4096];
  EXPECT_EQ(::read(watch, events, sizeof events), -1)
      << "the old file was opened";
  ::close(watch);
}

TEST_F(OutputSafetyTest, LongPathsAreWrittenOrRefusedAtOnce)
{
  // Nested directories to an output path of about 4080 characters: the
  // system takes it, so the tool must too, temporary and all.
  fs::path deep = dir;
  while (deep.string().size() < 4080 - 200 - 6) deep /= std::string(200, 'n');
  deep /= std::string(4080 - 6 - deep.string().size() - 1, 'm');
  fs::create_directories(deep);
  const std::string long_output = (deep / "out.h").string();
  ASSERT_GE(long_output.size(), 4075u);
  ASSERT_LT(long_output.size(), 4096u);
  run_result run = run_borven({"in.tim", long_output, "pal"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console);
  EXPECT_EQ(as_text(read_file(long_output)), text);
  EXPECT_EQ(listing(deep), std::vector<std::string>{"out.h"});

  // Names the system refuses: refused before the input is read.
  const std::string too_long_name = std::string(256, 'x') + ".h";
  const std::string too_long_path = (deep / std::string(40, 'y')).string();
  for (const std::string& out : {too_long_name, too_long_path}) {
    run = run_borven({"in.tim", out, "pal"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
  }
  EXPECT_EQ(listing(deep), std::vector<std::string>{"out.h"});
}

// --- limits and signals -----------------------------------------------------

TEST_F(OutputSafetyTest, FileSizeLimitFailsTheRunWithItsMessage)
{
  const tim_fields large =
      valid_tim(clut_8bit, 256, 64);  // text over the limit
  write_file(dir / "large.tim", tim_bytes(large));
  write_file(dir / "out.h", std::string(previous_text));
  child_setup setup = stderr_unchecked();
  setup.limits = {{RLIMIT_FSIZE, 64 << 10}};
  const run_result run = run_borven({"large.tim", "out.h", "pal"}, dir, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + report_for(large) + write_failed_line);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
  EXPECT_EQ(listing(dir),
            (std::vector<std::string>{"in.tim", "large.tim", "out.h"}));
}

// A FIFO whose reader goes away is a failed write, reported; a console that
// nobody reads is not the output, and changes nothing.
TEST_F(OutputSafetyTest, ReadersThatGoAwayAreWriteFailuresOnlyForTheOutput)
{
  const tim_fields large = valid_tim(clut_8bit, 256, 64);
  write_file(dir / "large.tim", tim_bytes(large));
  ASSERT_EQ(::mkfifo((dir / "out.fifo").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open((dir / "out.fifo").c_str(), O_RDONLY | O_CLOEXEC);
    char first[64];
    if (fd >= 0 && ::read(fd, first, sizeof first) > 0) ::close(fd);
  });
  run_result run = run_borven({"large.tim", "out.fifo", "pal"}, dir);
  reader.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + report_for(large) + write_failed_line);

  struct row {
    const char* name;
    std::function<int()> console;  // the descriptor standard output gets
  };
  const row rows[] = {
      {"a pipe nobody reads",
       [] {
         int ends[2];
         if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
         ::close(ends[0]);
         return ends[1];
       }},
      {"/dev/full", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(dir / "out.h");
    child_setup setup = stderr_unchecked();
    const int console_fd = r.console();
    ASSERT_GE(console_fd, 0);
    setup.descriptors = {{1, console_fd}};
    run = run_borven({"in.tim", "out.h", "pal"}, dir, setup);
    ::close(console_fd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
  }
}

// A run that the caller started with signals ignored (nohup, a background
// job of a script) carries on through them.
TEST_F(OutputSafetyTest, SignalsTheCallerIgnoresStayIgnored)
{
  const bytes input = tim_bytes(tim);
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  const std::vector<int> sent{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                              SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                              SIGPROF, SIGXCPU, SIGPIPE, SIGXFSZ};
  const ignore_sigpipe no_sigpipe;
  int console_pipe[2];
  ASSERT_EQ(::pipe2(console_pipe, O_CLOEXEC), 0);
  child_setup setup;
  setup.descriptors = {{1, console_pipe[1]}};
  setup.ignored_signals = sent;
  const pid_t child = start_child(
      {tool().binary.string(), "in.fifo", "out.h", "pal"}, dir, setup);
  ::close(console_pipe[1]);
  const int fifo = open_fifo_writer(dir / "in.fifo", seconds(10));
  ASSERT_GE(fifo, 0);
  EXPECT_TRUE(write_all(fifo, input.data(), 24));
  // The report is out once the header is read: the tool now waits for more.
  std::string out;
  char c;
  // A tool that never says so must not hang the test.
  struct pollfd ready {
    console_pipe[0], POLLIN, 0
  };
  while (out.find("Clut W:") == std::string::npos &&
         ::poll(&ready, 1, 10000) == 1 && ::read(console_pipe[0], &c, 1) == 1)
    out += c;
  for (const int signal_number : sent) ::kill(child, signal_number);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(write_all(fifo, input.data() + 24, input.size() - 24));
  ::close(fifo);
  out += drain(console_pipe[0]);
  ::close(console_pipe[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  EXPECT_EQ(status_of(wait_status), 0);
  EXPECT_EQ(out, console);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
}

// --- races made deterministic -----------------------------------------------

// Where the build found them, or empty (tests/optional_tools.cmake).
const std::string strace_program = BORVEN_STRACE;
const std::string bindfs_program = BORVEN_BINDFS;

// The tool under strace, with `inject` applied to the calls in `calls`: a
// delay stretches the moment a signal must not exploit, an error stands for
// a call the file system refuses.
child_setup traced(const std::string& calls, const std::string& inject)
{
  child_setup setup = stderr_unchecked();
  setup.wrapper = {strace_program, "-qq",
                   "-o",           "/dev/null",
                   "-e",           "trace=" + calls,
                   "-e",           "inject=" + calls + ":" + inject};
  // LeakSanitizer cannot work under a tracer, and a sanitized build would
  // fail for that alone.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setup.wrapper.insert(
      setup.wrapper.end(),
      {"-E", std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                 (asan != nullptr && *asan != '\0' ? ":" : "") +
                 "detect_leaks=0"});
  return setup;
}

// A /proc file's text; empty once the process it describes is gone (a
// stream would throw on that read error).
std::string proc_text(const fs::path& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char chunk[512];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  return got < 0 ? std::string() : text;
}

// The tool that strace started, once it runs: strace may start and end
// children of its own first.
pid_t traced_child(pid_t tracer)
{
  const fs::path children = "/proc/" + std::to_string(tracer) + "/task/" +
                            std::to_string(tracer) + "/children";
  const std::string tool_path = tool().binary.string();
  const std::string wanted(tool_path.c_str(), tool_path.size() + 1);
  pid_t child = 0;
  wait_until([&] {
    const std::string listed = proc_text(children);
    child = listed.empty() ? 0 : std::atoi(listed.c_str());
    return child > 0 && proc_text("/proc/" + std::to_string(child) + "/cmdline")
                                .compare(0, wanted.size(), wanted) == 0;
  });
  return child;
}

// Starts the traced tool in `work`, waits for `moment`, then sends it
// `signal_number`; returns the run's status.
int signal_at(const child_setup& setup, const fs::path& work,
              const std::function<bool()>& moment, int signal_number)
{
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  std::FILE* err_file = std::tmpfile();  // strace's own complaints, if any
  child_setup quiet = setup;
  quiet.descriptors.insert(quiet.descriptors.begin(),
                           {{1, null_fd}, {2, ::fileno(err_file)}});
  const pid_t tracer = start_child(
      {tool().binary.string(), "in.tim", "out.h", "pal"}, work, quiet);
  ::close(null_fd);
  const pid_t child = traced_child(tracer);
  EXPECT_GT(child, 0) << "strace started nothing";
  EXPECT_TRUE(wait_until(moment)) << "the moment never came";
  if (child > 0) ::kill(child, signal_number);
  int wait_status = 0;
  ::waitpid(tracer, &wait_status, 0);
  std::string err;
  read_back(err_file, err);
  EXPECT_EQ(err, "") << "strace said so";
  return status_of(wait_status);
}

class TracedTest : public OutputSafetyTest {
 protected:
  void SetUp() override
  {
    OutputSafetyTest::SetUp();
    if (IsSkipped()) return;
    if (strace_program.empty())
      GTEST_SKIP() << "needs strace to stretch a system call (apt-get install "
                      "strace)";
    work = dir;
  }

  fs::path work;
};

// A signal that comes while the finished text is being put in place is too
// late: the run succeeds, and says so.
void signal_while_publishing(const fs::path& work, const std::string& text)
{
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    fs::remove(work / "out.h");
    if (existing) write_file(work / "out.h", std::string(previous_text));
    const int status = signal_at(
        traced("link,linkat,rename,renameat,renameat2", "delay_exit=400000"),
        work, [&] { return as_text(read_file(work / "out.h")) == text; },
        SIGTERM);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(as_text(read_file(work / "out.h")), text);
    EXPECT_FALSE(has_temporary(work));
  }
}

TEST_F(TracedTest, SignalWhilePublishingCannotTurnSuccessIntoFailure)
{
  signal_while_publishing(work, text);
}

// A mode the file system stores but that could not be given to the new file
// fails the run before the input's CLUT is read.
TEST_F(TracedTest, ModeThatCannotBeKeptFailsTheRunAtOnce)
{
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  if ((umask_now & 0666) == 0)
    GTEST_SKIP() << "needs a umask that narrows 0666";
  write_file(work / "out.h", std::string(previous_text));
  fs::permissions(work / "out.h", fs::perms(0666));
  const run_result run = run_borven({"in.tim", "out.h", "pal"}, work,
                                    traced("fchmod", "error=EPERM"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + no_output_line);
  EXPECT_EQ(as_text(read_file(work / "out.h")), previous_text);
  EXPECT_EQ(listing(work), (std::vector<std::string>{"in.tim", "out.h"}));
}

// A link that cannot be read, or is retargeted while it is read: the link
// is never replaced by a file.
TEST_F(TracedTest, LinkThatCannotBeReadIsNeverReplaced)
{
  write_file(work / "a.h", std::string(previous_text));
  write_file(work / "b-with-a-much-longer-name.h", std::string(previous_text));
  struct row {
    const char* name;
    std::string inject;
    bool retarget;
  };
  const row rows[] = {
      {"readlink fails", "error=EIO", false},
      {"retargeted to a longer name while read", "delay_enter=300000", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(work / "out.h");
    fs::create_symlink("a.h", work / "out.h");
    std::thread retarget;
    if (r.retarget)
      retarget = std::thread([&] {
        std::this_thread::sleep_for(milliseconds(150));
        fs::remove(work / "out.h");
        fs::create_symlink("b-with-a-much-longer-name.h", work / "out.h");
      });
    const run_result run = run_borven({"in.tim", "out.h", "pal"}, work,
                                      traced("readlink", r.inject));
    if (retarget.joinable()) retarget.join();
    EXPECT_TRUE(fs::is_symlink(work / "out.h"));
    EXPECT_FALSE(has_temporary(work));
    if (r.retarget) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(as_text(read_file(work / "b-with-a-much-longer-name.h")), text);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner_text + no_output_line);
      EXPECT_EQ(as_text(read_file(work / "a.h")), previous_text);
    }
  }
}

// bindfs: FUSE over a directory, as sshfs and the like, where modes, links
// and renames work but no file can be made without a name: the temporary
// has one for the whole run.
class NamedTemporaryTest : public TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "mounting FUSE needs root and /dev/fuse";
    const fs::path bindfs = bindfs_program;
    if (bindfs.empty()) GTEST_SKIP() << "needs bindfs (apt-get install bindfs)";
    fs::create_directory(dir / "under");
    work = dir / "on";
    fs::create_directory(work);
    const pid_t mounter = start_child(
        {bindfs.string(), (dir / "under").string(), work.string()}, dir, {});
    int wait_status = 0;
    ::waitpid(mounter, &wait_status, 0);
    ASSERT_EQ(status_of(wait_status), 0) << "bindfs could not mount";
    mounted = true;
    write_file(work / "in.tim", tim_bytes(tim));
  }
  void TearDown() override
  {
    if (mounted) ::umount2(work.c_str(), MNT_DETACH);
    TracedTest::TearDown();
  }

  bool mounted = false;
};

TEST_F(NamedTemporaryTest, SignalRightAfterTheTemporaryIsMadeLeavesNothing)
{
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    write_file(work / "out.h", std::string(previous_text));
    // Every open returns late: a signal sent once the temporary is there
    // arrives before the tool has been told of it.
    const int status = signal_at(
        traced("open,openat", "delay_exit=300000"), work,
        [&] { return has_temporary(work); }, signal_number);
    EXPECT_EQ(status, 128 + signal_number);
    EXPECT_EQ(as_text(read_file(work / "out.h")), previous_text);
    EXPECT_EQ(listing(work), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

TEST_F(NamedTemporaryTest, SignalWhilePublishingCannotTurnSuccessIntoFailure)
{
  signal_while_publishing(work, text);
}

}  // namespace
