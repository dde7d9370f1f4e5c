// Times borven against its floors and against reference commands, all run
// side by side in shuffled rounds, and prints one table: per target the
// median of the per-round ratios, the spread of those ratios, and PASS or
// MISS. With --scaling it prints the time per MiB and the peak memory from
// a tiny CLUT to a very large one instead.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

struct command {
  std::vector<std::string> argv;
  std::string stdout_path = "/dev/null";
  std::string output;     // removed before each run, when set
  bool settle = false;    // and dirty pages written out first
  std::string cwd = ".";  // for the floors that name files relatively
  // Copied over `output` (then a full path) before each run, when set: an
  // old file whose text differs from the new one, made afresh as a build's
  // edit would.
  std::string reset_from{};
};

// Writes the whole of `from` to `to`, replacing what was there.
void copy_file(const std::string& from, const std::string& to)
{
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  if (!in || !out) {
    std::fprintf(stderr, "bench: cannot copy %s to %s\n", from.c_str(),
                 to.c_str());
    std::exit(2);
  }
}

// One run, timed from spawn to reaped exit; a failed run stops the benchmark.
double run_once(const command& cmd)
{
  std::vector<char*> argv;
  for (const auto& arg : cmd.argv)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (!cmd.reset_from.empty())
    copy_file(cmd.reset_from, cmd.output);
  else if (!cmd.output.empty())
    unlink(cmd.output.c_str());
  if (cmd.settle) sync();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, cmd.stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The 64 MiB CLUT lies outside VRAM, which every run warns about.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The floors name their files relative to the working directory.
  const int old_cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (chdir(cmd.cwd.c_str()) != 0) std::exit(2);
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
  if (fchdir(old_cwd) != 0) std::exit(2);
  close(old_cwd);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed\n", argv[0]);
    std::exit(2);
  }
  return std::chrono::duration<double>(end - start).count();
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
  if (!cmd.output.empty()) unlink(cmd.output.c_str());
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

double quantile(std::vector<double> values, double q)
{
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - low);
}

std::mt19937 shuffle_random(20261222);

// Per-round mean times of each command: every round runs each command
// `batch` times in a row, the commands in a fresh random order, so that a
// drift in the machine's load hits all of them alike.
std::vector<std::vector<double>> rounds_of(const std::vector<command>& cmds,
                                           int rounds, int batch)
{
  std::vector<std::vector<double>> times(cmds.size());
  std::vector<std::size_t> order(cmds.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle_random);
    for (const std::size_t i : order) {
      double total = 0;
      for (int run = 0; run < batch; ++run) total += run_once(cmds[i]);
      times[i].push_back(total / batch);
    }
  }
  return times;
}

struct ratio {
  double median, low, high;  // low and high: the middle half of the rounds
};

ratio ratio_of(const std::vector<double>& a, const std::vector<double>& b)
{
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i) ratios.push_back(a[i] / b[i]);
  return {quantile(ratios, 0.5), quantile(ratios, 0.25),
          quantile(ratios, 0.75)};
}

double median(const std::vector<double>& values)
{
  return quantile(values, 0.5);
}

std::string format(const char* pattern, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string ms(double seconds) { return format("%.3f ms", seconds * 1e3); }

std::string spread(const ratio& r)
{
  return format("%.2f", r.low) + "-" + format("%.2f", r.high);
}

void row(const std::string& target, const std::string& borven_figure,
         const std::string& reference, const std::string& ratio_text,
         const std::string& spread_text, const char* goal, const char* result)
{
  std::printf("| %-30s | %11s | %-34s | %7s | %-9s | %-8s | %-6s |\n",
              target.c_str(), borven_figure.c_str(), reference.c_str(),
              ratio_text.c_str(), spread_text.c_str(), goal, result);
}

// A table's head; `what` names its first column, and so the table.
void header(const char* what)
{
  std::printf("\n");
  row(what, "time", "reference", "ratio", "spread", "goal", "result");
  std::printf("|%s|%s|%s|%s|%s|%s|--------|\n", std::string(32, '-').c_str(),
              std::string(13, '-').c_str(), std::string(36, '-').c_str(),
              std::string(9, '-').c_str(), std::string(11, '-').c_str(),
              std::string(10, '-').c_str());
}

// Why a target that misses its goal misses it, printed under the table.
std::vector<std::string> miss_reasons;

// A target of the form "ratio at most goal".
void at_most(const std::string& target, const std::vector<double>& borven,
             const std::string& reference_name,
             const std::vector<double>& reference, double goal,
             const char* why_a_miss = nullptr)
{
  const ratio r = ratio_of(borven, reference);
  const bool met = r.median <= goal;
  row(target, ms(median(borven)), reference_name + " " + ms(median(reference)),
      format("%.2f", r.median), spread(r),
      ("<= " + format("%.2f", goal)).c_str(), met ? "PASS" : "MISS");
  if (!met && why_a_miss != nullptr)
    miss_reasons.push_back("MISS " + target + ": " + why_a_miss);
}

// A row with no goal of its own: where a floor or a peer stands.
void shown(const std::string& what, const std::vector<double>& times,
           const std::string& reference_name,
           const std::vector<double>& reference, const char* kind)
{
  const ratio r = ratio_of(times, reference);
  row(what, ms(median(times)), reference_name + " " + ms(median(reference)),
      format("%.2f", r.median), spread(r), "-", kind);
}

// Where big.tim's CLUT entries lie: after the file's 8-byte header and the
// CLUT block's 12-byte one; 1024 x 32768 entries of 2 bytes (bench/run).
constexpr long clut_entries_offset = 8 + 12;
constexpr long long big_clut_bytes = 64LL << 20;

struct tools {
  std::string borven, quiet, xxd, cat, writer, write_only, format_free, noop,
      work;
};

int targets(const tools& t)
{
  const std::string w = t.work;
  // Per call: a 16-entry CLUT to a file that is not there, over one that
  // holds the same text already (the run before made it), and over one that
  // holds other text, written afresh before each run; the floors do the same
  // with no work between reading and writing.
  const command absent{{t.borven, w + "/small.tim", w + "/absent.h", "pal"},
                       "/dev/null",
                       w + "/absent.h"};
  const command writer_absent{
      {t.writer, w + "/small.tim", "absent-floor.h", "link"},
      "/dev/null",
      w + "/absent-floor.h",
      false,
      w};
  const command existing{
      {t.borven, w + "/small.tim", w + "/existing.h", "pal"}, "/dev/null", ""};
  const command writer_existing{
      {t.writer, w + "/small.tim", "existing-floor.h", "rename"},
      "/dev/null",
      "",
      false,
      w};
  const command different{
      {t.borven, w + "/small.tim", w + "/different.h", "pal"},
      "/dev/null",
      w + "/different.h",
      false,
      ".",
      w + "/other.h"};
  const command writer_different{
      {t.writer, w + "/small.tim", "different-floor.h", "rename"},
      "/dev/null",
      w + "/different-floor.h",
      false,
      w,
      w + "/other.h"};
  // Process start alone: a static program, as the tool and the floors are,
  // and a dynamically linked one, a peer.
  const command noop{{t.noop}, "/dev/null", ""};
  const command true_cmd{{"/bin/true"}, "/dev/null", ""};
  // The CMake helper's quiet step around the same call: to a header that is
  // not there, over one whose text stays the same (compared, left alone),
  // and over one written again whatever its text (as for make).
  const command quiet_absent{
      {t.quiet, w + "/small.tim", w + "/quiet-absent.h", "pal"},
      "/dev/null",
      w + "/quiet-absent.h"};
  const command quiet_existing{
      {t.quiet, w + "/small.tim", w + "/quiet-existing.h", "pal"},
      "/dev/null",
      ""};
  const command quiet_always{{t.quiet, "--always-write", w + "/small.tim",
                              w + "/quiet-always.h", "pal"},
                             "/dev/null",
                             ""};
  // The modern header form over an existing header, as a game asks for it.
  const command modern_existing{
      {t.borven, "--type=uint16", "--const", "--static", "--lf",
       w + "/small.tim", w + "/modern-existing.h", "pal"},
      "/dev/null",
      ""};
  // The other text: the same CLUT under another label.
  run_once({{t.borven, w + "/small.tim", w + "/other.h", "other"},
            "/dev/null",
            w + "/other.h"});
  run_once(existing);
  run_once(writer_existing);
  run_once(quiet_existing);
  run_once(quiet_always);
  run_once(modern_existing);
  const auto calls =
      rounds_of({absent, writer_absent, existing, writer_existing, different,
                 writer_different, noop, true_cmd, quiet_absent, quiet_existing,
                 quiet_always, modern_existing},
                51, 30);
  const auto& [c_absent, c_writer_absent, c_existing, c_writer_existing,
               c_different, c_writer_different, c_noop, c_true, c_quiet_absent,
               c_quiet_existing, c_quiet_always, c_modern] =
      std::tie(calls[0], calls[1], calls[2], calls[3], calls[4], calls[5],
               calls[6], calls[7], calls[8], calls[9], calls[10], calls[11]);

  // 64 MiB of CLUT: to a file, each run starting from the same state (its
  // output removed, dirty pages written out), and to /dev/null.
  const command big_file{{t.borven, w + "/big.tim", w + "/big.h", "pal"},
                         "/dev/null",
                         w + "/big.h",
                         true};
  run_once(big_file);
  // cat copies a file of exactly the size borven writes.
  if (rename((w + "/big.h").c_str(), (w + "/cat-input.h").c_str()) != 0)
    return 2;
  struct stat text_info {};
  if (stat((w + "/cat-input.h").c_str(), &text_info) != 0) return 2;
  const command cat_file{
      {t.cat, w + "/cat-input.h"}, w + "/copy.h", w + "/copy.h", true};
  // The floor writes as many bytes, with the room set aside first and the
  // cut at the end that the tool makes for a text this large.
  const std::string text_size = std::to_string(text_info.st_size);
  const command write_reserved{{t.write_only, text_size, "reserve"},
                               w + "/pieces.h",
                               w + "/pieces.h",
                               true};
  const command write_only{
      {t.write_only, text_size}, w + "/bare.h", w + "/bare.h", true};
  const auto to_file =
      rounds_of({big_file, write_reserved, cat_file, write_only}, 11, 1);

  // The floor and xxd read the CLUT entries inside big.tim itself: a copy
  // written another way sits in the page cache in other pages (single 4 KiB
  // ones or large folios), and reading it takes another time.
  const std::string entries_at = std::to_string(clut_entries_offset);
  const std::string entries_size = std::to_string(big_clut_bytes);
  const command big_null{
      {t.borven, w + "/big.tim", "/dev/null", "pal"}, "/dev/null", ""};
  const command format_free{
      {t.format_free, w + "/big.tim", entries_at, entries_size},
      "/dev/null",
      ""};
  const auto to_null = rounds_of({big_null, format_free}, 21, 1);

  const command xxd_cmd{
      {t.xxd, "-i", "-s", entries_at, "-l", entries_size, w + "/big.tim"},
      w + "/xxd.h",
      w + "/xxd.h",
      true};
  const auto vs_xxd = rounds_of({big_file, xxd_cmd}, 3, 1);

  long small_rss = 0, big_rss = 0;
  for (int i = 0; i < 3; ++i) {
    small_rss = std::max(small_rss, peak_rss_kib(absent));
    big_rss = std::max(big_rss, peak_rss_kib(big_file));
  }

  // The floor checks nothing; the tool's checks before it reads the input
  // are system calls the floor does not make (bench/run counts them).
  const char* checks =
      "the tool's checks before the input (the same-file check, the "
      "shared-directory rules, the write check, the new file given the old "
      "one's mode and attributes, the TIM check) are system calls the floor "
      "does not make, and its static start is larger than the floor's";
  header("against a floor");
  at_most("per call, header absent", c_absent, "atomic writer, link",
          c_writer_absent, 1.00, checks);
  at_most("per call, existing, identical", c_existing, "atomic writer, rename",
          c_writer_existing, 1.05, checks);
  at_most("per call, existing, different", c_different, "atomic writer, rename",
          c_writer_different, 1.05, checks);
  at_most("64 MiB to a file", to_file[0], "1 MiB writes, reserved", to_file[1],
          1.35);
  at_most("64 MiB to /dev/null", to_null[0], "formatting-free loop", to_null[1],
          1.25);
  const long growth = big_rss - small_rss;
  row("peak memory, 64 MiB CLUT",
      format("%.0f KiB", static_cast<double>(big_rss)),
      "16 entries " + format("%.0f KiB", static_cast<double>(small_rss)),
      format("%+.0f K", static_cast<double>(growth)), "-", "<= 256 K",
      growth <= 256 ? "PASS" : "MISS");

  // Goals of the tool's own: the same call in another form or through the
  // quiet step, against the plain call.
  header("against the tool's own call");
  at_most("modern form, existing", c_modern, "borven, existing", c_existing,
          1.05);
  at_most("quiet step, header absent", c_quiet_absent, "borven, header absent",
          c_absent, 1.10);
  at_most("quiet step, header unchanged", c_quiet_existing, "borven, existing",
          c_existing, 1.10);
  at_most("quiet step, always written", c_quiet_always, "borven, existing",
          c_existing, 1.10);

  // Where the floors and the tool stand over process start alone.
  header("against a static no-op");
  shown("atomic writer, link", c_writer_absent, "static no-op", c_noop,
        "floor");
  shown("atomic writer, rename", c_writer_existing, "static no-op", c_noop,
        "floor");
  shown("borven, header absent", c_absent, "static no-op", c_noop, "floor");
  shown("borven, existing, identical", c_existing, "static no-op", c_noop,
        "floor");
  shown("borven, existing, different", c_different, "static no-op", c_noop,
        "floor");
  shown("1 MiB writes, reserved", to_file[1], "1 MiB writes, not", to_file[3],
        "floor");

  // Ordinary commands doing a like job: for scale, not as floors.
  header("against a peer");
  shown("/bin/true (dynamic)", c_true, "static no-op", c_noop, "peer");
  shown("borven per call, header absent", c_absent, "/bin/true", c_true,
        "peer");
  shown("borven per call, existing", c_existing, "/bin/true", c_true, "peer");
  shown("64 MiB to a file", to_file[0], "cat, same size", to_file[2], "peer");
  const ratio x = ratio_of(vs_xxd[1], vs_xxd[0]);
  row("64 MiB, faster than xxd -i", ms(median(vs_xxd[0])),
      "xxd -i " + ms(median(vs_xxd[1])), format("%.1f x", x.median), spread(x),
      ">= 20 x", x.median >= 20 ? "PASS" : "MISS");
  if (!miss_reasons.empty()) std::printf("\n");
  for (const std::string& reason : miss_reasons)
    std::printf("%s\n", reason.c_str());
  return 0;
}

// Time per run and per MiB of CLUT entries, and peak memory, for
// doc/performance.md. The first argument triple is the smallest CLUT: its
// time is the start-up that the later rows' per-MiB figures leave out.
int scaling(const tools& t, int argc, char** argv)
{
  std::printf("| %-16s | %-9s | %12s | %20s | %11s |\n", "CLUT entries",
              "output", "time per run", "per MiB beyond start", "peak memory");
  std::printf(
      "|------------------|-----------|--------------|----------------------|"
      "-------------|\n");
  double start_up = 0;
  // Each argument triple: the TIM, its entry bytes, and "file" or "null".
  for (int i = 0; i + 2 < argc; i += 3) {
    const std::string tim = argv[i];
    const double bytes = std::atof(argv[i + 1]);
    const bool to_null = std::strcmp(argv[i + 2], "null") == 0;
    const std::string out = to_null ? "/dev/null" : t.work + "/scale.h";
    const command cmd{{t.borven, tim, out, "pal"},
                      "/dev/null",
                      to_null ? "" : out,
                      !to_null && bytes >= (1 << 20)};
    const int rounds = bytes >= (256 << 20) ? 5 : bytes >= (1 << 20) ? 9 : 21;
    const int batch = bytes >= (1 << 20) ? 1 : 30;
    const double seconds = median(rounds_of({cmd}, rounds, batch)[0]);
    const long rss = peak_rss_kib(cmd);
    const double mib = bytes / (1 << 20);
    const double entries = bytes / 2;
    const std::string count =
        entries >= (1 << 20) ? format("%.0f Mi", entries / (1 << 20))
        : entries >= 1024    ? format("%.0f Ki", entries / 1024)
                             : format("%.0f", entries);
    const std::string size = bytes >= (1 << 20) ? format(" (%.0f MiB)", mib)
                                                : format(" (%.0f B)", bytes);
    std::string per_mib = "-";
    if (i == 0)
      start_up = seconds;
    else
      per_mib = ms((seconds - start_up) / mib);
    std::printf("| %-16s | %-9s | %12s | %20s | %7ld KiB |\n",
                (count + size).c_str(), to_null ? "/dev/null" : "file",
                ms(seconds).c_str(), per_mib.c_str(), rss);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const bool scale = argc > 1 && std::strcmp(argv[1], "--scaling") == 0;
  const int first = scale ? 2 : 1;
  if (argc < first + 9) {
    std::fputs(
        "usage: bench [--scaling] <borven> <borven-quiet> <xxd> <cat> "
        "<atomic-writer> <write-only> <format-free> <no-op> <work-dir> "
        "[<tim> <bytes> file|null]...\n",
        stderr);
    return 2;
  }
  const tools t{argv[first],     argv[first + 1], argv[first + 2],
                argv[first + 3], argv[first + 4], argv[first + 5],
                argv[first + 6], argv[first + 7], argv[first + 8]};
  return scale ? scaling(t, argc - first - 9, argv + first + 9) : targets(t);
}
