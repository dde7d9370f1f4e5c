// The cleanup handler of the named temporary, in-process: it removes the
// file, then hands the signal to whatever handled it before (a sanitizer's
// reporter, a caller's own), and leaves ignored signals alone.
#include "posix_temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tim_fixture.h"

namespace {

// A volatile sig_atomic_t is what a signal handler may portably write and the interrupted code
// then read.
volatile sig_atomic_t handed_on = 0;

extern "C" void record_signal(int signal_number) { handed_on = signal_number; }

class TempFileSignalTest : public scratch_test {};

TEST_F(TempFileSignalTest, HandlerRemovesTheFileThenHandsTheSignalOn)
{
  // SIGSEGV is sent by raise here, so there is no faulting instruction to run again and the
  // handler can return. SIGRTMIN is a run-time value in glibc.
  for (const int signal_number : {SIGUSR1, SIGTERM, SIGSEGV, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(signal_number));
    struct sigaction recorder {};
    recorder.sa_handler = record_signal;
    sigemptyset(&recorder.sa_mask);
    struct sigaction saved {};
    // The recorder has to be in place before the temporary is created, since it plays the earlier
    // handler that the cleanup must hand on to. Installed later, it would replace the cleanup
    // handler.
    ASSERT_EQ(::sigaction(signal_number, &recorder, &saved), 0);
    const int directory = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const int fd = create_named_temp(directory, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(listing(dir).size(), 1u);
    handed_on = 0;
    ::raise(signal_number);
    // raise returns only after the handler has run in this thread, so the results can be checked
    // at once.
    EXPECT_EQ(handed_on, signal_number) << "the earlier handler never ran";
    EXPECT_TRUE(listing(dir).empty()) << "the temporary is still there";
    struct sigaction now {};
    ASSERT_EQ(::sigaction(signal_number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &record_signal) << "the earlier action is back";
    // The handler has already removed the file, so this call runs with nothing left to delete.
    remove_named_temp();
    ::close(fd);
    ::close(directory);
    ::sigaction(signal_number, &saved, nullptr);
  }
}

TEST_F(TempFileSignalTest, IgnoredSignalStaysIgnored)
{
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved {};
  // A real-time signal ends the process by default, so the raise below is survivable only while
  // the signal stays ignored.
  ASSERT_EQ(::sigaction(SIGRTMAX, &ignore, &saved), 0);
  const int directory = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const int fd = create_named_temp(directory, 0600);
  ASSERT_GE(fd, 0);
  ::raise(SIGRTMAX);
  EXPECT_EQ(listing(dir).size(), 1u) << "an ignored signal removed the file";
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGRTMAX, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  remove_named_temp();
  // The signal left the file in place, so this explicit call is what empties the directory.
  EXPECT_TRUE(listing(dir).empty());
  ::close(fd);
  ::close(directory);
  ::sigaction(SIGRTMAX, &saved, nullptr);
}

}  // namespace
