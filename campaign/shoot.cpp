// Starts a program with every signal at its default action, sends it one
// signal after a delay and prints how it ended, with the time it took:
//
//   shoot DELAY_US SIGNAL CONSOLE PROGRAM [ARG...]     SIGNAL 0 sends none
//
// The program's standard output and error go to the file CONSOLE. Prints
// "exit N MS" or "signal N MS", followed by "late" when the program had
// ended before the moment came (then nothing was sent). Bash's own
// background jobs start with SIGINT and SIGQUIT ignored and it cannot tell a
// death by signal from an exit status above 128, hence this.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
  if (argc < 5) {
    std::fputs("usage: shoot DELAY_US SIGNAL CONSOLE PROGRAM [ARG...]\n",
               stderr);
    return 2;
  }
  const long delay_us = std::strtol(argv[1], nullptr, 10);
  const int signal_number = std::atoi(argv[2]);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    for (int s = 1; s < NSIG; ++s) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // SIGQUIT and SIGXCPU would leave a core file beside the run.
    const struct rlimit no_core {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &no_core);
    const int console = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0 || ::dup2(console, 1) < 0 || ::dup2(console, 2) < 0) {
      std::perror(argv[3]);
      _exit(127);
    }
    ::close(console);
    execvp(argv[4], argv + 4);
    std::perror(argv[4]);
    _exit(127);
  }
  int status = 0;
  bool ended = false;  // before the moment came: no signal sent
  if (signal_number != 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) ::kill(child, signal_number);
  }
  while (!ended && ::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) {
      std::perror("waitpid");
      return 2;
    }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  const char* late = ended ? " late" : "";
  if (WIFSIGNALED(status))
    std::printf("signal %d %lld%s\n", WTERMSIG(status),
                static_cast<long long>(ms), late);
  else
    std::printf("exit %d %lld%s\n", WEXITSTATUS(status),
                static_cast<long long>(ms), late);
  return 0;
}
