// POSIX side of the file handling: identity through device and inode, and a
// complete output published by linking or renaming a file made beside its
// target.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host_files.h"
#include "posix_output_path.h"
#include "posix_temp_file.h"

namespace {

// What open_output opened, so that the later steps know what publishing it
// takes.
enum class output_kind {
  none,        // nothing open
  descriptor,  // one of the process's own descriptors, written in place
  device,      // a device, pipe or the like at the path, written in place
  unnamed,     // a file without a name beside the target, named at the end
  named,       // a named temporary beside the target, renamed at the end
};

struct pending_output {
  output_kind kind = output_kind::none;
  // The output's directory, open, so that every later step names files in
  // it by short relative names: a target path near the system's length
  // limit still has room for a temporary name beside it.
  int directory = -1;
  std::string name;       // the target's name in that directory
  bool replaces = false;  // a regular file stood at the target
  // Where the system allows, the text goes to a file without a name, which
  // gets one only when complete: then even SIGKILL, which no handler sees,
  // leaves nothing behind.
  int unnamed_fd = -1;
};

// The one output of a run; the host functions below hand it to each step.
pending_output output;
int input_fd = -1;
struct stat input_info {};

// What stands at the resolved target, seen from its open directory.
enum class target_kind { unusable, missing, regular, in_place };

// The write end of one of the process's own descriptors, dup'ed so that
// closing the output leaves it to its owner; never reopened or truncated.
std::FILE* open_descriptor(pending_output& out, int number)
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
  if (stream == nullptr)
    ::close(fd);
  else
    out.kind = output_kind::descriptor;
  return stream;
}

// Opens the target's directory into `out` and says what stands at the
// target; `info` gets the file's status when one is there.
target_kind inspect_target(pending_output& out, const std::string& path,
                           struct stat& info)
{
  out.name = name_of(path);
  if (out.name.empty()) return target_kind::unusable;  // "dir/"
#ifdef O_PATH
  constexpr int directory_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  out.directory = ::open(directory_of(path).c_str(), directory_flags);
  if (out.directory < 0 || !name_fits(out.directory, out.name))
    return target_kind::unusable;
  if (::fstatat(out.directory, out.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
      0)
    return errno == ENOENT ? target_kind::missing : target_kind::unusable;
  if (S_ISLNK(info.st_mode)) return target_kind::unusable;  // made a link since
  // Devices, pipes and the like have no contents to protect.
  if (!S_ISREG(info.st_mode)) return target_kind::in_place;
  // Renaming would get round a file's missing write permission; asked
  // without opening it, so nothing watching the file sees it written.
  if (::faccessat(out.directory, out.name.c_str(), W_OK, AT_EACCESS) != 0)
    return target_kind::unusable;
  return target_kind::regular;
}

// Writes straight to what stands at the target: nothing to publish.
std::FILE* open_in_place(pending_output& out)
{
  const int fd = ::openat(out.directory, out.name.c_str(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY);
  ::close(out.directory);
  out.directory = -1;
  out.kind = output_kind::device;
  std::FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (fd >= 0 && stream == nullptr) ::close(fd);
  return stream;
}

// A file without a name in the target's directory, or -1 where the system or
// the file system has none; naming it later goes through /proc.
int create_unnamed(pending_output& out, mode_t mode)
{
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  const int fd =
      ::openat(out.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  out.unnamed_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (out.unnamed_fd >= 0) return fd;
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

// Drops the unpublished file: an unnamed one goes with its last descriptor,
// a named one is unlinked.
void drop_replacement(pending_output& out)
{
  if (out.unnamed_fd >= 0) ::close(out.unnamed_fd);
  out.unnamed_fd = -1;
  remove_named_temp();
}

// A fresh file beside the target, to be published over it once complete;
// `old` is the status of the file it replaces, if any.
std::FILE* prepare_replacement(pending_output& out, const struct stat* old)
{
  out.replaces = old != nullptr;
  const mode_t mode = old != nullptr ? old->st_mode & 07777 : 0666;
  int fd = create_unnamed(out, mode);
  if (fd >= 0) {
    out.kind = output_kind::unnamed;
  } else {
    fd = create_named_temp(out.directory, mode);
    if (fd < 0) return nullptr;
    out.kind = output_kind::named;
  }
  std::FILE* stream = nullptr;
  if (old == nullptr || keep_attributes(fd, *old)) stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    ::close(fd);
    drop_replacement(out);
  }
  return stream;
}

enum class naming { published, temp_named, failed };

// Names the complete unnamed file. Where the target did not exist it takes
// the target's name at once, so not even SIGKILL can strand a name;
// otherwise a temporary name, renamed over the target right after.
naming name_unnamed_file(const pending_output& out)
{
  const std::string fd_path = "/proc/self/fd/" + std::to_string(out.unnamed_fd);
  if (!out.replaces) {
    if (::linkat(AT_FDCWD, fd_path.c_str(), out.directory, out.name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0)
      return naming::published;
    if (errno != EEXIST) return naming::failed;
  }
  return link_named_temp(fd_path.c_str(), out.directory) ? naming::temp_named
                                                         : naming::failed;
}

// Puts the named temporary in the target's place.
bool rename_over_target(const pending_output& out)
{
  // A link put in the target's place meanwhile must stay a link.
  struct stat info {};
  if (::fstatat(out.directory, out.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      S_ISLNK(info.st_mode))
    return false;
  return rename_named_temp(out.name.c_str());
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

bool is_input_file(const char* path)
{
  struct stat path_info {};
  return input_fd >= 0 && S_ISREG(input_info.st_mode) &&
         ::stat(path, &path_info) == 0 &&
         input_info.st_dev == path_info.st_dev &&
         input_info.st_ino == path_info.st_ino;
}

std::FILE* open_output(const char* path)
{
  // No file can ever stand at an empty name, so it could never be published.
  if (*path == '\0') return nullptr;
  const resolved_output resolved = resolve_output(path);
  if (!resolved.ok) return nullptr;
  if (resolved.descriptor >= 0)
    return open_descriptor(output, resolved.descriptor);
  struct stat info {};
  switch (inspect_target(output, resolved.path, info)) {
    case target_kind::unusable:
      return nullptr;
    case target_kind::in_place:
      return open_in_place(output);
    case target_kind::missing:
      return prepare_replacement(output, nullptr);
    case target_kind::regular:
      return prepare_replacement(output, &info);
  }
  return nullptr;
}

void reserve_output(std::FILE* stream, std::uint64_t size)
{
#if defined(FALLOC_FL_KEEP_SIZE)
  // Only a new file of ours, and only a large one: for a small one the call
  // costs more than it saves. The room is set aside without changing the
  // size, so the file never holds more than was written.
  constexpr std::uint64_t worth_reserving = 1 << 20;
  const bool ours =
      output.kind == output_kind::unnamed || output.kind == output_kind::named;
  if (!ours || size < worth_reserving) return;
  ::fallocate(::fileno(stream), FALLOC_FL_KEEP_SIZE, 0,
              static_cast<off_t>(size));
#else
  (void)stream;
  (void)size;
#endif
}

bool commit_output()
{
  switch (output.kind) {
    case output_kind::none:
    case output_kind::descriptor:
    case output_kind::device:
      return true;  // written in place
    case output_kind::unnamed:
    case output_kind::named:
      break;
  }
  // From here on the run's result is decided by the calls below, not by a
  // signal: held until the process ends, a signal cannot turn a published
  // file into a reported failure.
  block_cleanup_signals(nullptr);
  if (output.kind == output_kind::unnamed) {
    const naming named = name_unnamed_file(output);
    ::close(output.unnamed_fd);
    output.unnamed_fd = -1;
    if (named != naming::temp_named) return named == naming::published;
    output.kind = output_kind::named;
  }
  return rename_over_target(output);
}

void discard_output() { drop_replacement(output); }
