// The output's promise on the paths users really pass: their own
// descriptors, link chains, modes and owners, long names, limits and
// signals. A run either publishes the complete text or leaves the old file,
// never a stray temporary, and its status says which.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "form_table.h"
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
    const char* cause;
  };
  const row rows[] = {
      {"not open", "/dev/fd/7", "the descriptor 7 is not open"},
      {"not open, /proc spelling", "/proc/self/fd/9",
       "the descriptor 9 is not open"},
      {"open for reading", "/dev/fd/5",
       "the descriptor 5 is not open for writing"},
      {"standard input from /dev/null", "/dev/stdin",
       "the descriptor 0 is not open for writing"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_setup setup = with_cause(r.out_path, r.cause);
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
    const run_result run = run_borven(
        {"in.tim", out, "pal"}, dir,
        with_cause(out,
                   "a link chain that cannot be followed: more than 40 "
                   "links"));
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

// --- what a replaced file keeps besides its mode ----------------------------

struct stat status_of_file(const fs::path& path)
{
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Where the build found them, or empty (tests/optional_tools.cmake), and
// why the cases that need them are skipped then.
const std::string setfacl_program = BORVEN_SETFACL;
const std::string getfacl_program = BORVEN_GETFACL;
const std::string setfattr_program = BORVEN_SETFATTR;
const std::string getfattr_program = BORVEN_GETFATTR;
const std::string acl_tools_missing = BORVEN_SKIP_ACL;

// The ACL and the attributes as the system's own tools show them.
std::string acl_and_attributes(const fs::path& dir, const char* name)
{
  return run_program({getfacl_program, "-n", name}, dir).out + "--\n" +
         run_program({getfattr_program, "-d", "-m", "-", name}, dir).out;
}

// Gives `name` in `dir` mode 0640, an ACL entry for user 1002 and a
// user.note attribute, for a test of what a replaced file keeps; false
// where the file system stores no ACL or attributes (FAT), which refuses
// all three.
bool give_mode_acl_and_note(const fs::path& dir, const std::string& name)
{
  std::error_code no_modes;
  fs::permissions(dir / name, fs::perms(0640), no_modes);
  return run_program({setfacl_program, "-m", "u:1002:rw", name}, dir).status ==
             0 &&
         run_program({setfattr_program, "-n", "user.note", "-v", "keep", name},
                     dir)
                 .status == 0;
}

// The group's bits must come out as they were: without its ACL, mode 660
// would give the owning group the write access that user 1002 had.
TEST_F(OutputSafetyTest, ReplacedFileKeepsItsAclAndExtendedAttributes)
{
  if (!acl_tools_missing.empty()) GTEST_SKIP() << acl_tools_missing;
  // Every form of the output is the one output, with the same promises.
  for (const form_outline& form : form_outlines) {
    const std::string format = form.name;
    SCOPED_TRACE(format);
    const std::string option = "--format=" + format;
    ASSERT_EQ(run_borven({option, "in.tim", "fresh.out", "pal"}, dir).status,
              0);
    const std::string expected = as_text(read_file(dir / "fresh.out"));
    fs::remove(dir / "fresh.out");
    fs::remove(dir / "out.h");
    write_file(dir / "out.h", std::string(previous_text));
    // A file system that stores no modes, ACL nor attributes (FAT) refuses
    // all three: the run must still succeed there, with nothing to keep.
    const bool stored = give_mode_acl_and_note(dir, "out.h");
    const std::string before = acl_and_attributes(dir, "out.h");
    const mode_t mode_before = status_of_file(dir / "out.h").st_mode & 07777;
    if (stored) {
      EXPECT_NE(before.find("user:1002:rw-"), std::string::npos) << before;
      EXPECT_NE(before.find("group::r--"), std::string::npos) << before;
      EXPECT_NE(before.find("user.note=\"keep\""), std::string::npos) << before;
    }
    const run_result run = run_borven({option, "in.tim", "out.h", "pal"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(as_text(read_file(dir / "out.h")),
              format == "c" ? text : expected);
    EXPECT_EQ(acl_and_attributes(dir, "out.h"), before);
    EXPECT_EQ(status_of_file(dir / "out.h").st_mode & 07777, mode_before);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

const std::string quiet_program = BORVEN_QUIET;

// Another process's descriptor, named through /proc/<pid>/fd/N, leads where
// the kernel says, never where its link's text reads: a pipe or a device is
// written in place, as a shell's `>` would; a regular file, removed or not,
// is refused (writing it in place would not be atomic), and no file named
// after the text ("gone.txt (deleted)", "pipe:[N]") is ever made.
TEST_F(OutputSafetyTest, AnotherProcesssDescriptorIsResolvedAsTheKernelDoes)
{
  struct row {
    const char* name;
    int kind;  // 0: a removed file, 1: a linked file, 2: a pipe, 3: /dev/null
    bool written;
  };
  const row rows[] = {
      {"a removed file", 0, false},
      {"a file still linked", 1, false},
      {"a pipe", 2, true},
      {"a device", 3, true},
  };
  const ignore_sigpipe no_sigpipe;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int held = -1;
    int pipe_ends[2] = {-1, -1};
    if (r.kind == 0 || r.kind == 1) {
      held = ::open((dir / "gone.txt").c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (r.kind == 0) fs::remove(dir / "gone.txt");
    } else if (r.kind == 2) {
      ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
      held = pipe_ends[1];
    } else {
      held = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    ASSERT_GE(held, 0);
    child_setup holder_setup;
    holder_setup.descriptors = {{3, held}};
    const pid_t holder = start_child({"sleep", "30"}, dir, holder_setup);
    ASSERT_GT(holder, 0);
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    if (r.kind != 2) ::close(held);
    const std::string link = "/proc/" + std::to_string(holder) + "/fd/3";
    wait_until([&] {
      struct stat info {};
      return ::lstat(link.c_str(), &info) == 0;
    });
    child_setup setup;
    if (!r.written)
      setup = with_cause(link, "is a link of /proc to an open file (" +
                                   (dir / "gone.txt").string() +
                                   (r.kind == 0 ? " (deleted)" : "") +
                                   "), which is written only through its own "
                                   "name");
    const run_result run = run_borven({"in.tim", link, "pal"}, dir, setup);
    std::string piped;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    if (r.kind == 2) {
      piped = drain(pipe_ends[0]);
      ::close(pipe_ends[0]);
    }
    EXPECT_EQ(run.status, r.written ? 0 : 1);
    EXPECT_EQ(run.out, r.written ? console : banner_text + no_output_line);
    if (r.kind == 2) {
      EXPECT_EQ(piped, text);
    }
    std::vector<std::string> expected{"in.tim"};
    if (r.kind == 1) expected.insert(expected.begin(), "gone.txt");
    EXPECT_EQ(listing(dir), expected);
    if (r.kind == 1) {
      EXPECT_EQ(as_text(read_file(dir / "gone.txt")), "");
    }
    fs::remove(dir / "gone.txt");
  }
}

// The quiet step keeps the console for the tool's text: a header sent there
// would be lost with it, so the step refuses it and runs nothing.
TEST_F(OutputSafetyTest, QuietStepRefusesTheConsoleAsTheHeader)
{
  fs::create_symlink("/dev/stderr", dir / "to-stderr");
  for (const char* header :
       {"/dev/stdout", "/dev/stderr", "/proc/self/fd/1", "to-stderr"}) {
    SCOPED_TRACE(header);
    child_setup setup;
    setup.silent_stderr = false;
    const run_result run =
        run_program({quiet_program, "in.tim", header, "pal"}, dir, setup);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("borven-quiet: ") + header +
                           " is the console, which the step keeps for "
                           "borven's text: give the header a file\n");
  }
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "to-stderr"}));
}

// Nor a FIFO or a device: it writes headers to files only, as install and
// sed -i do, and would otherwise wait on a FIFO for a reader.
TEST_F(OutputSafetyTest, QuietStepRefusesAHeaderThatIsNoFile)
{
  ASSERT_EQ(::mkfifo((dir / "fifo.h").c_str(), 0644), 0);
  fs::create_symlink("fifo.h", dir / "to-fifo.h");
  for (const char* header : {"fifo.h", "to-fifo.h", "/dev/null"}) {
    SCOPED_TRACE(header);
    const run_result run =
        run_program({quiet_program, "in.tim", header, "pal"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("borven-quiet: ") + header +
                           " is not a regular file: the step writes headers "
                           "to files only\n");
  }
}

// The step decides the header's path once, in the tool's own run: a link
// swapped between the console and a real file, however often, never sends
// the header into the captured console nor reports success without it.
TEST_F(OutputSafetyTest, QuietStepHeaderSwappedWithTheConsoleIsNeverLost)
{
  fs::create_symlink("/dev/stdout", dir / "h.h");
  fs::create_symlink("real.h", dir / "other.h");
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done)
      ::syscall(SYS_renameat2, AT_FDCWD, (dir / "h.h").c_str(), AT_FDCWD,
                (dir / "other.h").c_str(), RENAME_EXCHANGE);
  });
  int written = 0;
  int refused = 0;
  for (int run_number = 0; run_number < 300; ++run_number) {
    fs::remove(dir / "real.h");
    const run_result run =
        run_program({quiet_program, "in.tim", "h.h", "pal"}, dir);
    EXPECT_EQ(run.out.find("#define"), std::string::npos)
        << "the header went to the console";
    EXPECT_EQ(run.err.find("#define"), std::string::npos)
        << "the header went to the console";
    if (run.status == 0) {
      EXPECT_EQ(as_text(read_file(dir / "real.h")), text) << run_number;
      ++written;
    } else {
      EXPECT_TRUE(run.status == 1 || run.status == 2) << run.err;
      EXPECT_FALSE(fs::exists(dir / "real.h"));
      ++refused;
    }
  }
  done = true;
  swapper.join();
  std::printf("swapped console link: %d written, %d refused\n", written,
              refused);
}

// An "unchanged" header is left only when it is still the file the run
// looked at: a copy of the exact text put in its place meanwhile, by a user
// who may write the directory, is replaced and so not left as that user's.
TEST_F(OutputSafetyTest, QuietStepKeepsOnlyTheFileItLookedAt)
{
  write_file(dir / "out.h", text);
  const struct stat looked_at = status_of_file(dir / "out.h");
  write_file(dir / "copy.h", text);
  ::chmod((dir / "copy.h").c_str(), 0666);
  const struct stat copy = status_of_file(dir / "copy.h");
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0644), 0);
  const ignore_sigpipe no_sigpipe;
  child_setup setup;
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  setup.descriptors = {{1, null_fd}, {2, null_fd}};
  const pid_t child =
      start_child({quiet_program, "in.fifo", "out.h", "pal"}, dir, setup);
  ::close(null_fd);
  const int fifo = open_fifo_writer(dir / "in.fifo", std::chrono::seconds(10));
  ASSERT_GE(fifo, 0);
  const bytes input = tim_bytes(tim);
  ASSERT_TRUE(write_all(fifo, input.data(), 20));
  // The header is looked at before the input is read; give the run time to
  // get there, then put the copy in its place.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::rename((dir / "copy.h").c_str(), (dir / "out.h").c_str()), 0);
  ASSERT_TRUE(write_all(fifo, input.data() + 20, input.size() - 20));
  ::close(fifo);
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  EXPECT_EQ(status_of(wait_status), 0);
  const struct stat after = status_of_file(dir / "out.h");
  // The first header's inode number may come back for the new file (the
  // copy freed it), so only the copy's is a sign.
  EXPECT_NE(after.st_ino, copy.st_ino) << "the planted copy was kept";
  EXPECT_EQ(after.st_mode & 07777, looked_at.st_mode & 07777);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
}

// The quiet step forwards the tool's options, shows the tool's warnings on
// success under the TIM's name, both of its channels on failure, and refuses
// an option the tool would refuse before anything is opened.
TEST_F(OutputSafetyTest, QuietStepForwardsOptionsAndShowsWarnings)
{
  tim_fields tim = valid_tim(clut_4bit, 16, 1);
  tim.x = 549;
  write_file(dir / "in.tim", tim_bytes(tim));
  const std::string warning =
      "CLUT x 549 is not a multiple of 16: the GPU will read it from x 544";
  child_setup setup;
  setup.silent_stderr = false;
  const run_result direct = run_borven(
      {"--type=uint16", "--lf", "in.tim", "direct.h", "pal"}, dir, setup);
  ASSERT_EQ(direct.status, 0);

  const run_result quiet =
      run_program({quiet_program, "--always-write", "--type=uint16", "--lf",
                   "in.tim", "out.h", "pal"},
                  dir);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err,
            "borven-quiet: borven warns on in.tim:\nborven: "
            "in.tim: warning: " +
                warning + "\n");
  EXPECT_EQ(read_file(dir / "out.h"), read_file(dir / "direct.h"));

  const run_result verbose = run_program(
      {quiet_program, "--verbose", "--lf", "in.tim", "verbose.h", "pal"}, dir);
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, direct.out);

  write_file(dir / "out.h", std::string(previous_text));
  const run_result strict =
      run_program({quiet_program, "--strict", "in.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err,
            "borven-quiet: borven failed on in.tim (exit status 1):\n" +
                direct.out +
                "*** ERROR: CLUT OUTSIDE WHAT THE GPU CAN USE!!!\n"
                "borven: in.tim: " +
                warning + "\n");
  EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);

  // A TIM whose name starts with "--" stays a name behind the step's "--".
  fs::copy_file(dir / "in.tim", dir / "--odd.tim");
  const run_result odd = run_program(
      {quiet_program, "--lf", "--", "--odd.tim", "odd.h", "pal"}, dir);
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_EQ(read_file(dir / "odd.h"), read_file(dir / "verbose.h"));

  const std::string usage =
      "usage: borven-quiet [--verbose] [--always-write] [--no-warnings] "
      "[borven options] "
      "<infile.tim> <outfile.h> <label>\n";
  struct row {
    std::vector<std::string> options;
    std::string error;
  };
  const row rows[] = {
      {{"--foo"}, "--foo: unknown option"},
      {{"--verbose", "--verbose"}, "--verbose: given twice"},
      {{"--lf", "--lf"}, "--lf: given twice"},
      {{"--always-write=1"}, "--always-write: takes no value"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.error);
    std::vector<std::string> program{quiet_program};
    program.insert(program.end(), r.options.begin(), r.options.end());
    program.insert(program.end(), {"in.tim", "new.h", "pal"});
    const run_result run = run_program(program, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "borven-quiet: " + r.error + "\n" + usage);
    EXPECT_FALSE(fs::exists(dir / "new.h"));
  }
}

// The quiet build step leaves a header that already holds the new text as it
// is, and only through the tool's own publishing: the header keeps its
// inode, time stamp, ACL and attributes, is never opened for writing, and
// nothing is left beside it. A changed header, or one written with
// --always-write or by the tool itself, is replaced as the tool replaces a
// file, keeping its mode, ACL and attributes.
TEST_F(OutputSafetyTest, QuietStepLeavesAnUnchangedHeaderAsItIs)
{
  if (!acl_tools_missing.empty()) GTEST_SKIP() << acl_tools_missing;
  struct row {
    const char* name;
    std::vector<std::string> program;
    bool unchanged;  // the header already holds the text
    bool kept;       // so it must stay the same file, untouched
  };
  const std::string tool_binary = tool().binary.string();
  const std::vector<std::string> quiet{quiet_program, "in.tim", "out.h", "pal"};
  const std::vector<std::string> always{quiet_program, "--always-write",
                                        "in.tim", "out.h", "pal"};
  const row rows[] = {
      {"quiet step, header unchanged", quiet, true, true},
      {"quiet step, header changed", quiet, false, false},
      {"quiet step, --always-write", always, true, false},
      {"the tool itself, header unchanged",
       {tool_binary, "in.tim", "out.h", "pal"},
       true,
       false},
  };
  // Even seconds: FAT keeps time stamps to two seconds.
  const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(dir / "out.h");
    write_file(dir / "out.h", r.unchanged ? text : std::string(previous_text));
    const bool stored = give_mode_acl_and_note(dir, "out.h");
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "out.h").c_str(), long_ago, 0), 0);
    const std::string attributes_before = acl_and_attributes(dir, "out.h");
    if (stored) {
      EXPECT_NE(attributes_before.find("user:1002:rw-"), std::string::npos)
          << attributes_before;
    }
    const struct stat before = status_of_file(dir / "out.h");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "out.h").c_str(),
                                  IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB),
              0);

    const run_result run = run_program(r.program, dir);
    char events[4096];
    const ssize_t seen = ::read(watch, events, sizeof events);
    ::close(watch);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // The quiet step prints nothing for a run that succeeds.
    EXPECT_EQ(run.out, r.program[0] == tool_binary ? console : "");
    EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
    EXPECT_EQ(acl_and_attributes(dir, "out.h"), attributes_before);
    const struct stat after = status_of_file(dir / "out.h");
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    if (r.kept) {
      EXPECT_EQ(seen, -1) << "the header was written or changed";
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, long_ago[1].tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, long_ago[1].tv_nsec);
      EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
      EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    } else {
      EXPECT_NE(after.st_mtim.tv_sec, long_ago[1].tv_sec) << "not replaced";
    }
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

// Runs the tool as uid 1001 (no passwd entry needed) in group 1001 with
// `groups` besides, in a directory that user may write.
class OrdinaryUserTest : public OutputSafetyTest {
 protected:
  void SetUp() override
  {
    OutputSafetyTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "switching to uid 1001 needs root";
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / "in.tim", fs::perms(0644));
    // The checkout may lie where that user cannot go (a 0700 home).
    if (run_borven({}, dir, as_user({})).status != 1)
      GTEST_SKIP() << "uid 1001 cannot run " << tool().binary;
  }

  static child_setup as_user(const std::vector<gid_t>& groups)
  {
    child_setup setup;
    setup.uid = 1001;
    setup.gid = 1001;
    setup.groups = groups;
    return setup;
  }

  void plant(uid_t owner, gid_t group, mode_t mode)
  {
    write_file(dir / "out.h", std::string(previous_text));
    ASSERT_EQ(::chown((dir / "out.h").c_str(), owner, group), 0);
    ASSERT_EQ(::chmod((dir / "out.h").c_str(), mode), 0);
  }
};

// The group stays where the user may give it (a member's fchown); a
// set-group-ID bit only with its group, and where the group changes its
// members get no more than others had; the owner can only be the user.
TEST_F(OrdinaryUserTest, GroupIsKeptForAMemberAndSetgidOnlyWithIt)
{
  struct row {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::vector<gid_t> groups;
    gid_t group_after;
    mode_t mode_after;
  };
  const row rows[] = {
      {"own file of a group the user is in", 1001, 100, 0664, {100}, 100, 0664},
      {"set-group-ID file of that group", 1001, 100, 02664, {100}, 100, 02664},
      {"set-group-ID file of a group the user is not in",
       1001,
       200,
       02664,
       {100},
       1001,
       0644},
      {"a group-only file of a group the user is not in",
       1001,
       200,
       0640,
       {100},
       1001,
       0600},
      {"another user's file of the user's group",
       1002,
       100,
       0666,
       {100},
       100,
       0666},
      {"another user's file of a foreign group",
       1002,
       1002,
       0666,
       {},
       1001,
       0666},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plant(r.owner, r.group, r.mode);
    const run_result run =
        run_borven({"in.tim", "out.h", "pal"}, dir, as_user(r.groups));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
    const struct stat after = status_of_file(dir / "out.h");
    EXPECT_EQ(after.st_uid, 1001u);
    EXPECT_EQ(after.st_gid, r.group_after);
    EXPECT_EQ(after.st_mode & 07777, r.mode_after);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  }
}

// A set-group-ID header in a set-group-ID directory, for a user outside its
// group who may write the directory: the group comes with the directory, the
// kernel would drop the bit for that user, so the header keeps its group and
// its group's bits without it, as `sed -i` or `>` would leave it; for the
// tool and for the quiet step alike.
TEST_F(OrdinaryUserTest, SetgidHeaderOfAGroupTheUserIsNotInKeepsTheGroup)
{
  ASSERT_EQ(::chown(dir.c_str(), 0, 100), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 02777), 0);
  const std::string quiet_copy = tool_copy().parent_path() / "borven-quiet";
  fs::copy_file(quiet_program, quiet_copy,
                fs::copy_options::overwrite_existing);
  fs::permissions(quiet_copy, fs::perms(0755));
  struct row {
    const char* name;
    std::vector<gid_t> groups;
    mode_t mode_after;
  };
  const row rows[] = {
      {"outside the group", {}, 0666},
      {"a member of it", {100}, 02666},
  };
  for (const row& r : rows) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (quiet ? ", quiet step" : ""));
      // Writable by others, as an ACL for the user would make it.
      plant(0, 100, 02666);
      const run_result run =
          quiet
              ? run_program({quiet_copy, "in.tim", "out.h", "pal"}, dir,
                            as_user(r.groups))
              : run_borven({"in.tim", "out.h", "pal"}, dir, as_user(r.groups));
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
      const struct stat after = status_of_file(dir / "out.h");
      EXPECT_EQ(after.st_uid, 1001u);
      EXPECT_EQ(after.st_gid, 100u);
      EXPECT_EQ(after.st_mode & 07777, r.mode_after);
      EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
    }
  }
}

// The attribute of a write-only file cannot be read, so it cannot be kept:
// refused before the input is read, the old file as it was.
TEST_F(OrdinaryUserTest, AttributeOfAWriteOnlyFileIsNotKeepable)
{
  if (!acl_tools_missing.empty()) GTEST_SKIP() << acl_tools_missing;
  plant(1001, 1001, 0600);
  if (run_program({setfattr_program, "-n", "user.note", "-v", "keep", "out.h"},
                  dir)
          .status != 0)
    GTEST_SKIP() << dir << " stores no user attributes";
  ASSERT_EQ(::chmod((dir / "out.h").c_str(), 0200), 0);
  const run_result run = run_borven(
      {"in.tim", "out.h", "pal"}, dir,
      with_cause("out.h",
                 "the old file's attributes cannot be read: Permission denied",
                 as_user({})));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + no_output_line);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), previous_text);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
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

// The fs.protected_* settings hold for the whole machine: a test switches
// them only when the run asks for it, as .ci/run does.
constexpr char settings_not_asked[] =
    "changes fs.protected_* for the whole machine: set BORVEN_TEST_SYSCTL=1";

bool settings_asked()
{
  const char* asked = std::getenv("BORVEN_TEST_SYSCTL");
  return asked != nullptr && std::strcmp(asked, "1") == 0;
}

// One of the kernel's fs.protected_* settings, switched for one test and put
// back after it.
class kernel_setting {
 public:
  explicit kernel_setting(const char* name)
      : path_(fs::path("/proc/sys/fs") / name), saved_(proc_text(path_))
  {
  }
  ~kernel_setting()
  {
    if (changed_ && !(write_text(saved_) && proc_text(path_) == saved_))
      ADD_FAILURE() << "could not put " << path_ << " back to " << saved_;
  }
  kernel_setting(const kernel_setting&) = delete;
  kernel_setting& operator=(const kernel_setting&) = delete;

  // False where the setting cannot be switched, or the run did not ask.
  bool set(int value)
  {
    if (saved_.empty() || !settings_asked()) return false;
    const std::string wanted = std::to_string(value) + "\n";
    changed_ = true;
    return write_text(wanted) && proc_text(path_) == wanted;
  }

 private:
  bool write_text(const std::string& value) const
  {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, value.data(), value.size()) ==
                         static_cast<ssize_t>(value.size());
    ::close(fd);
    return written;
  }

  fs::path path_;
  std::string saved_;
  bool changed_ = false;
};

// Held by a test that switches those settings, from before it reads them
// until it has put them back: tests running at the same time in other
// processes switch them too.
class settings_lock {
 public:
  settings_lock()
      : fd_(::open("/tmp/borven-test-protected-settings.lock",
                   O_RDWR | O_CREAT | O_CLOEXEC, 0666))
  {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~settings_lock()
  {
    if (fd_ >= 0) ::close(fd_);
  }
  settings_lock(const settings_lock&) = delete;
  settings_lock& operator=(const settings_lock&) = delete;

 private:
  int fd_;
};

// A hard link that another user planted under the output's name, to a
// set-user-ID program: the header it becomes must not run as its owner.
TEST_F(OrdinaryUserTest, SetUserIdBitIsNeverCarriedOntoAHeader)
{
  if (!settings_asked()) GTEST_SKIP() << settings_not_asked;
  write_file(dir / "program", std::string("#!/bin/sh\n"));
  ASSERT_EQ(::chmod((dir / "program").c_str(), 04755), 0);
  {
    const settings_lock lock;
    kernel_setting links{"protected_hardlinks"};
    if (!links.set(0))
      GTEST_SKIP() << "cannot switch fs.protected_hardlinks off here";
    const pid_t planter = ::fork();
    ASSERT_GE(planter, 0);
    if (planter == 0)
      ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(1001) == 0 &&
                      ::setuid(1001) == 0 &&
                      ::link((dir / "program").c_str(),
                             (dir / "out.h").c_str()) == 0
                  ? 0
                  : 1);
    int wait_status = 0;
    ::waitpid(planter, &wait_status, 0);
    ASSERT_EQ(status_of(wait_status), 0) << "uid 1001 could not plant a link";
  }
  const run_result run = run_borven({"in.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
  EXPECT_EQ(status_of_file(dir / "out.h").st_mode & 07777, 0755u);
  EXPECT_EQ(as_text(read_file(dir / "program")), "#!/bin/sh\n");
  EXPECT_EQ(status_of_file(dir / "program").st_mode & 07777, 04755u);
}

// The write check asks the system; the old file is opened only for reading,
// so a watcher sees no write of a run that fails.
TEST_F(OutputSafetyTest, OldFileIsNeverOpenedForWriting)
{
  write_file(dir / "not.tim", bytes{1, 2, 3, 4, 5, 6, 7, 8});
  write_file(dir / "out.h", std::string(previous_text));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Reading it, to see that it is no TIM, is no write.
  ASSERT_GE(::inotify_add_watch(watch, (dir / "out.h").c_str(),
                                IN_MODIFY | IN_CLOSE_WRITE),
            0);
  const run_result run = run_borven({"not.tim", "out.h", "pal"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + not_tim_line);
  char events[4096];
  EXPECT_EQ(::read(watch, events, sizeof events), -1)
      << "the old file was opened for writing";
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
    run = run_borven({"in.tim", out, "pal"}, dir,
                     with_cause(out, "File name too long"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
  }
  EXPECT_EQ(listing(deep), std::vector<std::string>{"out.h"});
}

// --- limits and signals -----------------------------------------------------

TEST_F(OutputSafetyTest, FileSizeLimitFailsTheRunWithItsMessage)
{
  tim_fields large = valid_tim(clut_8bit, 256, 64);  // text over the limit
  large.y = 0;  // all of it in VRAM, so standard error holds the cause alone
  write_file(dir / "large.tim", tim_bytes(large));
  write_file(dir / "out.h", std::string(previous_text));
  child_setup setup = with_cause("out.h", "File too large");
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
  tim_fields large = valid_tim(clut_8bit, 256, 64);
  large.y = 0;  // all of it in VRAM, so standard error holds the cause alone
  write_file(dir / "large.tim", tim_bytes(large));
  ASSERT_EQ(::mkfifo((dir / "out.fifo").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open((dir / "out.fifo").c_str(), O_RDONLY | O_CLOEXEC);
    char first[64];
    if (fd >= 0 && ::read(fd, first, sizeof first) > 0) ::close(fd);
  });
  run_result run = run_borven({"large.tim", "out.fifo", "pal"}, dir,
                              with_cause("out.fifo", "Broken pipe"));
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

// A run of the tool on in.fifo in `work` that has read the TIM header
// (its report is out) and waits for the CLUT; the FIFO is still open.
struct paused_run {
  pid_t child = -1;
  int fifo = -1;     // the input's write end; -1 when the tool never read
  int console = -1;  // the read end of its standard output
  std::string out;   // what it printed so far
};

paused_run start_paused_after_header(const fs::path& work, const bytes& input,
                                     child_setup setup)
{
  paused_run run;
  int console_pipe[2];
  if (::pipe2(console_pipe, O_CLOEXEC) != 0) return run;
  setup.descriptors.push_back({1, console_pipe[1]});
  run.child = start_child({tool().binary.string(), "in.fifo", "out.h", "pal"},
                          work, setup);
  ::close(console_pipe[1]);
  run.console = console_pipe[0];
  run.fifo = open_fifo_writer(work / "in.fifo", seconds(10));
  if (run.fifo < 0) return run;
  EXPECT_TRUE(write_all(run.fifo, input.data(), 24));
  // The report is out once the header is read: the tool now waits for more.
  char c;
  // A tool that never says so must not hang the test.
  struct pollfd ready {
    run.console, POLLIN, 0
  };
  while (run.out.find("Clut W:") == std::string::npos &&
         ::poll(&ready, 1, 10000) == 1 && ::read(run.console, &c, 1) == 1)
    run.out += c;
  return run;
}

// A file put at a missing target while the run reads its input is replaced
// only as an existing one would be: an image never, another header with its
// mode kept.
TEST_F(OutputSafetyTest, FileThatAppearsAtAMissingTargetIsTakenAsExisting)
{
  struct row {
    const char* name;
    bytes appears;
    mode_t mode;
    bool replaced;
  };
  const bytes input = tim_bytes(tim);
  const std::string header(previous_text);
  const row rows[] = {
      {"an image", input, 0644, false},
      {"another run's header", bytes(header.begin(), header.end()), 0600, true},
  };
  const ignore_sigpipe no_sigpipe;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(dir / "out.h");
    fs::remove(dir / "in.fifo");
    ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
    paused_run run = start_paused_after_header(dir, input, {});
    ASSERT_GE(run.fifo, 0);
    write_file(dir / "out.h", r.appears);
    fs::permissions(dir / "out.h", fs::perms(r.mode));
    EXPECT_TRUE(write_all(run.fifo, input.data() + 24, input.size() - 24));
    ::close(run.fifo);
    const std::string rest = drain(run.console);
    ::close(run.console);
    int wait_status = 0;
    ::waitpid(run.child, &wait_status, 0);
    EXPECT_EQ(status_of(wait_status), r.replaced ? 0 : 1);
    EXPECT_EQ(run.out + rest,
              r.replaced ? console : console + write_failed_line);
    EXPECT_EQ(read_file(dir / "out.h"),
              r.replaced ? bytes(text.begin(), text.end()) : r.appears);
    EXPECT_EQ(fs::status(dir / "out.h").permissions(), fs::perms(r.mode));
    EXPECT_EQ(listing(dir),
              (std::vector<std::string>{"in.fifo", "in.tim", "out.h"}));
  }
}

// A run that the caller started with signals ignored (nohup, a background
// job of a script) carries on through them.
TEST_F(OutputSafetyTest, SignalsTheCallerIgnoresStayIgnored)
{
  const bytes input = tim_bytes(tim);
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  std::vector<int> sent{SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGUSR1, SIGUSR2,
                        SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGPIPE, SIGXFSZ,
                        SIGPWR,  SIGIO,     SIGSYS,  SIGABRT,  SIGSEGV, SIGBUS,
                        SIGFPE,  SIGILL,    SIGTRAP, SIGRTMIN, SIGRTMAX};
#ifdef SIGSTKFLT
  sent.push_back(SIGSTKFLT);
#endif
  // Not the tool's choice: a sanitizer takes its signals over at start-up.
  sent.erase(std::remove_if(sent.begin(), sent.end(), sanitizer_reports),
             sent.end());
  const ignore_sigpipe no_sigpipe;
  child_setup setup;
  setup.ignored_signals = sent;
  paused_run run = start_paused_after_header(dir, input, setup);
  ASSERT_GE(run.fifo, 0);
  for (const int signal_number : sent) ::kill(run.child, signal_number);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(write_all(run.fifo, input.data() + 24, input.size() - 24));
  ::close(run.fifo);
  run.out += drain(run.console);
  ::close(run.console);
  int wait_status = 0;
  ::waitpid(run.child, &wait_status, 0);
  EXPECT_EQ(status_of(wait_status), 0);
  EXPECT_EQ(run.out, console);
  EXPECT_EQ(as_text(read_file(dir / "out.h")), text);
}

// --- races made deterministic -----------------------------------------------

// Where the build found them, or empty (tests/optional_tools.cmake).
const std::string strace_program = BORVEN_STRACE;
const std::string bindfs_program = BORVEN_BINDFS;

// The tool under strace with `options`; standard error is strace's too.
child_setup under_strace(const std::vector<std::string>& options)
{
  child_setup setup = stderr_unchecked();
  setup.wrapper = {strace_program, "-qq"};
  setup.wrapper.insert(setup.wrapper.end(), options.begin(), options.end());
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

// The tool under strace, with `inject` applied to the calls in `calls`: a
// delay stretches the moment a signal must not exploit, an error stands for
// a call the file system refuses.
child_setup traced(const std::string& calls, const std::string& inject)
{
  return under_strace({"-o", "/dev/null", "-e", "trace=" + calls, "-e",
                       "inject=" + calls + ":" + inject});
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

// Another run's rename can leave the name missing for a moment (ntfs-3g):
// a rename that meets that is tried again, but not for ever.
TEST_F(TracedTest, RenameThatMeetsAMissingNameForAMomentIsTriedAgain)
{
  struct row {
    const char* name;
    const char* inject;
    bool published;
  };
  const row rows[] = {
      {"missing for three tries", "error=ENOENT:when=1..3", true},
      {"missing for good", "error=ENOENT", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(work / "out.h", std::string(previous_text));
    const run_result run =
        run_borven({"in.tim", "out.h", "pal"}, work,
                   traced("rename,renameat,renameat2", r.inject));
    EXPECT_EQ(run.status, r.published ? 0 : 1);
    EXPECT_EQ(run.out, r.published ? console : console + write_failed_line);
    EXPECT_EQ(as_text(read_file(work / "out.h")),
              r.published ? text : std::string(previous_text));
    EXPECT_FALSE(has_temporary(work));
  }
}

// An output that another process removes while the run looks at it (a
// concurrent clean) is gone once the bounded looks find it missing: the run
// makes it anew, as a shell would, rather than failing the build. The write
// check, made once right after the first look, is held back while the file
// is removed.
TEST_F(TracedTest, OutputRemovedWhileLookedAtIsMadeAnew)
{
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet step" : "the tool");
    write_file(work / "out.h", std::string(previous_text));
    ::chmod((work / "out.h").c_str(), 0600);
    child_setup setup = traced("faccessat,faccessat2", "delay_enter=300000");
    int out_pipe[2];
    ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    setup.descriptors = {{1, out_pipe[1]}};
    const pid_t child =
        start_child({quiet ? quiet_program : tool().binary.string(), "in.tim",
                     "out.h", "pal"},
                    work, setup);
    ::close(out_pipe[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    fs::remove(work / "out.h");
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    const std::string out = drain(out_pipe[0]);
    ::close(out_pipe[0]);
    EXPECT_EQ(status_of(wait_status), 0) << out;
    EXPECT_EQ(as_text(read_file(work / "out.h")), text);
    // A new file's mode: the old one is gone with its file.
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    EXPECT_EQ(status_of_file(work / "out.h").st_mode & 07777,
              0666 & ~umask_now);
    EXPECT_EQ(listing(work), (std::vector<std::string>{"in.tim", "out.h"}));
  }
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
  const run_result run = run_borven(
      {"in.tim", "out.h", "pal"}, work,
      with_cause("out.h", "the new file cannot keep the mode 0666: it has 0600",
                 traced("fchmod", "error=EPERM")));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner_text + no_output_line);
  EXPECT_EQ(as_text(read_file(work / "out.h")), previous_text);
  EXPECT_EQ(listing(work), (std::vector<std::string>{"in.tim", "out.h"}));
}

// An ACL or attribute that the new file will not take fails the run before
// the input's CLUT is read, as a mode does.
TEST_F(TracedTest, AclOrAttributeThatCannotBeKeptFailsTheRunAtOnce)
{
  if (!acl_tools_missing.empty()) GTEST_SKIP() << acl_tools_missing;
  struct row {
    const char* name;
    std::vector<std::string> set;
    const char* kept;
  };
  const row rows[] = {
      {"an ACL", {setfacl_program, "-m", "u:1002:rw", "out.h"}, "ACL"},
      {"a user attribute",
       {setfattr_program, "-n", "user.note", "-v", "x", "out.h"},
       "attribute user.note"},
  };
  int stored = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(work / "out.h");
    write_file(work / "out.h", std::string(previous_text));
    if (run_program(r.set, work).status != 0) continue;  // not stored here
    ++stored;
    const std::string before = acl_and_attributes(work, "out.h");
    const run_result run = run_borven(
        {"in.tim", "out.h", "pal"}, work,
        with_cause("out.h",
                   std::string("the new file cannot keep the old file's ") +
                       r.kept + ": Operation not supported",
                   traced("setxattr,fsetxattr", "error=EOPNOTSUPP")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + no_output_line);
    EXPECT_EQ(as_text(read_file(work / "out.h")), previous_text);
    EXPECT_EQ(acl_and_attributes(work, "out.h"), before);
    EXPECT_EQ(listing(work), (std::vector<std::string>{"in.tim", "out.h"}));
  }
  if (stored == 0) GTEST_SKIP() << work << " stores no ACL nor attribute";
}

// The lengths of the fallocate calls that strace logged.
std::vector<std::uint64_t> fallocate_lengths(const fs::path& log)
{
  std::vector<std::uint64_t> lengths;
  const std::string text = as_text(read_file(log));
  for (auto at = text.find("fallocate("); at != std::string::npos;
       at = text.find("fallocate(", at + 1)) {
    const auto close = text.find(')', at);
    const auto comma = text.rfind(',', close);
    if (close == std::string::npos || comma == std::string::npos) break;
    lengths.push_back(std::strtoull(text.c_str() + comma + 1, nullptr, 10));
  }
  return lengths;
}

// A header may claim any length: room is set aside only for text the input
// can still deliver. On tmpfs, where a build tree often lies, room is memory.
// A small tmpfs under `work` while it lives, where root may mount one;
// otherwise `work` itself, whose free space other processes share.
class scoped_tmpfs {
 public:
  explicit scoped_tmpfs(const fs::path& work) : path_(work)
  {
    if (::geteuid() != 0) return;
    const fs::path disk = work / "tmpfs";
    fs::create_directory(disk);
    mounted_ = ::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=64m,mode=0755") == 0;
    if (mounted_) path_ = disk;
  }
  ~scoped_tmpfs()
  {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  scoped_tmpfs(const scoped_tmpfs&) = delete;
  scoped_tmpfs& operator=(const scoped_tmpfs&) = delete;
  const fs::path& path() const { return path_; }
  bool own() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

TEST_F(TracedTest, ReservationIsBoundedByWhatTheInputCanStillDeliver)
{
  const scoped_tmpfs tmpfs(work);
  const fs::path& disk = tmpfs.path();
  // 44 bytes: a CLUT block that claims 2 GiB and holds 24 bytes of entries.
  tim_fields huge = tim;
  huge.size = 2147483646;
  huge.entries = counting_entries(12);
  huge.tail.clear();
  const bytes input = tim_bytes(huge);
  ASSERT_EQ(input.size(), 44u);
  write_file(disk / "huge.tim", input);
  struct row {
    const char* name;
    const char* input_path;
    bool through_pipe;
  };
  const row rows[] = {
      {"a regular file", "huge.tim", false},
      {"a pipe", "/dev/stdin", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(disk / "out.h", std::string(previous_text));
    const fs::path log = work / "strace.log";
    child_setup setup =
        under_strace({"-o", log.string(), "-e", "trace=fallocate"});
    setup.silent_stderr = true;
    int feed[2] = {-1, -1};
    if (r.through_pipe) {
      ASSERT_EQ(::pipe2(feed, O_CLOEXEC), 0);
      ASSERT_TRUE(write_all(feed[1], input));
      ::close(feed[1]);
      setup.stdin_fd = feed[0];
    }
    struct statvfs space_before {};
    ASSERT_EQ(::statvfs(disk.c_str(), &space_before), 0);
    const run_result run =
        run_borven({r.input_path, "out.h", "pal"}, disk, setup);
    if (feed[0] >= 0) ::close(feed[0]);
    struct statvfs space_after {};
    ASSERT_EQ(::statvfs(disk.c_str(), &space_after), 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(as_text(read_file(disk / "out.h")), previous_text);
    for (const std::uint64_t length : fallocate_lengths(log))
      EXPECT_LE(length, 4096u) << "room reserved for text the input lacks";
    if (tmpfs.own()) {  // elsewhere other processes move the free count
      EXPECT_EQ(space_after.f_bfree, space_before.f_bfree);
    }
    fs::remove(log);
  }
}

// A large text that the input does hold still has its room set aside, once
// and exactly.
TEST_F(TracedTest, LargeTextHasItsLengthReserved)
{
  const scoped_tmpfs tmpfs(work);
  const tim_fields large =
      valid_tim(clut_8bit, 256, rows_for_text_over(std::size_t{1} << 20));
  write_file(tmpfs.path() / "large.tim", tim_bytes(large));
  write_file(tmpfs.path() / "out.h", std::string(previous_text));
  const fs::path log = work / "strace.log";
  child_setup setup =
      under_strace({"-o", log.string(), "-e", "trace=fallocate"});
  setup.silent_stderr = true;
  const run_result run =
      run_borven({"large.tim", "out.h", "pal"}, tmpfs.path(), setup);
  EXPECT_EQ(run.status, 0);
  const std::string expected = expected_output("pal", large);
  EXPECT_EQ(as_text(read_file(tmpfs.path() / "out.h")), expected);
  EXPECT_EQ(fallocate_lengths(log),
            std::vector<std::uint64_t>{expected.size()});
}

// A file given room is longer than its text until it is cut back: when the
// cut fails, the run fails and nothing with the room's zeros is published.
TEST_F(TracedTest, CutToTheTextThatFailsPublishesNothing)
{
  tim_fields large = valid_tim(clut_8bit, 256, 64);
  large.y = 0;  // all of it in VRAM, so standard error holds the cause alone
  write_file(work / "large.tim", tim_bytes(large));
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an old file" : "no old file");
    fs::remove(work / "out.svg");
    if (existing) write_file(work / "out.svg", std::string(previous_text));
    const run_result run = run_borven(
        {"--format=svg", "large.tim", "out.svg", "pal"}, work,
        with_cause("out.svg",
                   "the new file cannot be cut to its text: Input/output "
                   "error",
                   traced("ftruncate", "error=EIO")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + report_for(large) + write_failed_line);
    if (existing)
      EXPECT_EQ(as_text(read_file(work / "out.svg")), previous_text);
    else
      EXPECT_FALSE(fs::exists(work / "out.svg"));
    EXPECT_FALSE(has_temporary(work));
  }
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
    const run_result run =
        run_borven({"in.tim", "out.h", "pal"}, work,
                   r.retarget ? traced("readlink", r.inject)
                              : with_cause("out.h",
                                           "a link on the way cannot be read: "
                                           "Input/output error",
                                           traced("readlink", r.inject)));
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

// --- the system calls of one call ------------------------------------------

// Where the lists are written, and whether this build is the one they are
// written for: a dynamic or sanitized tool starts with calls of its own.
const std::string performance_doc = BORVEN_PERFORMANCE_DOC;
constexpr bool listed_build = BORVEN_LISTED_BUILD != 0;

// The calls that doc/performance.md's fenced block `tag` lists, in order:
// the first word of each line, the promise it serves after it.
std::vector<std::string> listed_calls(const std::string& tag)
{
  std::istringstream doc(as_text(read_file(performance_doc)));
  std::vector<std::string> calls;
  bool inside = false;
  for (std::string line; std::getline(doc, line);) {
    if (!inside) {
      inside = line == "```" + tag;
      continue;
    }
    if (line == "```") break;
    std::istringstream words(line);
    std::string name;
    if (words >> name) calls.push_back(name);
  }
  return calls;
}

// The names of the calls in a log of `strace -f`, in order: each line is
// "<pid>  <name>(<arguments>) = <result>", the pid padded with spaces; a
// signal's or an exit's is none.
std::vector<std::string> logged_call_names(const fs::path& log)
{
  std::istringstream text(as_text(read_file(log)));
  std::vector<std::string> calls;
  for (std::string line; std::getline(text, line);) {
    const std::size_t start =
        line.find_first_not_of(' ', line.find_first_not_of("0123456789"));
    const std::size_t open = line.find('(', start);
    if (start == std::string::npos || open == std::string::npos ||
        line.compare(start, 3, "---") == 0 ||
        line.compare(start, 3, "+++") == 0)
      continue;
    calls.push_back(line.substr(start, open - start));
  }
  return calls;
}

// One small call makes exactly the calls doc/performance.md lists, each
// with the promise it serves, so a new one cannot creep in unseen: over an
// existing header (whose text is not compared, so different and identical
// make the same calls) and to one that is not there.
TEST_F(TracedTest, OneCallMakesTheSystemCallsTheDocumentLists)
{
  if (!listed_build)
    GTEST_SKIP() << "the lists are the static, unsanitized tool's; this "
                    "build's start makes calls of its own";
  const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed < 0)
    GTEST_SKIP() << "the lists are for a file system with unnamed files";
  ::close(unnamed);
  const tim_fields small = valid_tim(clut_4bit, 16, 1);
  write_file(dir / "small.tim", tim_bytes(small));
  const std::string small_text = expected_output("pal", small);
  struct row {
    const char* name;
    std::optional<std::string> old;
    const char* tag;
  };
  const row rows[] = {
      {"header absent", std::nullopt, "calls-absent"},
      {"header existing, different", std::string(previous_text),
       "calls-existing"},
      {"header existing, identical", small_text, "calls-existing"},
  };
  const fs::path log = dir / "calls.log";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(dir / "out.h");
    fs::remove(log);
    if (r.old.has_value()) write_file(dir / "out.h", *r.old);
    child_setup setup = stderr_unchecked();
    setup.wrapper = under_strace({"-f", "-o", log.string()}).wrapper;
    const run_result run =
        run_borven({"small.tim", "out.h", "pal"}, dir, setup);
    if (run.status != 0 && !fs::exists(log))
      GTEST_SKIP() << "strace cannot trace here (ptrace refused): " << run.err;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(as_text(read_file(dir / "out.h")), small_text);
    const std::vector<std::string> listed = listed_calls(r.tag);
    EXPECT_GT(listed.size(), 10U)
        << "no list `" << r.tag << "` in " << performance_doc;
    EXPECT_EQ(logged_call_names(log), listed);
  }
}

// --- an image where the header should go ------------------------------------

// Where the build found them, or empty (tests/optional_tools.cmake).
const std::string chattr_program = BORVEN_CHATTR;
const std::string losetup_program = BORVEN_LOSETUP;
const std::string ntfs_3g_program = BORVEN_NTFS_3G;
const std::string mkntfs_program = BORVEN_MKNTFS;

// A glob typed by mistake: `borven *.tim pal` names the second image as the
// output, and with three the third as the label.
TEST_F(OutputSafetyTest, GlobTypedByMistakeNeverReplacesAnImage)
{
  fs::create_directory(dir / "gfx");
  for (const std::vector<std::string>& images :
       {std::vector<std::string>{"a.tim", "b.tim"},
        std::vector<std::string>{"a.tim", "b.tim", "c.tim"}}) {
    SCOPED_TRACE(images.size());
    std::vector<bytes> kept;
    for (std::size_t i = 0; i < images.size(); ++i) {
      kept.push_back(tim_bytes(valid_tim(clut_4bit, 16, 1 + i)));
      write_file(dir / "gfx" / images[i], kept.back());
    }
    child_setup setup =
        with_cause("b.tim", "is a TIM image, which is never replaced");
    setup.wrapper = {"sh", "-c", "exec \"$@\" *.tim pal", "sh"};
    const run_result run = run_borven({}, dir / "gfx", setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner_text + output_is_tim_line);
    for (std::size_t i = 0; i < images.size(); ++i)
      EXPECT_EQ(read_file(dir / "gfx" / images[i]), kept[i]) << images[i];
    EXPECT_EQ(listing(dir / "gfx"), images);
  }
}

// Another mount of the input's directory: the two paths report different
// devices, so the same-file check cannot tell; the old file's first bytes
// can.
class SecondMountTest : public OutputSafetyTest {
 protected:
  void TearDown() override
  {
    for (auto at = mounts.rbegin(); at != mounts.rend(); ++at)
      ::umount2(at->c_str(), MNT_DETACH);
    OutputSafetyTest::TearDown();
  }

  std::vector<fs::path> mounts;
};

TEST_F(SecondMountTest, ImageSeenThroughAnotherMountIsNeverReplaced)
{
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  struct row {
    const char* name;
    std::string skipped;  // why the mount cannot be made, when not empty
    fs::path below, above;
  };
  std::vector<row> rows;
  const fs::path bindfs = bindfs_program;
  for (const char* sub : {"t", "bf", "lower", "upper", "work", "merged"})
    fs::create_directory(dir / sub);
  const bytes image = tim_bytes(valid_tim(clut_8bit, 256, 1));
  write_file(dir / "t" / "x.tim", image);
  write_file(dir / "lower" / "x.tim", image);
  std::string why;
  if (bindfs.empty() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    why = "needs bindfs and /dev/fuse";
  } else {
    const pid_t mounter = start_child(
        {bindfs.string(), (dir / "t").string(), (dir / "bf").string()}, dir);
    int wait_status = 0;
    ::waitpid(mounter, &wait_status, 0);
    if (status_of(wait_status) == 0)
      mounts.push_back(dir / "bf");
    else
      why = "bindfs could not mount";
  }
  rows.push_back({"bindfs", why, dir / "t", dir / "bf"});
  const std::string layers = "lowerdir=" + (dir / "lower").string() +
                             ",upperdir=" + (dir / "upper").string() +
                             ",workdir=" + (dir / "work").string();
  why.clear();
  if (::mount("overlay", (dir / "merged").c_str(), "overlay", 0,
              layers.c_str()) == 0)
    mounts.push_back(dir / "merged");
  else
    why = std::string("cannot mount an overlay: ") + std::strerror(errno);
  rows.push_back({"overlayfs", why, dir / "lower", dir / "merged"});

  int ran = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!r.skipped.empty()) {
      std::cout << "left out: " << r.name << ": " << r.skipped << "\n";
      continue;
    }
    ++ran;
    for (const bool upward : {true, false}) {
      SCOPED_TRACE(upward ? "below to above" : "above to below");
      const fs::path in = (upward ? r.below : r.above) / "x.tim";
      const fs::path out = (upward ? r.above : r.below) / "x.tim";
      const run_result run = run_borven({in, out, "p"}, dir);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner_text + output_is_tim_line);
      EXPECT_EQ(read_file(r.below / "x.tim"), image);
      EXPECT_EQ(read_file(r.above / "x.tim"), image);
      EXPECT_EQ(listing(r.below), std::vector<std::string>{"x.tim"});
    }
  }
  if (ran == 0) GTEST_SKIP() << "no second mount could be made";
}

// An old file that starts as a TIM does but that the caller may not read
// is not looked at; one already refused keeps its own message; a link to a
// TIM is judged by the TIM; a descriptor is the caller's choice.
TEST_F(OutputSafetyTest, OnlyAReadableRegularOldFileIsCheckedForATim)
{
  const bytes image = tim_bytes(valid_tim(clut_4bit, 16, 1));
  fs::create_directory(dir / "mine");
  write_file(dir / "mine" / "write-only.h", image);
  write_file(dir / "mine" / "read-only.h", image);
  write_file(dir / "mine" / "image.tim", image);
  fs::create_symlink("mine/image.tim", dir / "link.h");
  const bool as_nobody = ::geteuid() == 0;
  if (as_nobody) {
    const std::string why = unreachable_for(65534, 65534, dir);
    if (!why.empty()) GTEST_SKIP() << why;
    for (const char* name :
         {"mine", "mine/write-only.h", "mine/read-only.h", "mine/image.tim"})
      ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
  }
  fs::permissions(dir / "mine" / "write-only.h", fs::perms(0200));
  fs::permissions(dir / "mine" / "read-only.h", fs::perms(0444));
  struct row {
    const char* name;
    std::string out;
    int descriptor;  // handed down as 5, when not -1
    int status;
    std::string after_banner;
  };
  const int appended = ::open((dir / "mine" / "image.tim").c_str(),
                              O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appended, 0);
  const row rows[] = {
      {"a write-only TIM", "mine/write-only.h", -1, 0, report_for(tim)},
      {"a read-only TIM", "mine/read-only.h", -1, 1, no_output_line},
      {"a link to a TIM", "link.h", -1, 1, output_is_tim_line},
      {"a descriptor open on a TIM", "/dev/fd/5", appended, 0, report_for(tim)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    child_setup setup;
    setup.unprivileged = as_nobody;
    if (r.descriptor >= 0) setup.descriptors = {{5, r.descriptor}};
    const run_result run = run_borven({"in.tim", r.out, "pal"}, dir, setup);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, banner_text + r.after_banner);
  }
  ::close(appended);
  // Its mode is kept, and only root may read a write-only file.
  fs::permissions(dir / "mine" / "write-only.h", fs::perms::owner_read,
                  fs::perm_options::add);
  EXPECT_EQ(as_text(read_file(dir / "mine" / "write-only.h")), text);
  EXPECT_EQ(read_file(dir / "mine" / "read-only.h"), image);
  EXPECT_EQ(as_text(read_file(dir / "mine" / "image.tim")),
            as_text(image) + text);
  EXPECT_TRUE(fs::is_symlink(dir / "link.h"));
}

// --- shared directories -----------------------------------------------------

constexpr uid_t planter = 1001;  // the other user, who plants files
constexpr uid_t member = 1002;   // an ordinary user of the shared group
constexpr gid_t shared_group = 1003;

// The other user's link, as `ln -s` run by that user leaves it.
void plant_link(const std::string& target, const fs::path& at)
{
  fs::create_symlink(target, at);
  ASSERT_EQ(::lchown(at.c_str(), planter, planter), 0);
}

// The kernel's verdict on a shell in `cwd` opening `path` as its `>>` would,
// without writing a byte: true when it refuses. A child of its own, so that
// /proc/self names the opener and its working directory is the tool's.
bool kernel_refuses(const fs::path& cwd, const fs::path& path)
{
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(2);
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
        0644);
    ::_exit(fd < 0 && errno == EACCES ? 1 : 0);
  }
  int wait_status = 0;
  if (child < 0 || ::waitpid(child, &wait_status, 0) != child) return false;
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 2);
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 1;
}

// All that can be read from `fd` now, without waiting.
std::string available(int fd)
{
  std::string text;
  struct pollfd ready {
    fd, POLLIN, 0
  };
  char chunk[4096];
  ssize_t got = 0;
  while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 &&
         (got = ::read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

// A terminal: what is written to its device can be read at its master.
class pseudo_terminal {
 public:
  pseudo_terminal()
  {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    name = ::ptsname(master);
    // Held open, so the master does not read as hung up between runs.
    device = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~pseudo_terminal()
  {
    if (device >= 0) ::close(device);
    if (master >= 0) ::close(master);
  }
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  int master = -1;
  int device = -1;
  std::string name;
};

// A loop device over an image of the test's, detached at the end.
class loop_device {
 public:
  explicit loop_device(const fs::path& image)
  {
    const std::string command = "'" + losetup_program + "' --find --show '" +
                                image.string() + "' 2>/dev/null";
    if (losetup_program.empty()) return;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return;
    char line[256] = {};
    if (std::fgets(line, sizeof line, pipe) != nullptr) name = line;
    ::pclose(pipe);
    if (!name.empty() && name.back() == '\n') name.pop_back();
  }
  ~loop_device()
  {
    if (!name.empty())
      std::system(("'" + losetup_program + "' -d " + name).c_str());
  }
  loop_device(const loop_device&) = delete;
  loop_device& operator=(const loop_device&) = delete;

  std::string name;  // empty: none could be made
};

// Directories shared with other users, as /tmp is (sticky, world-writable)
// or as a group's is (sticky, group-writable), with files the other user
// planted there. Root runs the tool, or an ordinary member of the group.
class SharedDirectoryTest : public OutputSafetyTest {
 protected:
  void SetUp() override
  {
    OutputSafetyTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0)
      GTEST_SKIP() << "plants other users' files and switches the kernel's "
                      "fs.protected_* settings: needs root";
    if (!settings_asked()) GTEST_SKIP() << settings_not_asked;
    fs::permissions(dir, fs::perms(0755));
    write_file(dir / "precious", std::string(previous_text));
  }

  // Switches the protections for this test: fs.protected_symlinks, and
  // fs.protected_regular with fs.protected_fifos. False where they cannot
  // be switched.
  bool protect(int links, int files)
  {
    return symlinks_.set(links) && regular_.set(files) && fifos_.set(files);
  }

  fs::path shared_dir(const std::string& name, mode_t mode, uid_t owner)
  {
    const fs::path made = dir / name;
    fs::create_directory(made);
    EXPECT_EQ(::chown(made.c_str(), owner, shared_group), 0);
    EXPECT_EQ(::chmod(made.c_str(), mode), 0);
    return made;
  }

  // How a member of the shared group starts the tool.
  static child_setup as_member()
  {
    child_setup setup;
    setup.uid = member;
    setup.gid = member;
    setup.groups = {shared_group};
    return setup;
  }

  static constexpr char cannot_protect[] =
      "cannot switch /proc/sys/fs/protected_* here";

 private:
  settings_lock lock_;  // first in, last out
  kernel_setting symlinks_{"protected_symlinks"};
  kernel_setting regular_{"protected_regular"};
  kernel_setting fifos_{"protected_fifos"};
};

struct planted_link {
  const char* name;
  std::string link_name;  // in the shared directory
  std::string target;     // where it points
  std::string out;        // the output path, from the scratch directory
  enum { precious, held, console, terminal, none } gets;  // when followed
  // The kernel guards only the last link of a path it walks; the tool
  // opens the output's directory by its path, that link last there.
  bool kernel_guards = true;
};

// fs.protected_symlinks: a link another user planted in /tmp is followed
// only where a shell's `>` would follow it, to a file, a device or one of the
// caller's descriptors alike.
TEST_F(SharedDirectoryTest, PlantedLinkIsFollowedOnlyWhereTheKernelWould)
{
  const fs::path shared = shared_dir("shared", 01777, 0);
  write_file(dir / "rootdb", std::string(previous_text));
  const int held = ::open((dir / "rootdb").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const pseudo_terminal pty;
  ASSERT_GE(pty.device, 0) << "no pseudo-terminal";
  write_file(dir / "loop.img", bytes(1 << 16, 0x5a));
  const loop_device loop(dir / "loop.img");
  fs::create_symlink("shared/pal.h", dir / "chain.h");  // root's own link
  const bytes tool_bytes = read_file(tool_copy());
  ASSERT_FALSE(tool_bytes.empty());
  std::vector<planted_link> rows = {
      {"a file of root's", "pal.h", (dir / "precious").string(), "shared/pal.h",
       planted_link::precious},
      {"a terminal", "pal.h", pty.name, "shared/pal.h", planted_link::terminal},
      {"a descriptor the caller holds", "pal.h", "/proc/self/fd/3",
       "shared/pal.h", planted_link::held},
      {"the caller's standard output", "pal.h", "/dev/fd/1", "shared/pal.h",
       planted_link::console},
      {"the tool itself", "pal.h", "/proc/self/exe", "shared/pal.h",
       planted_link::none},
      {"the working directory's file", "pal.h", "/proc/self/cwd/precious",
       "shared/pal.h", planted_link::precious},
      {"a link in the middle of a chain", "pal.h", (dir / "precious").string(),
       "chain.h", planted_link::precious},
      {"a directory on the way", "sub", dir.string(), "shared/sub/precious",
       planted_link::precious, false},
  };
  if (loop.name.empty())
    std::cout << "left out: a loop device (losetup cannot make one here)\n";
  else
    rows.push_back({"a loop device", "pal.h", loop.name, "shared/pal.h",
                    planted_link::none});
  const bytes loop_bytes = read_file(dir / "loop.img");
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "protection on" : "protection off");
    if (!protect(on ? 1 : 0, 0)) GTEST_SKIP() << cannot_protect;
    for (const planted_link& r : rows) {
      // Followed, these would replace the tool or write on the device.
      if (!on && r.gets == planted_link::none) continue;
      SCOPED_TRACE(r.name);
      write_file(dir / "precious", std::string(previous_text));
      write_file(dir / "rootdb", std::string(previous_text));
      ASSERT_EQ(::lseek(held, 0, SEEK_SET), 0);
      plant_link(r.target, shared / r.link_name);
      EXPECT_EQ(kernel_refuses(dir, r.out), on && r.kernel_guards)
          << "the kernel's verdict on a shell's >";
      child_setup setup;
      setup.descriptors = {{3, held}};
      setup.seconds = 10;
      setup.copied_tool = true;  // were /proc/self/exe followed, a copy goes
      const run_result run = run_borven({"in.tim", r.out, "pal"}, dir, setup);
      const auto got = [&](decltype(r.gets) place) {
        return !on && r.gets == place;
      };
      EXPECT_EQ(run.status, on ? 1 : 0);
      EXPECT_EQ(run.out, on ? banner_text + no_output_line
                         : got(planted_link::console) ? console + text
                                                      : console);
      EXPECT_EQ(as_text(read_file(dir / "precious")),
                got(planted_link::precious) ? text : previous_text);
      EXPECT_EQ(contents_of_fd(held),
                got(planted_link::held) ? text : previous_text);
      EXPECT_EQ(available(pty.master).empty(), !got(planted_link::terminal));
      EXPECT_EQ(read_file(tool_copy()), tool_bytes);
      if (!loop.name.empty()) {
        EXPECT_EQ(read_file(loop.name), loop_bytes);
      }
      EXPECT_TRUE(fs::is_symlink(shared / r.link_name));
      EXPECT_EQ(listing(shared), std::vector<std::string>{r.link_name});
      fs::remove(shared / r.link_name);
    }
  }
  ::close(held);
}

// The protection holds for an ordinary user's own files as for root's.
TEST_F(SharedDirectoryTest,
       PlantedLinkToAnOrdinaryUsersFileIsFollowedAsByAShell)
{
  const std::string why = unreachable_for(member, member, dir);
  if (!why.empty()) GTEST_SKIP() << why;
  const fs::path shared = shared_dir("shared", 01777, 0);
  const fs::path mine = dir / "mine";
  fs::create_directory(mine);
  ASSERT_EQ(::chown(mine.c_str(), member, member), 0);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "protection on" : "protection off");
    if (!protect(on ? 1 : 0, 0)) GTEST_SKIP() << cannot_protect;
    write_file(mine / "own.h", std::string(previous_text));
    ASSERT_EQ(::chown((mine / "own.h").c_str(), member, member), 0);
    plant_link((mine / "own.h").string(), shared / "pal.h");
    const run_result run =
        run_borven({"in.tim", "shared/pal.h", "pal"}, dir, as_member());
    EXPECT_EQ(run.status, on ? 1 : 0);
    EXPECT_EQ(run.out, on ? banner_text + no_output_line : console);
    EXPECT_EQ(as_text(read_file(mine / "own.h")), on ? previous_text : text);
    EXPECT_TRUE(fs::is_symlink(shared / "pal.h"));
    EXPECT_EQ(listing(mine), std::vector<std::string>{"own.h"});
    fs::remove(shared / "pal.h");
  }
}

// The settings are read only where a shared directory is met; one that
// cannot be read counts as on, whatever it holds.
TEST_F(SharedDirectoryTest, SettingsAreReadOnlyWhenNeededAndUnreadableMeansOn)
{
  if (strace_program.empty()) GTEST_SKIP() << "needs strace";
  if (!protect(0, 0)) GTEST_SKIP() << cannot_protect;
  const fs::path shared = shared_dir("shared", 01777, 0);
  plant_link((dir / "precious").string(), shared / "link.h");
  write_file(shared / "file.h", std::string(previous_text));
  ASSERT_EQ(::chown((shared / "file.h").c_str(), planter, planter), 0);
  ASSERT_EQ(::mkfifo((shared / "fifo.h").c_str(), 0600), 0);
  ASSERT_EQ(::chown((shared / "fifo.h").c_str(), planter, planter), 0);
  const int reader =
      ::open((shared / "fifo.h").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::vector<std::string> settings_only;
  for (const char* name :
       {"protected_symlinks", "protected_regular", "protected_fifos"})
    settings_only.insert(settings_only.end(),
                         {"-P", std::string("/proc/sys/fs/") + name});
  struct row {
    const char* name;
    std::string out;
    bool unreadable;  // every open of a setting fails with EACCES
    int status;
    bool reads;  // the run opens a setting
  };
  const row rows[] = {
      {"a file in a directory of root's", "mine.h", false, 0, false},
      {"a new file in the shared directory", "shared/new.h", false, 0, false},
      {"a planted link, protection off", "shared/link.h", false, 0, true},
      {"a planted link, setting unreadable", "shared/link.h", true, 1, true},
      {"a planted file, setting unreadable", "shared/file.h", true, 1, true},
      {"a planted FIFO, setting unreadable", "shared/fifo.h", true, 1, true},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(dir / "precious", std::string(previous_text));
    const fs::path log = dir / ("log" + std::to_string(index++));
    std::vector<std::string> options = settings_only;
    options.insert(options.end(),
                   {"-f", "-o", log.string(), "-e", "trace=open,openat"});
    if (r.unreadable)
      options.insert(options.end(), {"-e", "inject=open,openat:error=EACCES"});
    child_setup setup;
    setup.wrapper = under_strace(options).wrapper;
    setup.seconds = 10;
    const run_result run = run_borven({"in.tim", r.out, "pal"}, dir, setup);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, r.status == 0 ? console : banner_text + no_output_line);
    EXPECT_EQ(
        as_text(read_file(log)).find("/proc/sys/fs/") != std::string::npos,
        r.reads)
        << as_text(read_file(log));
    if (r.status != 0) {
      EXPECT_EQ(as_text(read_file(dir / "precious")), previous_text);
      EXPECT_EQ(as_text(read_file(shared / "file.h")), previous_text);
      EXPECT_EQ(available(reader), "");
    }
  }
  ::close(reader);
}

enum class planted_kind { regular, fifo, unread_fifo, device };

// fs.protected_regular and fs.protected_fifos: a file or FIFO another user
// left in a shared directory; the kernel refuses a shell's `>` on a device
// there whatever the settings.
TEST_F(SharedDirectoryTest, PlantedFileOrFifoIsRefusedWhereTheKernelRefuses)
{
  const std::string why = unreachable_for(member, member, dir);
  if (!why.empty()) GTEST_SKIP() << why;
  struct row {
    const char* name;
    planted_kind kind;
    mode_t dir_mode;  // 01777, or 01770 for the shared group
    uid_t dir_owner;
    int setting;  // of fs.protected_regular and fs.protected_fifos
    bool by_member;
    bool refused;
  };
  using k = planted_kind;
  const row rows[] = {
      {"a file, world-writable", k::regular, 01777, 0, 1, false, true},
      {"a file, protection off", k::regular, 01777, 0, 0, false, false},
      {"a file, group-writable, at 1", k::regular, 01770, 0, 1, false, false},
      {"a file, group-writable, at 2", k::regular, 01770, 0, 2, false, true},
      {"a file of the directory's owner", k::regular, 01777, planter, 2, false,
       false},
      {"a FIFO, world-writable", k::fifo, 01777, 0, 1, false, true},
      {"a FIFO, protection off", k::fifo, 01777, 0, 0, false, false},
      {"a FIFO nobody reads", k::unread_fifo, 01777, 0, 1, false, true},
      {"a FIFO, group-writable, at 2", k::fifo, 01770, 0, 2, false, true},
      {"a FIFO, group-writable, at 1", k::fifo, 01770, 0, 1, false, false},
      {"a device, protection off", k::device, 01777, 0, 0, false, true},
      {"a member: a file", k::regular, 01777, 0, 1, true, true},
      {"a member: a FIFO", k::fifo, 01777, 0, 1, true, true},
      {"a member: a FIFO, protection off", k::fifo, 01777, 0, 0, true, false},
      {"a member: a FIFO, group-writable, at 2", k::fifo, 01770, 0, 2, true,
       true},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!protect(0, r.setting)) GTEST_SKIP() << cannot_protect;
    const fs::path shared =
        shared_dir("shared" + std::to_string(index++), r.dir_mode, r.dir_owner);
    const fs::path planted = shared / "pal.h";
    if (r.kind == k::regular) {
      write_file(planted, std::string(previous_text));
    } else if (r.kind == k::device) {
      ASSERT_EQ(::mknod(planted.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    } else {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0622), 0);
    }
    ASSERT_EQ(
        ::chmod(planted.c_str(),
                r.kind == k::regular || r.kind == k::device ? 0666 : 0622),
        0);
    ASSERT_EQ(::chown(planted.c_str(), planter, planter), 0);
    const int reader =
        r.kind == k::fifo
            ? ::open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
            : -1;
    if (!r.by_member) {
      EXPECT_EQ(kernel_refuses(dir, planted), r.refused)
          << "the kernel's verdict";
    }
    child_setup setup = r.by_member ? as_member() : child_setup{};
    setup.seconds = 10;
    const run_result run =
        run_borven({"in.tim", planted.string(), "pal"}, dir, setup);
    EXPECT_EQ(run.status, r.refused ? 1 : 0);
    EXPECT_EQ(run.out, r.refused ? banner_text + no_output_line : console);
    if (r.kind == k::regular) {
      EXPECT_EQ(as_text(read_file(planted)),
                r.refused ? std::string(previous_text) : text);
      struct stat info {};
      ASSERT_EQ(::stat(planted.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, planter);
    }
    if (reader >= 0) {
      EXPECT_EQ(available(reader), r.refused ? "" : text);
      ::close(reader);
    }
    EXPECT_EQ(listing(shared), std::vector<std::string>{"pal.h"});
  }
}

// The system call log of a run under strace, for the calls in `calls`.
child_setup logged(child_setup setup, const fs::path& log,
                   const std::string& calls)
{
  setup.wrapper =
      under_strace({"-f", "-o", log.string(), "-e", "trace=" + calls}).wrapper;
  return setup;
}

// True when the log shows a file made, named or not.
bool made_a_file(const fs::path& log)
{
  const std::string calls = as_text(read_file(log));
  return calls.find("O_CREAT") != std::string::npos ||
         calls.find("O_TMPFILE") != std::string::npos ||
         calls.find("creat(") != std::string::npos;
}

// Replacing takes a rename over the old file, which a sticky directory
// allows only the file's owner, the directory's and a privileged caller:
// anyone else is refused before the input is read, with no file made.
TEST_F(SharedDirectoryTest, ReplacingAnotherUsersFileInAStickyDirFailsAtOnce)
{
  if (strace_program.empty()) GTEST_SKIP() << "needs strace";
  if (!protect(0, 0)) GTEST_SKIP() << cannot_protect;
  const std::string why = unreachable_for(member, member, dir);
  if (!why.empty()) GTEST_SKIP() << why;
  const fs::path logs = dir / "logs";
  fs::create_directory(logs);
  fs::permissions(logs, fs::perms::all);
  struct row {
    const char* name;
    mode_t dir_mode;
    uid_t dir_owner;
    std::optional<uid_t> caller;  // root when empty
    bool refused;
  };
  const std::string sticky_cause =
      "cannot replace: the directory is sticky and the file belongs to "
      "another user";
  const row rows[] = {
      {"an ordinary user", 01777, 0, member, true},
      {"a member, the group's directory", 01770, 0, member, true},
      {"the file's owner", 01777, 0, planter, false},
      {"the directory's owner", 01777, member, member, false},
      {"root", 01777, 0, std::nullopt, false},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path shared =
        shared_dir("shared" + std::to_string(index), r.dir_mode, r.dir_owner);
    const fs::path log = logs / ("run" + std::to_string(index++));
    write_file(shared / "pal.h", std::string(previous_text));
    ASSERT_EQ(::chmod((shared / "pal.h").c_str(), 0666), 0);
    ASSERT_EQ(::chown((shared / "pal.h").c_str(), planter, planter), 0);
    child_setup setup = as_member();
    if (r.caller.has_value()) {
      setup.uid = *r.caller;
      setup.gid = *r.caller;
    } else {
      setup = child_setup{};
    }
    if (r.refused)
      setup = with_cause((shared / "pal.h").string(), sticky_cause, setup);
    const run_result run =
        run_borven({"in.tim", (shared / "pal.h").string(), "pal"}, dir,
                   logged(setup, log, "open,openat,creat"));
    EXPECT_EQ(run.status, r.refused ? 1 : 0);
    EXPECT_EQ(run.out, r.refused ? banner_text + no_output_line : console);
    EXPECT_EQ(as_text(read_file(shared / "pal.h")),
              r.refused ? std::string(previous_text) : text);
    if (r.refused) {
      EXPECT_FALSE(made_a_file(log)) << as_text(read_file(log));
    }
    EXPECT_EQ(listing(shared), std::vector<std::string>{"pal.h"});
  }
}

// Runs `program` in `cwd` with its output dropped, and waits: its status.
int run_quietly(const std::vector<std::string>& program, const fs::path& cwd)
{
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  child_setup quiet;
  quiet.descriptors = {{1, null_fd}, {2, null_fd}};
  const pid_t child = start_child(program, cwd, quiet);
  ::close(null_fd);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  return status_of(wait_status);
}

// chattr's flags, taken off again at the end of the test, so that its
// files can be removed.
class file_flags {
 public:
  ~file_flags()
  {
    for (const fs::path& path : flagged) change("-ai", path);
  }

  // False where the flags cannot be set (not root; tmpfs, FUSE).
  bool set(const std::string& flags, const fs::path& path)
  {
    flagged.push_back(path);
    return change(flags, path);
  }

 private:
  static bool change(const std::string& flags, const fs::path& path)
  {
    return run_quietly({chattr_program, flags, path.string()}, "/") == 0;
  }

  std::vector<fs::path> flagged;
};

// An append-only or immutable file cannot be renamed over, nor can an entry
// of an append-only directory: refused before the input is read, with no
// file made. (An immutable file always was.)
TEST_F(OutputSafetyTest, AppendOnlyOrImmutableOutputFailsAtOnce)
{
  if (::geteuid() != 0) GTEST_SKIP() << "chattr needs root";
  if (strace_program.empty() || chattr_program.empty())
    GTEST_SKIP() << "needs strace and chattr (e2fsprogs)";
  struct row {
    const char* name;
    const char* flagged;  // what gets the flag
    const char* flag;
    bool existing;
    bool refused;
    const char* cause;
  };
  const char* const fixed =
      "an append-only or immutable file cannot be replaced";
  const row rows[] = {
      {"an append-only file", "out.h", "+a", true, true, fixed},
      {"an append-only directory holding it", ".", "+a", true, true,
       "cannot replace: the directory is append-only"},
      {"an immutable file", "out.h", "+i", true, true, fixed},
      {"an immutable directory holding it", ".", "+i", true, true,
       "cannot replace: the directory is immutable"},
      {"an immutable directory, new file", ".", "+i", false, true,
       "no new file can be made in an immutable directory"},
      {"an append-only directory, new file", ".", "+a", false, false, ""},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path sub = dir / ("sub" + std::to_string(index));
    const fs::path log = dir / ("log" + std::to_string(index++));
    fs::create_directory(sub);
    if (r.existing) write_file(sub / "out.h", std::string(previous_text));
    file_flags flags;
    if (!flags.set(r.flag, sub / r.flagged))
      GTEST_SKIP() << "chattr " << r.flag << " fails in " << dir
                   << " (ext4 and the like have the flags; tmpfs, FUSE not)";
    const run_result run = run_borven(
        {"in.tim", (sub / "out.h").string(), "pal"}, dir,
        logged(r.refused ? with_cause((sub / "out.h").string(), r.cause)
                         : child_setup{},
               log, "open,openat,creat"));
    EXPECT_EQ(run.status, r.refused ? 1 : 0);
    EXPECT_EQ(run.out, r.refused ? banner_text + no_output_line : console);
    if (r.existing) {
      EXPECT_EQ(as_text(read_file(sub / "out.h")), previous_text);
    } else {
      EXPECT_EQ(fs::exists(sub / "out.h"), !r.refused);
    }
    if (r.refused) {
      EXPECT_FALSE(made_a_file(log)) << as_text(read_file(log));
    }
  }
}

// --- a name that vanishes for a moment --------------------------------------

// ntfs-3g, mounted on an image the test makes: its rename leaves the name
// missing for a moment, which another run must not take for a failure.
class NtfsTest : public OutputSafetyTest {
 protected:
  void SetUp() override
  {
    OutputSafetyTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "mounting FUSE needs root and /dev/fuse";
    const std::string& ntfs_3g = ntfs_3g_program;
    const std::string& mkntfs = mkntfs_program;
    if (ntfs_3g.empty() || mkntfs.empty())
      GTEST_SKIP() << "needs ntfs-3g and mkntfs (apt-get install ntfs-3g)";
    const fs::path image = dir / "ntfs.img";
    write_file(image, bytes{});
    fs::resize_file(image, 32 << 20);
    work = dir / "on";
    fs::create_directory(work);
    ASSERT_EQ(run_quietly({mkntfs, "-F", "-f", "-q", image.string()}, dir), 0)
        << "mkntfs failed";
    ASSERT_EQ(run_quietly({ntfs_3g, image.string(), work.string()}, dir), 0)
        << "ntfs-3g could not mount";
    mounted = true;
    write_file(work / "in.tim", tim_bytes(tim));
  }
  void TearDown() override
  {
    if (mounted) ::umount2(work.c_str(), MNT_DETACH);
    OutputSafetyTest::TearDown();
  }

  fs::path work;
  bool mounted = false;
};

TEST_F(NtfsTest, ParallelRunsToOneOutputAllSucceed)
{
  constexpr int writers = 64;
  std::vector<std::string> texts;
  for (int i = 0; i < writers; ++i)
    texts.push_back(expected_output("pal" + std::to_string(i), tim));
  write_file(work / "out.h", std::string(previous_text));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    child_setup quiet;
    quiet.descriptors = {{1, null_fd}, {2, null_fd}};
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i)
      children.push_back(start_child({tool().binary.string(), "in.tim", "out.h",
                                      "pal" + std::to_string(i)},
                                     work, quiet));
    ::close(null_fd);
    int failed = 0;
    for (const pid_t child : children) {
      int wait_status = 0;
      ::waitpid(child, &wait_status, 0);
      if (status_of(wait_status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "of " << writers << " runs";
    const std::string result = as_text(read_file(work / "out.h"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), result), texts.end())
        << "not one whole text: " << result;
    EXPECT_EQ(listing(work), (std::vector<std::string>{"in.tim", "out.h"}));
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

// The named temporary exists only from the first write of text to its
// publishing: while the tool waits for its input there is none, so even
// SIGKILL then leaves nothing behind.
TEST_F(NamedTemporaryTest, NoTemporaryExistsWhileTheInputIsRead)
{
  const bytes input = tim_bytes(tim);
  ASSERT_EQ(::mkfifo((work / "in.fifo").c_str(), 0600), 0);
  write_file(work / "out.h", std::string(previous_text));
  const ignore_sigpipe no_sigpipe;
  const paused_run run = start_paused_after_header(work, input, {});
  ASSERT_GE(run.fifo, 0);
  EXPECT_NE(run.out.find("Clut W:"), std::string::npos) << run.out;
  EXPECT_FALSE(has_temporary(work)) << "a named temporary while reading";
  ::kill(run.child, SIGKILL);
  int wait_status = 0;
  ::waitpid(run.child, &wait_status, 0);
  ::close(run.fifo);
  ::close(run.console);
  EXPECT_EQ(status_of(wait_status), 128 + SIGKILL);
  EXPECT_EQ(as_text(read_file(work / "out.h")), previous_text);
  EXPECT_EQ(listing(work),
            (std::vector<std::string>{"in.fifo", "in.tim", "out.h"}));
}

// --- no room kept past a large text -----------------------------------------

const std::string mkfs_ext4_program = BORVEN_MKFS_EXT4;
const std::string skip_ext4 = BORVEN_SKIP_EXT4;

// What a file takes on its file system, and what its bytes fill: its size
// rounded up to the file system's block.
struct file_space {
  std::uint64_t allocated = 0;
  std::uint64_t filled = 0;
};

file_space space_of(const fs::path& file)
{
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  const auto block = static_cast<std::uint64_t>(info.st_blksize);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  return {static_cast<std::uint64_t>(info.st_blocks) * 512,
          (size + block - 1) / block * block};
}

// Empty where the file system at `directory` counts in st_blocks what
// fallocate keeps past a file's end; otherwise why not. Elsewhere a file
// that kept room would look as small as one that kept none.
std::string kept_room_unseen(const fs::path& directory)
{
  constexpr off_t kept = 4 << 20;
  const fs::path probe = directory / "probe";
  const int fd =
      ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::string("no probe file: ") + std::strerror(errno);
  std::string why;
  if (!write_all(fd, bytes(4096, 0x5a)))
    why = "the probe file cannot be written";
  else if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kept) != 0)
    why = std::string("fallocate keeping the size: ") + std::strerror(errno);
  ::close(fd);
  const file_space space = space_of(probe);
  if (why.empty() && space.allocated < static_cast<std::uint64_t>(kept))
    why = "st_blocks does not show room kept past the end (" +
          std::to_string(space.allocated) + " bytes allocated)";
  fs::remove(probe);
  return why;
}

// A file system of the kind named, just for the test's files, while it
// lives: tmpfs or ext4 mounted under `work` (as root), otherwise tmpfs in
// /dev/shm; `why_not` says why none could be had.
class scoped_file_system {
 public:
  scoped_file_system(const fs::path& work, const std::string& kind)
  {
    path = work / kind;
    fs::create_directory(path);
    if (kind == "tmpfs")
      mount_tmpfs();
    else
      mount_ext4(work / "ext4.img");
  }
  ~scoped_file_system()
  {
    if (mounted_ && ::umount2(path.c_str(), 0) != 0)
      ::umount2(path.c_str(), MNT_DETACH);
    loop_.reset();
    if (!shared_.empty()) fs::remove_all(shared_);
  }
  scoped_file_system(const scoped_file_system&) = delete;
  scoped_file_system& operator=(const scoped_file_system&) = delete;

  fs::path path;
  std::string why_not;

 private:
  void mount_tmpfs()
  {
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=64m,mode=0755") == 0;
    if (mounted_) return;
    char shm[] = "/dev/shm/borven-XXXXXX";
    struct statfs info {};
    if (::mkdtemp(shm) == nullptr) {
      why_not = "no tmpfs could be mounted, and /dev/shm takes no directory";
      return;
    }
    shared_ = path = shm;
    if (::statfs(shm, &info) != 0 || info.f_type != TMPFS_MAGIC)
      why_not = "no tmpfs could be mounted, and /dev/shm is not one";
  }
  void mount_ext4(const fs::path& image)
  {
    if (::geteuid() != 0) {
      why_not = "mounting an ext4 image needs root";
      return;
    }
    if (!skip_ext4.empty() || losetup_program.empty()) {
      why_not = !skip_ext4.empty() ? skip_ext4 : "no losetup";
      return;
    }
    // Sparse, and 4 KiB blocks as on a disk of real size (mkfs makes 1 KiB
    // ones on an image this small).
    write_file(image, bytes{});
    fs::resize_file(image, 64 << 20);
    const std::string mkfs = "'" + mkfs_ext4_program + "' -q -F -b 4096 '" +
                             image.string() + "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) {
      why_not = "mkfs.ext4 failed";
      return;
    }
    loop_ = std::make_unique<loop_device>(image);
    mounted_ = !loop_->name.empty() &&
               ::mount(loop_->name.c_str(), path.c_str(), "ext4",
                       MS_NOSUID | MS_NODEV, nullptr) == 0;
    if (!mounted_)
      why_not = loop_->name.empty() ? "losetup cannot make a loop device here"
                                    : "the ext4 image cannot be mounted";
  }

  bool mounted_ = false;
  std::unique_ptr<loop_device> loop_;
  fs::path shared_;  // the directory made in /dev/shm
};

// Room set aside for a large text is not kept past its end: the file takes
// what its bytes fill, on tmpfs (where room is memory) and on ext4, in
// every form. The output is a new file: attributes kept from an old one
// may take a block of their own on ext4, which st_blocks counts too. A file
// the caller appends to through a descriptor is written in place and never
// cut back: what it held stays, the text follows.
TEST_F(OutputSafetyTest, LargeTextKeepsNoRoomPastItsEnd)
{
  struct form {
    std::string format;
    std::uint16_t rows;  // of 256 entries: text of over 1 MiB
  };
  const form sizes[] = {
      {"c", rows_for_text_over(std::size_t{1} << 20)},
      {"svg", 64},
      {"json", 640},
      {"raw", 2100},
  };
  // Every form the tool has, each with its size above.
  std::vector<form> forms;
  for (const form_outline& outline : form_outlines) {
    const auto size =
        std::find_if(std::begin(sizes), std::end(sizes),
                     [&](const form& f) { return f.format == outline.name; });
    if (size == std::end(sizes))
      ADD_FAILURE() << outline.name << ": no CLUT size for a large text";
    else
      forms.push_back(*size);
  }
  const std::string earlier = "/* earlier palettes */\n";
  std::string left_out;
  bool any_measured = false;
  for (const char* kind : {"tmpfs", "ext4"}) {
    const scoped_file_system disk(dir, kind);
    const std::string why =
        disk.why_not.empty() ? kept_room_unseen(disk.path) : disk.why_not;
    if (!why.empty()) {
      std::cout << "left out: " << kind << ": " << why << "\n";
      left_out += std::string(kind) + ": " + why + "; ";
      continue;
    }
    any_measured = true;
    for (const form& f : forms) {
      SCOPED_TRACE(std::string(kind) + ", " + f.format);
      const fs::path out = disk.path / "out";
      const fs::path all = disk.path / "all";
      write_file(disk.path / "in.tim",
                 tim_bytes(valid_tim(clut_8bit, 256, f.rows)));
      const std::string format = "--format=" + f.format;
      run_result run = run_borven({format, "in.tim", "out", "pal"}, disk.path);
      EXPECT_EQ(run.status, 0);
      const std::string text = as_text(read_file(out));
      ASSERT_GE(text.size(), std::size_t{1} << 20)
          << "too short to be given room";
      file_space space = space_of(out);
      EXPECT_LE(space.allocated, space.filled)
          << "a new file of " << text.size() << " bytes";

      write_file(all, earlier);
      const int fd = ::open(all.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      child_setup setup;
      setup.descriptors = {{5, fd}};
      run =
          run_borven({format, "in.tim", "/dev/fd/5", "pal"}, disk.path, setup);
      ::close(fd);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(as_text(read_file(all)), earlier + text);
      space = space_of(all);
      EXPECT_LE(space.allocated, space.filled) << "a file appended to";
      fs::remove(out);
      fs::remove(all);
    }
  }
  if (!any_measured) GTEST_SKIP() << left_out;
}

}  // namespace
