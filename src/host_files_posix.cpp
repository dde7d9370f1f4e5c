// POSIX side of the file handling: identity through device and inode, and a
// complete output published by renaming a file made beside its target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "host_files.h"

namespace {

constexpr int max_link_hops = 40;  // as the kernel's own limit
constexpr int max_name_tries = 100;

std::string target_path;
std::string temp_path;
// What a signal handler may read: set only while the temporary file has a
// name.
const char* volatile pending_temp = nullptr;
// Where the system allows, the text goes to a file without a name, which
// gets one only when complete: then even SIGKILL, which no handler sees,
// leaves nothing behind. Kept open past the stream's close to name the file.
int unnamed_fd = -1;
unsigned long name_seed = 0;

constexpr int guarded_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

extern "C" void remove_temp_and_reraise(int signal_number)
{
  const char* temp = pending_temp;
  if (temp != nullptr) ::unlink(temp);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// An interrupted build must not leave a stray temporary file behind.
void guard_temp_file()
{
  for (const int signal_number : guarded_signals) {
    struct sigaction action {};
    action.sa_handler = remove_temp_and_reraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

std::string directory_of(const std::string& path)
{
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links by name, so a link stays a link and the text lands
// in its target, even in a target that does not exist yet.
std::string follow_links(std::string path)
{
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) break;
    link.resize(static_cast<std::size_t>(length));
    if (link[0] == '/') {
      path = link;
    } else {
      path = directory_of(path);
      path += '/';
      path += link;
    }
  }
  return path;
}

// Sets temp_path to a fresh name in `directory`.
void next_temp_name(const std::string& directory)
{
  if (name_seed == 0) {
    struct timespec now {};
    std::timespec_get(&now, TIME_UTC);
    name_seed = static_cast<unsigned long>(now.tv_nsec) ^
                static_cast<unsigned long>(::getpid()) << 20;
  }
  name_seed = name_seed * 6364136223846793005UL + 1442695040888963407UL;
  char name[40];
  std::snprintf(name, sizeof name, "/.borven-%012lx.tmp",
                name_seed >> 16 & 0xffffffffffffUL);
  temp_path = directory + name;
}

int create_temp_beside(const std::string& target, mode_t mode)
{
  const std::string directory = directory_of(target);
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    next_temp_name(directory);
    const int fd = ::open(temp_path.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A file without a name in the target's directory, or -1 where the system or
// the file system has none; naming it later goes through /proc.
int create_unnamed_beside(const std::string& target, mode_t mode)
{
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  const int fd = ::open(directory_of(target).c_str(),
                        O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  unnamed_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (unnamed_fd >= 0) return fd;
  ::close(fd);
#else
  (void)target;
  (void)mode;
#endif
  return -1;
}

// Gives the complete unnamed file its temporary name beside the target.
bool name_unnamed_file()
{
  const std::string directory = directory_of(target_path);
  const std::string fd_path = "/proc/self/fd/" + std::to_string(unnamed_fd);
  // A signal between the link and pending_temp would strand the name.
  sigset_t guarded;
  sigset_t saved;
  sigemptyset(&guarded);
  for (const int signal_number : guarded_signals)
    sigaddset(&guarded, signal_number);
  ::sigprocmask(SIG_BLOCK, &guarded, &saved);
  bool named = false;
  for (int attempt = 0; attempt < max_name_tries && !named; ++attempt) {
    next_temp_name(directory);
    named = ::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, temp_path.c_str(),
                     AT_SYMLINK_FOLLOW) == 0;
    if (!named && errno != EEXIST) break;
  }
  if (named) pending_temp = temp_path.c_str();
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  return named;
}

}  // namespace

std::FILE* open_input(const char* path)
{
  std::FILE* stream = std::fopen(path, "rb");
  struct stat info {};
  // Opening a directory works here, but it has no bytes to give.
  if (stream != nullptr &&
      (::fstat(::fileno(stream), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

bool is_same_file(std::FILE* stream, const char* path)
{
  struct stat open_info {};
  struct stat path_info {};
  return ::fstat(::fileno(stream), &open_info) == 0 &&
         S_ISREG(open_info.st_mode) && ::stat(path, &path_info) == 0 &&
         open_info.st_dev == path_info.st_dev &&
         open_info.st_ino == path_info.st_ino;
}

std::FILE* open_output(const char* path)
{
  // No file can ever stand at an empty name, so it could never be published.
  if (*path == '\0') return nullptr;
  target_path = follow_links(path);
  struct stat info {};
  bool replacing = false;
  mode_t mode = 0666;  // narrowed by the umask, as for any new file
  if (::stat(target_path.c_str(), &info) == 0) {
    // Devices, pipes and the like have no contents to protect.
    if (!S_ISREG(info.st_mode)) return std::fopen(path, "wb");
    // Renaming would get round a file's missing write permission.
    const int probe = ::open(target_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return nullptr;
    ::close(probe);
    replacing = true;
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return nullptr;
  }

  guard_temp_file();
  int fd = create_unnamed_beside(target_path, mode);
  if (fd < 0) {
    fd = create_temp_beside(target_path, mode);
    if (fd < 0) return nullptr;
    pending_temp = temp_path.c_str();
  }
  if (replacing) ::fchmod(fd, mode);  // the umask must not narrow them
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    ::close(fd);
    discard_output();
  }
  return stream;
}

bool commit_output()
{
  if (unnamed_fd >= 0) {
    const bool named = name_unnamed_file();
    ::close(unnamed_fd);
    unnamed_fd = -1;
    if (!named) return false;
  }
  if (pending_temp == nullptr) return true;
  if (::rename(temp_path.c_str(), target_path.c_str()) != 0) return false;
  pending_temp = nullptr;
  return true;
}

void discard_output()
{
  if (unnamed_fd >= 0) ::close(unnamed_fd);  // its last link: the file goes
  unnamed_fd = -1;
  if (pending_temp == nullptr) return;
  ::unlink(temp_path.c_str());
  pending_temp = nullptr;
}
