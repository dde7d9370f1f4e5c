// POSIX side of the file handling: identity through device and inode, and a
// complete output published by linking or renaming a file made beside its
// target.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "host_files.h"

namespace {

constexpr int max_link_hops = 40;  // as the kernel's own limit
constexpr int max_name_tries = 100;

// Signals that end the process by default and that a build or a user sends
// to stop a run: each must first remove a named temporary file.
constexpr int cleanup_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                   SIGPROF, SIGXCPU};

// The output's directory, open, so that every later step names files in it
// by short relative names: a target path near the system's length limit
// still has room for a temporary name beside it.
int target_dir = -1;
std::string target_name;
bool target_existed = false;
int input_fd = -1;
struct stat input_info {};

// What the signal handler reads. The name is written only while the
// cleanup signals are blocked, and temp_named is set once the file exists.
char temp_name[32];
volatile sig_atomic_t temp_named = 0;

// Where the system allows, the text goes to a file without a name, which
// gets one only when complete: then even SIGKILL, which no handler sees,
// leaves nothing behind.
int unnamed_fd = -1;
unsigned long name_seed = 0;

extern "C" void remove_temp_and_reraise(int signal_number)
{
  if (temp_named != 0) ::unlinkat(target_dir, temp_name, 0);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // delivered once the handler returns
}

// Only a named temporary needs the handlers: a file without a name goes
// with the process, and the name it gets at publishing is given with the
// signals blocked until the end. A caller that chose to ignore a signal
// keeps it ignored.
void guard_temp_file()
{
  for (const int signal_number : cleanup_signals) {
    struct sigaction old_action {};
    if (::sigaction(signal_number, nullptr, &old_action) != 0 ||
        old_action.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = remove_temp_and_reraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Blocking a signal the caller ignores changes nothing, so all are blocked.
void block_guarded(sigset_t* saved)
{
  sigset_t cleanup_set;
  sigemptyset(&cleanup_set);
  for (const int signal_number : cleanup_signals)
    sigaddset(&cleanup_set, signal_number);
  ::sigprocmask(SIG_BLOCK, &cleanup_set, saved);
}

void restore_mask(const sigset_t* saved)
{
  ::sigprocmask(SIG_SETMASK, saved, nullptr);
}

std::string directory_of(const std::string& path)
{
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with repeated slashes and "." components dropped, so that
// "/dev//fd/./1" reads as "/dev/fd/1".
std::string tidy(const std::string& path)
{
  std::string out;
  std::string::size_type at = 0;
  while (at <= path.size()) {
    std::string::size_type end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!out.empty() || path[0] == '/') out += '/';
      out += part;
    }
    at = end + 1;
  }
  return out;
}

// A descriptor number written in decimal, or -1.
int descriptor_number(const std::string& text)
{
  if (text.empty() || text.size() > 9) return -1;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The descriptor that `path` names among the process's own, or -1. Both the
// usual spellings (they hold even where /proc is missing) and any path whose
// directory is the process's descriptor directory count.
int own_descriptor(const std::string& path, bool is_link)
{
  const std::string tidied = tidy(path);
  if (tidied == "/dev/stdin") return 0;
  if (tidied == "/dev/stdout") return 1;
  if (tidied == "/dev/stderr") return 2;
  const std::string directory = directory_of(tidied);
  const int number = descriptor_number(name_of(tidied));
  if (number < 0) return -1;
  const std::string pid = std::to_string(::getpid());
  const std::string own_dirs[] = {
      "/dev/fd", "/proc/self/fd", "/proc/thread-self/fd",
      "/proc/" + pid + "/fd", "/proc/" + pid + "/task/" + pid + "/fd"};
  if (std::find(std::begin(own_dirs), std::end(own_dirs), directory) !=
      std::end(own_dirs))
    return number;
  // The entries of a descriptor directory are links on Linux, so only a
  // link can be one reached through some other directory's name.
  if (!is_link) return -1;
  char* real = ::realpath(directory.c_str(), nullptr);
  if (real == nullptr) return -1;
  const std::string resolved = real;
  ::free(real);
  return resolved == own_dirs[3] || resolved == own_dirs[4] ? number : -1;
}

bool read_link(const std::string& path, std::string& link)
{
  // The size lstat reports may be stale by now, or wrong (/proc), so the
  // buffer grows until the whole text fits.
  for (std::size_t size = 256; size <= 1 << 16; size *= 2) {
    link.assign(size, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), size);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < size) {
      link.resize(static_cast<std::size_t>(length));
      return !link.empty();
    }
  }
  return false;
}

struct resolved_output {
  bool ok = false;
  int descriptor = -1;  // one of the process's own, when not -1
  std::string path;     // otherwise: no link, or not there yet
};

// Follows symbolic links by name, so a link stays a link and the text lands
// in its target, even in a target that does not exist yet. A chain that
// cannot be followed to its end fails, rather than have the link itself
// replaced.
resolved_output resolve_output(std::string path)
{
  resolved_output result;
  for (int hop = 0;; ++hop) {
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return result;
    const bool is_link = exists && S_ISLNK(info.st_mode);
    result.descriptor = own_descriptor(path, is_link);
    if (result.descriptor >= 0 || !is_link) {
      result.ok = true;
      result.path = path;
      return result;
    }
    std::string link;
    if (hop == max_link_hops || !read_link(path, link)) return result;
    if (link[0] == '/') {
      path = link;
    } else {
      path = directory_of(path);
      path += '/';
      path += link;
    }
  }
}

// The longest name the directory's file system takes, or the most a name
// can be. Linux says it without fpathconf, which would bring sscanf into
// the static binary.
std::size_t longest_name(int directory)
{
#ifdef __linux__
  struct statfs file_system {};
  if (::fstatfs(directory, &file_system) == 0 && file_system.f_namelen > 0)
    return static_cast<std::size_t>(file_system.f_namelen);
#else
  const long name_max = ::fpathconf(directory, _PC_NAME_MAX);
  if (name_max > 0) return static_cast<std::size_t>(name_max);
#endif
  return static_cast<std::size_t>(-1);
}

// The write end of one of the process's own descriptors, dup'ed so that
// closing the output leaves it to its owner; never reopened or truncated.
std::FILE* open_descriptor(int number)
{
  if (number == input_fd) return nullptr;  // not the caller's: the input's
  const int flags = ::fcntl(number, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return nullptr;
#ifdef O_PATH
  if ((flags & O_PATH) != 0) return nullptr;
#endif
  const int fd = ::fcntl(number, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nullptr;
  // "w" neither truncates nor, unlike "a", changes the shared file status.
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// Sets temp_name to a fresh name; called with the cleanup signals blocked.
void next_temp_name()
{
  if (name_seed == 0) {
    struct timespec now {};
    std::timespec_get(&now, TIME_UTC);
    // The stack's randomised place stands in for the process id: O_EXCL
    // settles any clash, this only makes one rare.
    name_seed =
        static_cast<unsigned long>(now.tv_nsec) ^
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&now)) << 4;
  }
  name_seed = name_seed * 6364136223846793005UL + 1442695040888963407UL;
  std::snprintf(temp_name, sizeof temp_name, ".borven-%012lx.tmp",
                name_seed >> 16 & 0xffffffffffffUL);
}

// A named temporary beside the target. It is recorded for the signal
// handler in the same blocked stretch that creates it, so no signal can
// come between and strand it.
int create_named_temp(mode_t mode)
{
  guard_temp_file();
  sigset_t saved;
  block_guarded(&saved);
  int fd = -1;
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    next_temp_name();
    fd = ::openat(target_dir, temp_name,
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd >= 0) temp_named = 1;
  restore_mask(&saved);
  return fd;
}

// A file without a name in the target's directory, or -1 where the system or
// the file system has none; naming it later goes through /proc.
int create_unnamed(mode_t mode)
{
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  const int fd =
      ::openat(target_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  unnamed_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (unnamed_fd >= 0) return fd;
  ::close(fd);
#else
  (void)mode;
#endif
  return -1;
}

// A replaced file keeps its mode and, for root, its owner. A file system
// that stores no modes gives every file the same one, so the check passes
// there; a mode it could store but did not fails the run.
bool keep_attributes(int fd, const struct stat& old)
{
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::geteuid() == 0) {
    // Changing the owner may clear the set-id bits: the mode comes after.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 || ::fstat(fd, &now) != 0 ||
        now.st_uid != old.st_uid || now.st_gid != old.st_gid)
      return false;
  }
  const mode_t wanted = old.st_mode & 07777;
  if ((now.st_mode & 07777) == wanted) return true;
  // A file system without modes may refuse this or accept it and change
  // nothing, so its result is not the test: the read-back is.
  ::fchmod(fd, wanted);
  return ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == wanted;
}

// Names the complete unnamed file. Where the target did not exist it takes
// the target's name at once, so not even SIGKILL can strand a name;
// otherwise a temporary name, renamed over the target right after.
bool name_unnamed_file(bool& published)
{
  const std::string fd_path = "/proc/self/fd/" + std::to_string(unnamed_fd);
  if (!target_existed) {
    if (::linkat(AT_FDCWD, fd_path.c_str(), target_dir, target_name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      published = true;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    next_temp_name();
    if (::linkat(AT_FDCWD, fd_path.c_str(), target_dir, temp_name,
                 AT_SYMLINK_FOLLOW) == 0) {
      temp_named = 1;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void remove_named_temp()
{
  if (temp_named == 0) return;
  sigset_t saved;
  block_guarded(&saved);
  ::unlinkat(target_dir, temp_name, 0);
  temp_named = 0;
  restore_mask(&saved);
}

}  // namespace

void prepare_run()
{
  // A write that fails through these must be seen as a failed write: the
  // output's is reported, the console's dropped. Neither may kill the run.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

std::FILE* open_input(const char* path)
{
  std::FILE* stream = std::fopen(path, "rb");
  // Opening a directory works here, but it has no bytes to give.
  if (stream != nullptr && (::fstat(::fileno(stream), &input_info) != 0 ||
                            S_ISDIR(input_info.st_mode))) {
    std::fclose(stream);
    return nullptr;
  }
  if (stream != nullptr) input_fd = ::fileno(stream);
  return stream;
}

bool is_same_file(std::FILE* stream, const char* path)
{
  struct stat open_info = input_info;  // the input's, read as it opened
  struct stat path_info {};
  return (::fileno(stream) == input_fd ||
          ::fstat(::fileno(stream), &open_info) == 0) &&
         S_ISREG(open_info.st_mode) && ::stat(path, &path_info) == 0 &&
         open_info.st_dev == path_info.st_dev &&
         open_info.st_ino == path_info.st_ino;
}

std::FILE* open_output(const char* path)
{
  // No file can ever stand at an empty name, so it could never be published.
  if (*path == '\0') return nullptr;
  const resolved_output output = resolve_output(path);
  if (!output.ok) return nullptr;
  if (output.descriptor >= 0) return open_descriptor(output.descriptor);

  target_name = name_of(output.path);
  if (target_name.empty()) return nullptr;  // "dir/" names a directory
#ifdef O_PATH
  constexpr int directory_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  target_dir = ::open(directory_of(output.path).c_str(), directory_flags);
  if (target_dir < 0) return nullptr;
  // Some file systems (FAT through FUSE) report a name longer than they take
  // as missing, and refuse it only when the finished file is renamed there.
  if (target_name.size() > _POSIX_NAME_MAX &&
      target_name.size() > longest_name(target_dir))
    return nullptr;

  struct stat info {};
  if (::fstatat(target_dir, target_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
      0) {
    if (S_ISLNK(info.st_mode)) return nullptr;  // made a link since
    // Devices, pipes and the like have no contents to protect.
    if (!S_ISREG(info.st_mode)) {
      const int fd = ::openat(target_dir, target_name.c_str(),
                              O_WRONLY | O_CLOEXEC | O_NOCTTY);
      ::close(target_dir);
      target_dir = -1;  // nothing to publish
      std::FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
      if (fd >= 0 && stream == nullptr) ::close(fd);
      return stream;
    }
    // Renaming would get round a file's missing write permission; asked
    // without opening it, so nothing watching the file sees it written.
    if (::faccessat(target_dir, target_name.c_str(), W_OK, AT_EACCESS) != 0)
      return nullptr;
    target_existed = true;
  } else if (errno != ENOENT) {
    return nullptr;
  }

  const mode_t mode = target_existed ? info.st_mode & 07777 : 0666;
  int fd = create_unnamed(mode);
  if (fd < 0) fd = create_named_temp(mode);
  if (fd < 0) return nullptr;
  std::FILE* stream = nullptr;
  if (!target_existed || keep_attributes(fd, info)) stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    ::close(fd);
    discard_output();
  }
  return stream;
}

void reserve_output(std::FILE* stream, std::uint64_t size)
{
#if defined(FALLOC_FL_KEEP_SIZE)
  // Only a new file of ours, and only a large one: for a small one the call
  // costs more than it saves. The room is set aside without changing the
  // size, so the file never holds more than was written.
  constexpr std::uint64_t worth_reserving = 1 << 20;
  if (target_dir < 0 || size < worth_reserving) return;
  ::fallocate(::fileno(stream), FALLOC_FL_KEEP_SIZE, 0,
              static_cast<off_t>(size));
#else
  (void)stream;
  (void)size;
#endif
}

bool commit_output()
{
  if (target_dir < 0) return true;  // a stream: written in place
  // From here on the run's result is decided by the calls below, not by a
  // signal: held until the process ends, a signal cannot turn a published
  // file into a reported failure.
  block_guarded(nullptr);
  if (unnamed_fd >= 0) {
    bool published = false;
    const bool named = name_unnamed_file(published);
    ::close(unnamed_fd);
    unnamed_fd = -1;
    if (!named) return false;
    if (published) return true;
  }
  // A link put in the target's place meanwhile must stay a link.
  struct stat info {};
  if (::fstatat(target_dir, target_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      S_ISLNK(info.st_mode))
    return false;
  if (::renameat(target_dir, temp_name, target_dir, target_name.c_str()) != 0)
    return false;
  temp_named = 0;
  return true;
}

void discard_output()
{
  if (unnamed_fd >= 0) ::close(unnamed_fd);  // its last link: the file goes
  unnamed_fd = -1;
  remove_named_temp();
}
