// POSIX side of the quiet build step: the tool started with posix_spawn and
// its console read through a pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quiet_host.h"
#include "quiet_step.h"

extern char** environ;

namespace {

constexpr std::size_t read_block = 4096;

// Everything up to the end, however short the reads are; false on an error.
bool read_all(int fd, std::string& text)
{
  char block[read_block];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0) {
      text.append(block, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

}  // namespace

int run_captured(const std::vector<std::string>& args, std::string& text)
{
  int ends[2];
  if (::pipe(ends) != 0) {
    text = std::string("cannot make a pipe: ") + std::strerror(errno) + "\n";
    return -1;
  }
  // The read end must not stay open in the child, or the pipe never ends.
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, ends[1]);
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed =
      ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    text = "cannot start " + args[0] + ": " + std::strerror(failed) + "\n";
    return -1;
  }
  read_all(ends[0], text);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      text += std::string("cannot wait for ") + args[0] + ": " +
              std::strerror(errno) + "\n";
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  text +=
      args[0] + " ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  return -1;
}

bool is_plain_file(const std::string& path)
{
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool read_whole_file(const std::string& path, std::string& contents)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  contents.clear();
  const bool whole = read_all(fd, contents);
  ::close(fd);
  return whole;
}

std::string temporary_beside(const std::string& path)
{
  return path + ".borven-quiet-" + std::to_string(::getpid()) + ".tmp";
}

bool replace_file(const std::string& from, const std::string& to)
{
  struct stat info {};
  if (::stat(to.c_str(), &info) == 0)
    ::chmod(from.c_str(), info.st_mode & 07777);
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

void write_console(std::FILE* stream, const std::string& text)
{
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int main(int argc, char** argv)
{
  return run_quiet_step(std::vector<std::string>(argv + 1, argv + argc));
}
