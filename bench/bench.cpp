// Times borven against reference commands, interleaved round by round, and
// prints one table of medians, ratios and targets.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct command {
  std::vector<std::string> argv;
  std::string stdout_path = "/dev/null";
  std::string output;  // removed before each run, when set
};

struct outcome {
  double seconds;
};

// One run, timed from spawn to reaped exit; a failed run stops the benchmark.
outcome run_once(const command& cmd)
{
  std::vector<char*> argv;
  for (const auto& arg : cmd.argv)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, cmd.stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) !=
      0) {
    std::fprintf(stderr, "bench: cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed\n", argv[0]);
    std::exit(2);
  }
  return {std::chrono::duration<double>(end - start).count()};
}

// Peak resident memory of the command's own image, in KiB. Read from the
// kernel's high-water mark as the process exits: the rusage figure would
// also count the spawning process's memory from before the exec.
long peak_rss_kib(const command& cmd)
{
  std::vector<char*> argv;
  for (const auto& arg : cmd.argv)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out =
        open(cmd.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // stopped before the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC |
                                 PTRACE_O_EXITKILL));
  long peak = -1;
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) &&
         !WIFSIGNALED(status)) {
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream info("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(info, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    }
    const int stop = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
    const int pass_on = stop == SIGTRAP || stop == SIGSTOP ? 0 : stop;
    ptrace(PTRACE_CONT, pid, nullptr,
           reinterpret_cast<void*>(static_cast<long>(pass_on)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak < 0) {
    std::fprintf(stderr, "bench: %s failed under measurement\n", argv[0]);
    std::exit(2);
  }
  return peak;
}

double median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Per-call times of a and b: `rounds` batches of `batch` runs each, a and b
// alternating batch by batch so that drifts in machine load hit both.
// With `settle`, each run starts from the same state: its output removed and
// dirty pages written out, so that no run pays for the one before it (on a
// disk mounted with online discard, dropping a large old file costs more
// than writing the new one).
std::pair<double, double> compare(const command& a, const command& b,
                                  int rounds, int batch, bool settle = false)
{
  std::vector<double> as, bs;
  for (int round = 0; round < rounds; ++round) {
    for (auto* side : {&as, &bs}) {
      const command& cmd = side == &as ? a : b;
      double total = 0;
      for (int i = 0; i < batch; ++i) {
        if (settle) {
          if (!cmd.output.empty()) unlink(cmd.output.c_str());
          sync();
        }
        total += run_once(cmd).seconds;
      }
      side->push_back(total / batch);
    }
  }
  return {median(as), median(bs)};
}

void row(const char* target, const std::string& borven_figure,
         const std::string& reference, const std::string& ratio,
         const char* goal, bool pass)
{
  std::printf("| %-24s | %12s | %-28s | %8s | %-8s | %-6s |\n", target,
              borven_figure.c_str(), reference.c_str(), ratio.c_str(), goal,
              pass ? "PASS" : "MISS");
}

std::string format(const char* pattern, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 8) {
    std::fputs(
        "usage: bench <borven> <xxd> <cat> <small.tim> <big.tim> "
        "<big-entries.bin> <work-dir>\n",
        stderr);
    return 2;
  }
  const std::string borven = argv[1], xxd = argv[2], cat = argv[3];
  const std::string small = argv[4], big = argv[5], entries = argv[6];
  const std::string work = argv[7];

  const command true_cmd{{"/bin/true"}, "/dev/null", ""};
  const command small_cmd{
      {borven, small, work + "/small.h", "pal"}, "/dev/null", ""};
  const command big_cmd{
      {borven, big, work + "/big.h", "pal"}, "/dev/null", work + "/big.h"};
  run_once(big_cmd);
  // cat copies a file of exactly the size borven writes.
  if (rename((work + "/big.h").c_str(), (work + "/cat-input.h").c_str()) != 0)
    return 2;
  const command xxd_cmd{{xxd, "-i", entries}, work + "/xxd.h", work + "/xxd.h"};
  const command cat_cmd{
      {cat, work + "/cat-input.h"}, work + "/copy.h", work + "/copy.h"};

  const auto [call, truth] = compare(small_cmd, true_cmd, 15, 40);
  const auto [big_vs_xxd, xxd_time] = compare(big_cmd, xxd_cmd, 5, 1, true);
  const auto [big_vs_cat, cat_time] = compare(big_cmd, cat_cmd, 11, 1, true);

  long small_rss = 0, big_rss = 0;
  for (int i = 0; i < 3; ++i) {
    small_rss = std::max(small_rss, peak_rss_kib(small_cmd));
    big_rss = std::max(big_rss, peak_rss_kib(big_cmd));
  }

  std::printf("| %-24s | %12s | %-28s | %8s | %-8s | %-6s |\n", "target",
              "borven", "reference", "ratio", "goal", "result");
  std::printf("|%s|%s|%s|%s|%s|--------|\n", std::string(26, '-').c_str(),
              std::string(14, '-').c_str(), std::string(30, '-').c_str(),
              std::string(10, '-').c_str(), std::string(10, '-').c_str());
  const auto ms = [](double seconds) {
    return format("%.3f ms", seconds * 1e3);
  };
  row("per call, 16 entries", ms(call), "/bin/true " + ms(truth),
      format("%.2f", call / truth), "<= 1.5", call / truth <= 1.5);
  row("64 MiB CLUT", ms(big_vs_xxd), "xxd -i " + ms(xxd_time),
      format("%.1f x", xxd_time / big_vs_xxd), ">= 20 x",
      xxd_time / big_vs_xxd >= 20);
  row("64 MiB CLUT", ms(big_vs_cat), "cat, same size " + ms(cat_time),
      format("%.2f", big_vs_cat / cat_time), "<= 1.5",
      big_vs_cat / cat_time <= 1.5);
  const long growth = big_rss - small_rss;
  row("peak memory, 64 MiB CLUT",
      format("%.0f KiB", static_cast<double>(big_rss)),
      "16 entries " + format("%.0f KiB", static_cast<double>(small_rss)),
      format("%+.0f KiB", static_cast<double>(growth)), "<= 256 K",
      growth <= 256);
  return 0;
}
