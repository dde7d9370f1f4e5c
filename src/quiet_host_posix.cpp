// POSIX side of the quiet build step: the tool's entry run in a forked child,
// its console read through a pipe.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_files.h"
#include "posix_output_path.h"
#include "quiet_host.h"
#include "quiet_step.h"
#include "run_control.h"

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

int run_tool_captured(const std::vector<std::string>& args,
                      identical_header identical, std::string& text)
{
  int ends[2];
  if (::pipe(ends) != 0) {
    text = std::string("cannot make a pipe: ") + std::strerror(errno) + "\n";
    return -1;
  }
  // The child takes over this process's streams: nothing may wait in them.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    text = std::string("cannot start borven: ") + std::strerror(errno) + "\n";
    ::close(ends[0]);
    ::close(ends[1]);
    return -1;
  }
  if (child == 0) {
    ::close(ends[0]);
    if (::dup2(ends[1], STDOUT_FILENO) < 0 ||
        ::dup2(ends[1], STDERR_FILENO) < 0)
      ::_exit(127);
    ::close(ends[1]);
    if (identical == identical_header::keep) keep_identical_output();
    std::vector<std::string> tool_args = {"borven"};
    tool_args.insert(tool_args.end(), args.begin(), args.end());
    std::vector<char*> argv(tool_args.size() + 1, nullptr);
    std::transform(tool_args.begin(), tool_args.end(), argv.begin(),
                   [](std::string& arg) { return arg.data(); });
    run_tool(static_cast<int>(tool_args.size()), argv.data());
  }
  ::close(ends[1]);
  read_all(ends[0], text);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      text +=
          std::string("cannot wait for borven: ") + std::strerror(errno) + "\n";
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  text += "borven ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  return -1;
}

void write_console(std::FILE* stream, const std::string& text)
{
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

bool names_console(const std::string& path)
{
  const resolved_output output = resolve_output(path);
  return output.ok && (output.descriptor == 1 || output.descriptor == 2);
}

int main(int argc, char** argv)
{
  return run_quiet_step(std::vector<std::string>(argv + 1, argv + argc));
}
