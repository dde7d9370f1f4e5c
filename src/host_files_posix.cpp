// POSIX side of the file handling: identity through device and inode, and a
// complete output published by linking or renaming a file made beside its
// target.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "host_files.h"
#include "posix_file_attributes.h"
#include "posix_output_path.h"
#include "posix_temp_file.h"
#include "run_control.h"
#include "tim_reader.h"

namespace {

// What open_output opened, so that the later steps know what publishing it
// takes.
enum class output_kind {
  none,         // nothing open
  descriptor,   // one of the process's own descriptors, written in place
  device,       // a device, pipe or the like at the path, written in place
  unnamed,      // a file without a name beside the target, named at the end
  named_later,  // a named temporary, made only at the first write of text
  named,        // a named temporary beside the target, renamed at the end
};

struct pending_output {
  output_kind kind = output_kind::none;
  // The output's directory, open, so that every later step names files in
  // it by short relative names: a target path near the system's length
  // limit still has room for a temporary name beside it.
  int directory = -1;
  std::string name;       // the target's name in that directory
  bool replaces = false;  // a regular file stood at the target
  struct stat old {};     // that file's status, when it did
  // Its attributes, read once before the input: parallel runs may replace
  // it before this run's temporary is made.
  std::vector<file_attribute> attributes;
  // Room to set aside once a named temporary is made.
  std::uint64_t reservation = 0;
  // Room was asked for in the new file, which may then be longer than its
  // text until publishing cuts it back, to the length counted here.
  bool reserved = false;
  std::uint64_t text_bytes = 0;
  // The new file, open for reading and writing past the stream's close:
  // where the system allows it has no name and gets one only when complete
  // (then even SIGKILL, which no handler sees, leaves nothing behind), and
  // its text can be read back to compare with the old file's.
  int new_fd = -1;
};

// The one output of a run; the host functions below hand it to each step.
pending_output output;
// Set by keep_identical_output; the tool itself never sets it.
bool keep_identical = false;
// The old file as last looked at, opened read-only where the caller may
// read it: the attributes and the TIM check share it.
int old_readable = -1;
// Set by judge_tim_by_whole_front.
bool whole_tim_front = false;
// The first bytes of the old file as last looked at, read once through its
// read-only descriptor: what the TIM check goes by, also after the
// descriptor is closed.
struct file_front {
  bool read = false;
  std::size_t got = 0;
  unsigned char bytes[tim_rule_bytes] = {};
};
file_front old_front;
std::string_view front_text()
{
  return {reinterpret_cast<const char*>(old_front.bytes), old_front.got};
}
int input_fd = -1;
struct stat input_info {};

// The output path as this run resolved it: the same-file check and
// open_output share the one resolution, so each link of the chain, and the
// name at its end, is asked about once.
std::string resolved_name;
bool path_resolved = false;
resolved_output resolved_path;
const resolved_output& output_path(const char* path)
{
  if (!path_resolved || resolved_name != path) {
    resolved_path = resolve_output(path);
    resolved_name = path;
    path_resolved = true;
  }
  return resolved_path;
}

// The write end of one of the process's own descriptors, dup'ed so that
// closing the output leaves it to its owner; never reopened or truncated.
std::FILE* open_descriptor(pending_output& out, int number)
{
  const std::string descriptor = "the descriptor " + std::to_string(number);
  if (number == input_fd) {  // not the caller's: the input's
    note_cause(out_name, descriptor + " is the input");
    return nullptr;
  }
  const int flags = ::fcntl(number, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    note_cause(out_name, descriptor + (flags < 0 ? " is not open"
                                                 : " is not open for writing"));
    return nullptr;
  }
#ifdef O_PATH
  if ((flags & O_PATH) != 0) {
    note_cause(out_name, descriptor + " is not open for writing");
    return nullptr;
  }
#endif
  const int fd = ::fcntl(number, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    note_system_cause(out_name, descriptor + " cannot be shared", errno);
    return nullptr;
  }
  // "w" neither truncates nor, unlike "a", changes the shared file status.
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    note_system_cause(out_name, errno);
    ::close(fd);
  } else {
    out.kind = output_kind::descriptor;
  }
  return stream;
}

// What stands at the resolved target, seen from its open directory;
// `vanished` for a name seen a moment ago and missing now.
enum class target_kind { unusable, missing, regular, in_place, vanished };

// How often a name that vanished is looked for again, and how long each
// pause is: another run's rename on some file systems (ntfs-3g) leaves the
// name missing for a moment.
constexpr int max_looks = 100;
constexpr long look_pause_ns = 1000000;
constexpr char fixed_cause[] =
    "an append-only or immutable file cannot be replaced";
// The pause between two looks.
void pause_a_moment()
{
  const struct timespec pause {
    0, look_pause_ns
  };
  ::nanosleep(&pause, nullptr);
}

// Why the kernel's protection of shared directories refuses `info` there.
const char* protection_cause(const struct stat& info)
{
  if (S_ISREG(info.st_mode))
    return "fs.protected_regular refuses another user's file in a sticky "
           "directory";
  if (S_ISFIFO(info.st_mode))
    return "fs.protected_fifos refuses another user's FIFO in a sticky "
           "directory";
  return "another user's device in a sticky world-writable directory is "
         "refused";
}

// Why renaming over the file `info` in `directory` would fail, told before
// anything is made; null where it would not.
const char* rename_refusal(const directory_facts& directory,
                           const struct stat& info, uid_t caller, bool fixed)
{
  if (sticky_keeps(directory.info, info, caller) && !may_override_sticky())
    return "cannot replace: the directory is sticky and the file belongs to "
           "another user";
  if (directory.append_only)
    return "cannot replace: the directory is append-only";
  if (directory.immutable) return "cannot replace: the directory is immutable";
  if (fixed) return fixed_cause;
  return nullptr;
}

// One look at the target. Every refusal the system would give later, at the
// rename or at a shell's `>`, is given here, before the input is read.
// `by_path`: the look that resolved the path, taken for this one rather than
// asking about the name again; what it saw is held to the file opened next
// (read_attributes, stream_in_place), and a mismatch looks again.
target_kind look_at_target(pending_output& out,
                           const directory_facts& directory, bool seen,
                           struct stat& info,
                           const resolved_output* by_path = nullptr)
{
  const char* const name = out.name.c_str();
  bool fixed = false;
  bool found = true;
  if (by_path != nullptr) {
    found = by_path->found;
    info = by_path->status;
    fixed = by_path->fixed;
  } else if (stat_name(out.directory, name, info, fixed) != 0) {
    if (errno != ENOENT) {
      note_system_cause(out_name, errno);
      return target_kind::unusable;
    }
    found = false;
  }
  if (!found) {
    if (seen) return target_kind::vanished;
    // Nothing can be added to an immutable directory.
    if (!directory.immutable) return target_kind::missing;
    note_cause(out_name, "no new file can be made in an immutable directory");
    return target_kind::unusable;
  }
  if (S_ISLNK(info.st_mode)) {  // made a link since
    note_cause(out_name, "was made a symbolic link meanwhile");
    return target_kind::unusable;
  }
  const uid_t caller = effective_user();
  if (open_is_protected(directory.info, info, caller)) {
    note_cause(out_name, protection_cause(info));
    return target_kind::unusable;
  }
  // Devices, pipes and the like have no contents to protect.
  if (!S_ISREG(info.st_mode)) return target_kind::in_place;
  // Renaming would get round a file's missing write permission; asked
  // without opening it, so nothing watching the file sees it written.
  if (::faccessat(out.directory, name, W_OK, AT_EACCESS) != 0) {
    if (errno == ENOENT) return target_kind::vanished;
    // An immutable file is refused here already, in the system's words.
    if (errno == EPERM && fixed)
      note_cause(out_name, fixed_cause);
    else
      note_system_cause(out_name, errno);
    return target_kind::unusable;
  }
  const char* const refusal = rename_refusal(directory, info, caller, fixed);
  if (refusal != nullptr) {
    note_cause(out_name, refusal);
    return target_kind::unusable;
  }
  // Read now, before the input, and of this same file.
  if (old_readable >= 0) ::close(old_readable);
  old_front = file_front{};
  switch (read_attributes(out.directory, out.name, info, out.attributes,
                          old_readable)) {
    case attributes_read::done:
      return target_kind::regular;
    case attributes_read::vanished:
      return target_kind::vanished;
    case attributes_read::failed:
      break;
  }
  return target_kind::unusable;
}

// Opens the target's directory into `out` and says what stands at the
// target; `info` gets the file's status when one is there.
target_kind inspect_target(pending_output& out, const resolved_output& target,
                           struct stat& info)
{
  const std::string& path = target.path;
  out.name = name_of(path);
  if (out.name.empty()) {  // "dir/"
    note_cause(out_name, "ends in a slash, so it names a directory");
    return target_kind::unusable;
  }
#ifdef O_PATH
  constexpr int directory_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  out.directory = ::open(directory_of(path).c_str(), directory_flags);
  directory_facts directory;
  if (out.directory < 0) {
    note_system_cause(out_name, errno);
    return target_kind::unusable;
  }
  if (!name_fits(out.directory, out.name)) {
    // In the system's words for the same name on other file systems.
    note_system_cause(out_name, ENAMETOOLONG);
    return target_kind::unusable;
  }
  if (!read_directory_facts(out.directory, directory)) {
    note_system_cause(out_name, "its directory cannot be read", errno);
    return target_kind::unusable;
  }
  // A name once seen is not taken for a missing one at once: another run's
  // rename can hide it for a moment, and a new file's mode would then be
  // published over the old file's. Missing after every look, it is gone (a
  // clean removed it), and the run makes it anew as a shell would.
  for (int look = 0; look < max_looks; ++look) {
    const target_kind kind = look_at_target(out, directory, look > 0, info,
                                            look == 0 ? &target : nullptr);
    if (kind != target_kind::vanished) return kind;
    pause_a_moment();
  }
  return target_kind::missing;
}

// A stream on `fd`, just opened for writing on what was `seen` a moment ago:
// a device, FIFO, pipe or socket written in place, nothing to publish. What
// is opened must still be that one, never a file put in its place.
std::FILE* stream_in_place(pending_output& out, int fd, const struct stat& seen)
{
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) ||
                  info.st_dev != seen.st_dev || info.st_ino != seen.st_ino)) {
    note_cause(out_name, "another file was put in its place meanwhile");
    ::close(fd);
    fd = -1;
  }
  out.kind = output_kind::device;
  std::FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (fd >= 0 && stream == nullptr) {
    note_system_cause(out_name, errno);
    ::close(fd);
  }
  return stream;
}

// Writes straight to what stands at the target, `seen` a moment ago.
std::FILE* open_in_place(pending_output& out, const struct stat& seen)
{
  const int fd = ::openat(out.directory, out.name.c_str(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0 && errno == EISDIR)
    note_cause(out_name, "is a directory");
  else if (fd < 0)
    note_system_cause(out_name, errno);
  ::close(out.directory);
  out.directory = -1;
  return stream_in_place(out, fd, seen);
}

// Another process's pipe, socket or device, reached as the kernel resolves
// the link.
std::FILE* open_magic_link(pending_output& out, const resolved_output& link)
{
  const int fd = ::open(link.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) note_system_cause(out_name, errno);
  return stream_in_place(out, fd, link.magic_target);
}

// A file without a name in the target's directory, kept in out.new_fd, and
// a stream on it; null where the system or the file system has none, or
// /proc is missing. Opened again through /proc, the stream has a descriptor
// of its own, whose close is checked before publishing while new_fd stays
// for the name: that one open also shows the file can be named through
// /proc at the end, and fopen asks nothing more, where fdopen reads the
// descriptor's flags. "r+", as "w" would truncate, which on ext4 marks the
// file for writing back at its close. Before the mode is set, so the owner
// may open it; a umask that denies the owner reading or writing still
// leaves a copy of the descriptor.
std::FILE* create_unnamed(pending_output& out, mode_t mode)
{
#ifdef O_TMPFILE
  const int fd =
      ::openat(out.directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* stream = std::fopen(descriptor_path(fd).c_str(), "r+be");
  if (stream == nullptr && errno == EACCES) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    stream = copy < 0 ? nullptr : ::fdopen(copy, "wb");
    if (copy >= 0 && stream == nullptr) ::close(copy);
  }
  if (stream != nullptr) {
    out.new_fd = fd;
    return stream;
  }
  ::close(fd);
#else
  (void)out;
  (void)mode;
#endif
  return nullptr;
}

// Drops the unpublished file: an unnamed one goes with its last descriptor,
// a named one is unlinked.
void drop_replacement(pending_output& out)
{
  if (out.new_fd >= 0) ::close(out.new_fd);
  out.new_fd = -1;
  remove_named_temp();
}

// A named temporary with what the old file had, made and checked; -1 when
// either fails, and then nothing is left.
int make_named_temp(const pending_output& out)
{
  const int fd = create_named_temp(out.directory, out.replaces ? 0600 : 0666);
  if (fd < 0 || !out.replaces || keep_attributes(fd, out.old, out.attributes))
    return fd;
  ::close(fd);
  remove_named_temp();
  return -1;
}

// A stream on a pipe nobody reads, for the named temporary to take over at
// the first write: until then a write fails rather than going anywhere.
std::FILE* placeholder_stream()
{
  int ends[2];
  if (::pipe(ends) != 0) {
    note_system_cause(out_name, "no pipe can be made", errno);
    return nullptr;
  }
  ::close(ends[0]);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  std::FILE* stream = ::fdopen(ends[1], "wb");
  if (stream == nullptr) {
    note_system_cause(out_name, errno);
    ::close(ends[1]);
  }
  return stream;
}

// A fresh file beside the target, to be published over it once complete;
// `old` is the status of the file it replaces, if any. Where the file
// system has no files without a name, the temporary's name would outlive a
// SIGKILL: it is made only when the first text is written, and everything
// that could refuse it (the directory, the mode, owner, ACL, attributes) is
// tried now on a probe that is removed at once.
std::FILE* prepare_replacement(pending_output& out, const struct stat* old)
{
  out.replaces = old != nullptr;
  if (old != nullptr) out.old = *old;
  std::FILE* stream = create_unnamed(out, out.replaces ? 0600 : 0666);
  if (stream == nullptr) {
    const int probe = make_named_temp(out);
    if (probe < 0) return nullptr;
    ::close(probe);
    remove_named_temp();
    out.kind = output_kind::named_later;
    return placeholder_stream();
  }
  out.kind = output_kind::unnamed;
  if (!out.replaces || keep_attributes(out.new_fd, out.old, out.attributes))
    return stream;
  std::fclose(stream);
  drop_replacement(out);
  return nullptr;
}

// Sets room aside for `size` bytes, an upper bound on the text, and grows
// the file to it; publishing cuts it back to the text (cut_to_text). A
// shrinking truncate frees the rest on every file system, while room kept
// past an unchanged size (FALLOC_FL_KEEP_SIZE) is freed by a truncate to
// that same size only where the file system chooses to (ext4 and tmpfs do).
// fallocate, not posix_fallocate, which writes zeros where the file system
// lacks the call. Only a new file of ours, and only a large one: for a
// small one the call costs more than it saves.
void reserve_room(pending_output& out, int fd, std::uint64_t size)
{
#ifdef __linux__
  if (size < worth_reserving) return;
  // Even a call that fails may have grown the file in part (ext4 allocates
  // piece by piece), so the cut is owed once it was made.
  out.reserved = true;
  ::fallocate(fd, 0, 0, static_cast<off_t>(size));
#else
  (void)out;
  (void)fd;
  (void)size;
#endif
}

// A new file given room is cut to the text written before it is published:
// a file with the room's zeros after its text must never be. The stream
// wrote from the start, and every piece it wrote was counted.
bool cut_to_text(const pending_output& out)
{
  if (!out.reserved) return true;
  if (::ftruncate(out.new_fd, static_cast<off_t>(out.text_bytes)) == 0)
    return true;
  note_system_cause(out_name, "the new file cannot be cut to its text", errno);
  return false;
}

// Up to `size` bytes of `fd` from `at` on, however short the reads are;
// fewer only at the end of the file or on an error.
std::size_t read_at(int fd, unsigned char* into, std::size_t size, off_t at)
{
  std::size_t got = 0;
  while (got < size) {
    const ssize_t part =
        ::pread(fd, into + got, size - got, at + static_cast<off_t>(got));
    if (part > 0)
      got += static_cast<std::size_t>(part);
    else if (part == 0 || errno != EINTR)
      break;
  }
  return got;
}

// The old file's first bytes through `fd`, the descriptor of the file the
// look at the target opened, unless they were read already; none where the
// caller may not read it (-1).
void read_old_front(int fd)
{
  if (old_front.read || fd < 0) return;
  old_front.got = read_at(fd, old_front.bytes, sizeof old_front.bytes, 0);
  old_front.read = true;
}

// The old file, compared with the text as the run flushes it: read back
// through some file systems (fusefat) a file just written gives zeros, so
// the new file is never read for this, and no copy of the text is kept.
struct text_comparison {
  int old_fd = -1;
  struct stat old_info {};
  off_t compared = 0;
  bool differs = false;
  int verdict = -1;  // once asked: 1 the same, 0 not
};
text_comparison comparison;

void stop_comparing(bool differs)
{
  if (comparison.old_fd >= 0) ::close(comparison.old_fd);
  comparison.old_fd = -1;
  comparison.differs = comparison.differs || differs;
}

// The very file the run looked at, opened for reading only; false when it is
// gone, another file or unreadable, which is taken as different.
bool open_old_for_comparison(const pending_output& out)
{
  // The descriptor the look at the target opened, where it is still open.
  comparison.old_fd =
      old_readable >= 0
          ? old_readable
          : ::openat(out.directory, out.name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  old_readable = -1;
  if (comparison.old_fd < 0) return false;
  // Only the very file the run looked at: another put in its place since,
  // however alike its text, is not the header the run was asked to keep.
  const struct stat& info = comparison.old_info;
  if (::fstat(comparison.old_fd, &comparison.old_info) != 0 ||
      !S_ISREG(info.st_mode) || info.st_dev != out.old.st_dev ||
      info.st_ino != out.old.st_ino)
    return false;
  // A raw run judges the old file by its front at its end, by when this
  // descriptor may be closed.
  read_old_front(comparison.old_fd);
  return true;
}

bool target_holds_new_text(const pending_output& out);

// True when the file at the target starts as a TIM does; one that cannot be
// read is not looked at. `keep_for_comparison`: the quiet step's comparison,
// or a raw output's, goes on with the same descriptor.
bool holds_tim(const pending_output& out, bool keep_for_comparison)
{
  read_old_front(old_readable);
  // Closed once read unless the comparison goes on with it: a FUSE file
  // system keeps a file that is open while it is renamed over under a
  // hidden name of its own.
  if (old_readable >= 0 && !keep_for_comparison) {
    ::close(old_readable);
    old_readable = -1;
  }
  if (!old_front.read) return false;
  // A raw CLUT may start 10 00 00 00 itself: an old file that holds this
  // run's very bytes is no image, and is left as it is.
  if (whole_tim_front)
    return starts_as_tim(front_text(), tim_rule::kind) &&
           !target_holds_new_text(out);
  return starts_as_tim(front_text(), tim_rule::identifier);
}

// A target that was missing when the run began may stand by its end
// (another run's header, or a file put there meanwhile): it is replaced
// only as an existing file would be, looked at again and with what it has
// given to the new file. False when it must not be replaced; true too when
// it is gone again.
bool adopt_appeared_target(pending_output& out)
{
  directory_facts directory;
  if (!read_directory_facts(out.directory, directory)) {
    note_system_cause(out_name, "its directory cannot be read", errno);
    return false;
  }
  for (int look = 0; look < max_looks; ++look) {
    struct stat info {};
    switch (look_at_target(out, directory, false, info)) {
      case target_kind::missing:
        return true;
      case target_kind::vanished:
        pause_a_moment();
        continue;
      case target_kind::regular:
        out.replaces = true;
        out.old = info;
        if (holds_tim(out, false)) {
          note_cause(out_name,
                     "a TIM image was put there meanwhile, which is never "
                     "replaced");
          return false;
        }
        return keep_attributes(out.new_fd, info, out.attributes);
      case target_kind::in_place:
        note_cause(out_name,
                   "something other than a file was put there "
                   "meanwhile");
        return false;
      case target_kind::unusable:
        return false;
    }
  }
  return true;  // gone again for good: the new file takes the name
}

enum class naming { published, temp_named, failed };

// Names the complete unnamed file. Where the target did not exist it takes
// the target's name at once, so not even SIGKILL can strand a name;
// otherwise a temporary name, renamed over the target right after.
naming name_unnamed_file(pending_output& out)
{
  const std::string fd_path = descriptor_path(out.new_fd);
  if (!out.replaces) {
    if (::linkat(AT_FDCWD, fd_path.c_str(), out.directory, out.name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0)
      return naming::published;
    if (errno != EEXIST) {
      note_system_cause(out_name, "the new file cannot take its name", errno);
      return naming::failed;
    }
    if (!adopt_appeared_target(out)) return naming::failed;
  }
  return link_named_temp(fd_path.c_str(), out.directory) ? naming::temp_named
                                                         : naming::failed;
}

// True when the file at the target is still the one compared, unchanged,
// and held exactly the text written.
bool target_holds_new_text(const pending_output& out)
{
  if (comparison.verdict >= 0) return comparison.verdict == 1;
  comparison.verdict = 0;
  if (comparison.differs || comparison.old_fd < 0) return false;
  struct stat now {};
  const bool same =
      ::fstat(comparison.old_fd, &now) == 0 &&
      now.st_size == comparison.compared &&
      now.st_size == comparison.old_info.st_size &&
      now.st_mtim.tv_sec == comparison.old_info.st_mtim.tv_sec &&
      now.st_mtim.tv_nsec == comparison.old_info.st_mtim.tv_nsec &&
      now.st_ctim.tv_sec == comparison.old_info.st_ctim.tv_sec &&
      now.st_ctim.tv_nsec == comparison.old_info.st_ctim.tv_nsec;
  struct stat at_name {};
  const bool still_there = ::fstatat(out.directory, out.name.c_str(), &at_name,
                                     AT_SYMLINK_NOFOLLOW) == 0 &&
                           at_name.st_dev == now.st_dev &&
                           at_name.st_ino == now.st_ino;
  stop_comparing(false);
  comparison.verdict = same && still_there ? 1 : 0;
  return comparison.verdict == 1;
}

// Puts the named temporary in the target's place.
bool rename_over_target(pending_output& out)
{
  // A link put in the target's place meanwhile must stay a link; a file put
  // where there was none is replaced only as an existing one would be.
  struct stat info {};
  if (::fstatat(out.directory, out.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      (S_ISLNK(info.st_mode) ||
       (!out.replaces && !adopt_appeared_target(out)))) {
    if (S_ISLNK(info.st_mode))
      note_cause(
          out_name,
          "was made a symbolic link meanwhile, and a link is never replaced");
    return false;
  }
  // Another run replacing the output can make this one meet a name missing
  // for a moment (ntfs-3g): tried again, as the first look was.
  for (int look = 1;; ++look) {
    if (rename_named_temp(out.name.c_str())) return true;
    if (errno != ENOENT || look == max_looks) {
      note_system_cause(out_name, "the new file cannot take its name", errno);
      return false;
    }
    pause_a_moment();
  }
}

}  // namespace

void keep_identical_output() { keep_identical = true; }

void compare_output_text(const char* text, std::size_t size)
{
  output.text_bytes += size;
  // The quiet step's comparison, and a raw output's, whose old file is a
  // TIM to protect only when it does not hold the new bytes already.
  if ((!keep_identical && !whole_tim_front) || !output.replaces ||
      comparison.differs)
    return;
  if (comparison.old_fd < 0 &&
      (comparison.compared != 0 || !open_old_for_comparison(output))) {
    stop_comparing(true);
    return;
  }
  // A raw output's old file that does not start as a TIM is replaced
  // whatever it holds: nothing more of it needs reading.
  if (!keep_identical && !starts_as_tim(front_text(), tim_rule::kind)) {
    stop_comparing(true);
    return;
  }
  constexpr std::size_t compare_block = 8192;
  unsigned char old_bytes[compare_block];
  for (std::size_t done = 0; done < size;) {
    const std::size_t want = std::min(size - done, compare_block);
    if (read_at(comparison.old_fd, old_bytes, want, comparison.compared) !=
            want ||
        std::memcmp(old_bytes, text + done, want) != 0) {
      stop_comparing(true);
      return;
    }
    done += want;
    comparison.compared += static_cast<off_t>(want);
  }
}

void judge_tim_by_whole_front() { whole_tim_front = true; }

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
  if (stream == nullptr) note_system_cause(path, errno);
  // Opening a directory works here, but it has no bytes to give.
  if (stream != nullptr && (::fstat(::fileno(stream), &input_info) != 0 ||
                            S_ISDIR(input_info.st_mode))) {
    if (S_ISDIR(input_info.st_mode))
      note_cause(path, "is a directory");
    else
      note_system_cause(path, errno);
    std::fclose(stream);
    return nullptr;
  }
  if (stream != nullptr) input_fd = ::fileno(stream);
  return stream;
}

// The end of the path's chain, as open_output will take it: a link's own
// status is never the one compared.
bool is_input_file(const char* path)
{
  if (input_fd < 0 || !S_ISREG(input_info.st_mode)) return false;
  const resolved_output& target = output_path(path);
  struct stat info {};
  if (target.descriptor >= 0) {
    if (::fstat(target.descriptor, &info) != 0) return false;
  } else if (target.magic_target.st_ino != 0) {
    info = target.magic_target;  // also where the link is refused
  } else if (target.found) {
    info = target.status;
  } else {
    return false;
  }
  return input_info.st_dev == info.st_dev && input_info.st_ino == info.st_ino;
}

std::string working_directory()
{
  std::vector<char> path(256);
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    path.resize(path.size() * 2);
  }
  return path.data();
}

file_identity identity_of(std::FILE* stream)
{
  struct stat info {};
  file_identity identity;
  if (::fstat(::fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
    return identity;
  identity.known = true;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

// Read-only, and only a regular file that the caller may read: nothing is
// opened for writing, no device or FIFO is touched.
bool output_replaces_tim()
{
  return output.replaces &&
         holds_tim(output, keep_identical || whole_tim_front);
}

std::FILE* open_output(const char* path)
{
  // No file can ever stand at an empty name, so it could never be published.
  if (*path == '\0') {
    note_cause(path, "an empty name names no file");
    return nullptr;
  }
  const resolved_output& resolved = output_path(path);
  if (!resolved.ok) {
    note_cause(path, resolved.cause);
    return nullptr;
  }
  // The quiet step keeps the console for the run's text and writes headers
  // to files only; decided here, on the path as this run resolved it, so
  // nothing swapped in after a look of the step's own can slip through.
  const bool build_step = console_captured();
  if (build_step && (resolved.descriptor == 1 || resolved.descriptor == 2)) {
    note_cause(path,
               "is the console, which the quiet step keeps for borven's text");
    return nullptr;
  }
  if (resolved.descriptor >= 0)
    return open_descriptor(output, resolved.descriptor);
  if (resolved.magic) {
    if (build_step) {
      note_cause(path, text_step_needs_a_file);
      return nullptr;
    }
    return open_magic_link(output, resolved);
  }
  struct stat info {};
  switch (inspect_target(output, resolved, info)) {
    case target_kind::unusable:
    case target_kind::vanished:
      return nullptr;
    case target_kind::in_place:
      if (build_step) {
        note_cause(path, text_step_needs_a_file);
        return nullptr;
      }
      return open_in_place(output, info);
    case target_kind::missing:
      return prepare_replacement(output, nullptr);
    case target_kind::regular:
      return prepare_replacement(output, &info);
  }
  return nullptr;
}

std::uint64_t input_bytes_left(std::FILE* stream)
{
  struct stat info {};
  const int fd = ::fileno(stream);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at < 0 || at > info.st_size
             ? 0
             : static_cast<std::uint64_t>(info.st_size - at);
}

void reserve_output(std::FILE* stream, std::uint64_t size)
{
  if (output.kind == output_kind::unnamed)
    reserve_room(output, ::fileno(stream), size);
  else if (output.kind == output_kind::named_later)
    output.reservation = size;
}

bool start_output_text(std::FILE* stream)
{
  if (output.kind != output_kind::named_later) return true;
  const int fd = make_named_temp(output);
  if (fd < 0) return false;
  output.kind = output_kind::named;
  reserve_room(output, fd, output.reservation);
  // The stream is unbuffered and nothing went through it yet: from now on
  // its descriptor is the temporary's. The temporary's own stays open, so
  // publishing can read the text back.
  output.new_fd = fd;
  const int stream_fd = ::fileno(stream);
  const bool moved = ::dup2(fd, stream_fd) == stream_fd;
  if (moved)
    ::fcntl(stream_fd, F_SETFD, FD_CLOEXEC);
  else
    note_system_cause(out_name, "the new file cannot take the stream's place",
                      errno);
  return moved;
}

bool commit_output()
{
  switch (output.kind) {
    case output_kind::none:
    case output_kind::descriptor:
    case output_kind::device:
      return true;  // written in place
    case output_kind::named_later:
      note_cause(out_name, "no text was ever written");
      return false;
    case output_kind::unnamed:
    case output_kind::named:
      break;
  }
  // From here on the run's result is decided by the calls below, not by a
  // signal: held until the process ends, a signal cannot turn a published
  // file into a reported failure.
  block_cleanup_signals_for_good();
  if ((keep_identical || whole_tim_front) && output.replaces &&
      target_holds_new_text(output)) {
    drop_replacement(output);
    return true;  // the old file already holds the text, untouched
  }
  // After that check, which reads only the old file: a dropped file needs
  // no cut.
  if (!cut_to_text(output)) return false;
  if (output.kind == output_kind::unnamed) {
    const naming named = name_unnamed_file(output);
    ::close(output.new_fd);
    output.new_fd = -1;
    if (named != naming::temp_named) return named == naming::published;
    output.kind = output_kind::named;
  }
  return rename_over_target(output);
}

void discard_output() { drop_replacement(output); }

// Nothing of the output before is left to drop but its descriptors. Once
// one was published the cleanup signals stay blocked, so the next output
// ends as the program decides, never halfway through by a signal.
void start_next_output()
{
  drop_replacement(output);
  if (output.directory >= 0) ::close(output.directory);
  output = pending_output{};
  if (old_readable >= 0) ::close(old_readable);
  old_readable = -1;
  old_front = file_front{};
  stop_comparing(false);
  comparison = text_comparison{};
}
