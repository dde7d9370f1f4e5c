// Everything the cleanup signal handler touches lives here, so that its
// async-signal safety can be read in one place: the handler calls only
// unlinkat, sigaction and raise, on values written with the signals blocked.
#include "posix_temp_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "console.h"
#include "run_control.h"
#include "temp_name.h"

namespace {

constexpr int max_name_tries = 100;

// Signals that end the process by default, besides SIGKILL, SIGPIPE and
// SIGXFSZ (prepare_run ignores those two): each must first remove a named
// temporary file, whether a build, a shell, a timer, a limit, a supervisor or
// a fault sends it. The real-time ones, whose numbers the C library only
// knows at run time, come on top.
constexpr int cleanup_signals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSYS,
    SIGABRT,   SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

template <typename Action>
void for_each_cleanup_signal(Action action)
{
  for (const int signal_number : cleanup_signals) action(signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    action(signal_number);
#endif
}

sigset_t cleanup_signal_set()
{
  sigset_t set;
  sigemptyset(&set);
  for_each_cleanup_signal(
      [&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

// What the handler reads. The directory and the name are written only while
// the cleanup signals are blocked, and temp_named is set once the file
// exists.
int temp_dir = -1;
char temp_name[temp_name_size];
volatile sig_atomic_t temp_named = 0;
// The action each handled signal had before, put back before it is raised
// again: a sanitizer's or the caller's handler still sees it.
struct sigaction replaced_actions[NSIG];

// The generator's state, stepped in those same blocked stretches.
std::uint64_t name_state = 0;

// A fault the kernel raised for an instruction is raised again by that
// instruction once the handler returns, with its own details for whichever
// handler is back; every other signal is raised again here.
bool raised_by_instruction(int signal_number, const siginfo_t* info)
{
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  return fault && info != nullptr && info->si_code > 0;
}

extern "C" void remove_temp_and_reraise(int signal_number, siginfo_t* info,
                                        void* /*context*/)
{
  // The action put back may return to the interrupted code, which must find
  // errno as it left it.
  const int saved_errno = errno;
  if (temp_named != 0) ::unlinkat(temp_dir, temp_name, 0);
  temp_named = 0;
  ::sigaction(signal_number, &replaced_actions[signal_number], nullptr);
  // Held until the handler returns, then delivered to the action put back.
  if (!raised_by_instruction(signal_number, info)) ::raise(signal_number);
  errno = saved_errno;
}

bool is_cleanup_handler(const struct sigaction& action)
{
  return (action.sa_flags & SA_SIGINFO) != 0 &&
         action.sa_sigaction == remove_temp_and_reraise;
}

// Only a named temporary needs the handlers: a file without a name goes
// with the process, and the name it gets at publishing is given with the
// signals blocked until the end. A caller that chose to ignore a signal
// keeps it ignored.
void guard_temp_file()
{
  for_each_cleanup_signal([](int signal_number) {
    struct sigaction old_action {};
    if (signal_number >= NSIG ||
        ::sigaction(signal_number, nullptr, &old_action) != 0 ||
        ((old_action.sa_flags & SA_SIGINFO) == 0 &&
         old_action.sa_handler == SIG_IGN) ||
        is_cleanup_handler(old_action))
      return;
    replaced_actions[signal_number] = old_action;
    struct sigaction action {};
    action.sa_sigaction = remove_temp_and_reraise;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    // A second cleanup signal waits until this handler is done.
    action.sa_mask = cleanup_signal_set();
    ::sigaction(signal_number, &action, nullptr);
  });
}

// Sets temp_name to a fresh name; called with the cleanup signals blocked.
void step_temp_name(int directory)
{
  if (name_state == 0) {
    struct timespec now {};
    std::timespec_get(&now, TIME_UTC);
    // The stack's randomised place stands in for the process id: O_EXCL
    // settles any clash, this only makes one rare.
    const auto stack_place = reinterpret_cast<std::uintptr_t>(&now);
    name_state = static_cast<std::uint64_t>(now.tv_nsec) ^
                 (static_cast<std::uint64_t>(stack_place) << 4);
  }
  temp_dir = directory;
  next_temp_name(name_state, temp_name);
}

// Blocking a signal the caller ignores changes nothing, so all are blocked.
void block_cleanup_signals(sigset_t* saved)
{
  const sigset_t cleanup_set = cleanup_signal_set();
  ::sigprocmask(SIG_BLOCK, &cleanup_set, saved);
}

void restore_signal_mask(const sigset_t& saved)
{
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void block_cleanup_signals_for_good() { block_cleanup_signals(nullptr); }

// The file is recorded for the handler in the same blocked stretch that
// creates it, so no signal can come between and strand it.
int create_named_temp(int directory, mode_t mode)
{
  guard_temp_file();
  sigset_t saved;
  block_cleanup_signals(&saved);
  int fd = -1;
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    step_temp_name(directory);
    fd = ::openat(directory, temp_name,
                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd >= 0)
    temp_named = 1;
  else
    note_system_cause(out_name, "no new file can be made beside it", errno);
  restore_signal_mask(saved);
  return fd;
}

bool link_named_temp(const char* fd_path, int directory)
{
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    step_temp_name(directory);
    if (::linkat(AT_FDCWD, fd_path, directory, temp_name, AT_SYMLINK_FOLLOW) ==
        0) {
      temp_named = 1;
      return true;
    }
    if (errno != EEXIST) break;
  }
  note_system_cause(out_name, "the new file cannot be named beside it", errno);
  return false;
}

bool rename_named_temp(const char* target)
{
  if (::renameat(temp_dir, temp_name, temp_dir, target) != 0) return false;
  temp_named = 0;
  return true;
}

void remove_named_temp()
{
  if (temp_named == 0) return;
  sigset_t saved;
  block_cleanup_signals(&saved);
  ::unlinkat(temp_dir, temp_name, 0);
  temp_named = 0;
  restore_signal_mask(saved);
}
