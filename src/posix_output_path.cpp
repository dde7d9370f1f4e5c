// Path and link resolution for the POSIX output: read-only questions about
// names, asked before anything is opened for writing.
#include "posix_output_path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

constexpr int max_link_hops = 40;  // as the kernel's own limit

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

bool read_link(const std::string& path, std::string& link)
{
  // The size lstat reports may be stale by now, or wrong (/proc), so the
  // buffer grows until the whole text fits.
  // errno says why for the caller's message, set here where the system
  // did not.
  for (std::size_t size = 256; size <= 1 << 16; size *= 2) {
    link.assign(size, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), size);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < size) {
      link.resize(static_cast<std::size_t>(length));
      if (link.empty()) errno = ENOENT;
      return !link.empty();
    }
  }
  errno = ENAMETOOLONG;
  return false;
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

}  // namespace

// So that "/dev//fd/./1" reads as "/dev/fd/1".
std::string tidy_path(const std::string& path)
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

bool can_name_descriptors()
{
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::string descriptor_path(int fd)
{
  return "/proc/self/fd/" + std::to_string(fd);
}

// Both the usual spellings (they hold even where /proc is missing) and any
// path whose directory is the process's descriptor directory count.
int own_descriptor(const std::string& path, bool is_link)
{
  const std::string tidied = tidy_path(path);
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

namespace {

// A link of /proc below its top (the top's are plain ones: self,
// thread-self, mounts, net, whose text is a path) leads where the kernel
// says, whatever its text reads: "pipe:[N]", or the name a file had before
// it was removed, with " (deleted)" after it.
bool is_magic_link(const std::string& path, const struct stat& directory)
{
#ifdef __linux__
  constexpr long proc_super_magic = 0x9fa0;
  constexpr ino_t proc_root_inode = 1;
  struct statfs file_system {};
  return directory.st_ino != proc_root_inode &&
         ::statfs(directory_of(path).c_str(), &file_system) == 0 &&
         file_system.f_type == proc_super_magic;
#else
  (void)path;
  (void)directory;
  return false;
#endif
}

// Another process's descriptor: a pipe, socket or device is written in
// place as a shell's `>` would; a regular file is refused, for writing it
// in place would not be atomic, and its link's text names no file.
resolved_output resolve_magic_link(const std::string& path)
{
  resolved_output result;
  if (::stat(path.c_str(), &result.magic_target) != 0) {
    result.cause = std::string(
                       "another process's descriptor that leads "
                       "nowhere: ") +
                   std::strerror(errno);
    return result;
  }
  if (S_ISREG(result.magic_target.st_mode) ||
      S_ISDIR(result.magic_target.st_mode)) {
    std::string text;
    read_link(path, text);
    result.cause =
        "is a link of /proc to an open " +
        std::string(S_ISDIR(result.magic_target.st_mode) ? "directory"
                                                         : "file") +
        " (" + text + "), which is written only through its own name";
    return result;
  }
  result.ok = true;
  result.magic = true;
  result.path = path;
  return result;
}

// Where a chain ends: one of the process's own descriptors, or `path` with
// what its last look saw, where something is there (`found`).
resolved_output end_of_chain(const std::string& path, int descriptor,
                             bool found, const struct stat& seen, bool fixed)
{
  resolved_output result;
  result.ok = true;
  result.descriptor = descriptor;
  result.path = path;
  if (descriptor < 0 && found) {
    result.found = true;
    result.status = seen;
    result.fixed = fixed;
  }
  return result;
}

}  // namespace

// By name, so a link stays a link and the text lands in its target, even in
// a target that does not exist yet. A chain that cannot be followed to its
// end fails, rather than have the link itself replaced.
resolved_output resolve_output(std::string path)
{
  resolved_output result;
  for (int hop = 0;; ++hop) {
    struct stat info {};
    bool fixed = false;
    const bool exists = stat_name(AT_FDCWD, path.c_str(), info, fixed) == 0;
    if (!exists && errno != ENOENT) {
      result.cause = std::strerror(errno);
      return result;
    }
    const bool is_link = exists && S_ISLNK(info.st_mode);
    // Before the link leads anywhere, a descriptor or a device included.
    struct stat directory {};
    if (is_link && ::stat(directory_of(path).c_str(), &directory) != 0) {
      result.cause =
          std::string("the directory of a link on the way cannot be read: ") +
          std::strerror(errno);
      return result;
    }
    if (is_link && link_is_protected(directory, info, effective_user())) {
      result.cause =
          "fs.protected_symlinks refuses to follow another user's link in a "
          "sticky directory";
      return result;
    }
    const int descriptor = own_descriptor(path, is_link);
    if (descriptor >= 0 || !is_link)
      return end_of_chain(path, descriptor, exists, info, fixed);
    if (is_magic_link(path, directory)) return resolve_magic_link(path);
    std::string link;
    if (hop == max_link_hops) {
      result.cause = "a link chain that cannot be followed: more than " +
                     std::to_string(max_link_hops) + " links";
      return result;
    }
    if (!read_link(path, link)) {
      result.cause = std::string("a link on the way cannot be read: ") +
                     std::strerror(errno);
      return result;
    }
    if (link[0] == '/') {
      path = link;
    } else {
      path = directory_of(path);
      path += '/';
      path += link;
    }
  }
}

// Some file systems (FAT through FUSE) report a name longer than they take
// as missing, and refuse it only when the finished file is renamed there.
bool name_fits(int directory, const std::string& name)
{
  return name.size() <= _POSIX_NAME_MAX ||
         name.size() <= longest_name(directory);
}

// Read only when a shared directory is met, so an ordinary run pays
// nothing for it.
int protection_setting(const char* name)
{
  constexpr int strictest = 2;
  const std::string path = std::string("/proc/sys/fs/") + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return strictest;
  char text[16] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0 || text[0] < '0' || text[0] > '9') return strictest;
  return text[0] - '0';
}

namespace {

bool shared_with_the_world(const struct stat& directory)
{
  constexpr mode_t sticky_and_writable = S_ISVTX | S_IWOTH;
  return (directory.st_mode & sticky_and_writable) == sticky_and_writable;
}

}  // namespace

// As the kernel's may_follow_link: root is not exempt, the protection is
// there for root's sake.
bool link_is_protected(const struct stat& directory, const struct stat& link,
                       uid_t caller, setting_reader setting)
{
  return link.st_uid != caller && shared_with_the_world(directory) &&
         link.st_uid != directory.st_uid && setting("protected_symlinks") != 0;
}

// As the kernel's may_create_in_sticky, which applies to a shell's `>`
// (O_CREAT) but not to the tool's own opens: a FIFO is opened without
// O_CREAT, and a regular file is not opened at all but renamed over.
bool open_is_protected(const struct stat& directory, const struct stat& file,
                       uid_t caller, setting_reader setting)
{
  if ((directory.st_mode & S_ISVTX) == 0 || file.st_uid == directory.st_uid ||
      file.st_uid == caller)
    return false;
  const char* const name = S_ISREG(file.st_mode)    ? "protected_regular"
                           : S_ISFIFO(file.st_mode) ? "protected_fifos"
                                                    : nullptr;
  if ((directory.st_mode & S_IWOTH) != 0)
    return name == nullptr || setting(name) >= 1;
  return (directory.st_mode & S_IWGRP) != 0 && name != nullptr &&
         setting(name) >= 2;
}

bool sticky_keeps(const struct stat& directory, const struct stat& file,
                  uid_t caller)
{
  return (directory.st_mode & S_ISVTX) != 0 && file.st_uid != caller &&
         directory.st_uid != caller;
}

// Asked by statx where the system has it: the flags come without opening
// anything.
bool read_directory_facts(int directory, directory_facts& facts)
{
#ifdef STATX_ATTR_APPEND
  struct statx status {};
  if (::statx(directory, "", AT_EMPTY_PATH, STATX_MODE | STATX_UID, &status) ==
      0) {
    facts.info.st_mode = status.stx_mode;
    facts.info.st_uid = status.stx_uid;
    facts.append_only = (status.stx_attributes & STATX_ATTR_APPEND) != 0;
    facts.immutable = (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    return true;
  }
#endif
  return ::fstat(directory, &facts.info) == 0;
}

// An append-only or immutable file cannot be renamed over.
bool file_is_fixed(int directory, const char* name)
{
#ifdef STATX_ATTR_APPEND
  struct statx status {};
  return ::statx(directory, name, AT_SYMLINK_NOFOLLOW, 0, &status) == 0 &&
         (status.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) !=
             0;
#else
  (void)directory;
  (void)name;
  return false;
#endif
}

int stat_name(int directory, const char* name, struct stat& info, bool& fixed)
{
  fixed = false;
#ifdef STATX_ATTR_APPEND
  // One look for both, where the kernel has statx; an emulator that lacks
  // it gets the two calls.
  struct statx status {};
  if (::statx(directory, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS,
              &status) == 0) {
    info = {};
    info.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
    info.st_ino = status.stx_ino;
    info.st_mode = status.stx_mode;
    info.st_nlink = status.stx_nlink;
    info.st_uid = status.stx_uid;
    info.st_gid = status.stx_gid;
    info.st_rdev = makedev(status.stx_rdev_major, status.stx_rdev_minor);
    info.st_size = static_cast<off_t>(status.stx_size);
    info.st_blksize = static_cast<blksize_t>(status.stx_blksize);
    info.st_blocks = static_cast<blkcnt_t>(status.stx_blocks);
    // A 32-bit host's time_t may be narrower than the kernel's stamps.
    const auto stamp = [](const struct statx_timestamp& t) {
      struct timespec time {};
      time.tv_sec = static_cast<time_t>(t.tv_sec);
      time.tv_nsec = static_cast<long>(t.tv_nsec);
      return time;
    };
    info.st_atim = stamp(status.stx_atime);
    info.st_mtim = stamp(status.stx_mtime);
    info.st_ctim = stamp(status.stx_ctime);
    fixed = (status.stx_attributes &
             (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
    return 0;
  }
  if (errno != ENOSYS) return -1;
#endif
  if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  fixed = file_is_fixed(directory, name);
  return 0;
}

// CAP_FOWNER, asked of the kernel: root without it is held by the sticky
// bit too.
bool may_override_sticky()
{
#ifdef __linux__
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) == 0)
    return (data[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
#endif
  return effective_user() == 0;
}

// The tool never changes its user, and each of the checks that needs it
// would otherwise ask again.
uid_t effective_user()
{
  static const uid_t user = ::geteuid();
  return user;
}
