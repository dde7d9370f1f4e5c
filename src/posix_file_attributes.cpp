// The attributes a replaced POSIX output file keeps: its extended ones (the
// ACL among them) as the system lists them, and its mode, owner and group by
// the rules that keep a header from handing on more than the old file had.
#include "posix_file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "posix_output_path.h"
#include "run_control.h"

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

#if defined(__linux__)
// Copied: user.* (the user's own notes; NTFS streams through ntfs-3g) and
// system.* (the ACL, in the form the file system keeps it, such as
// system.posix_acl_access or system.nfs4_acl). Left to the system:
// security.* (a label its policy gives each new file, or file capabilities,
// which like a set-user-ID bit must never reach a header) and trusted.*
// (kept by system services for their own ends); both need privileges.
bool is_kept_name(const std::string& name)
{
  return name.compare(0, 9, "security.") != 0 &&
         name.compare(0, 8, "trusted.") != 0;
}

constexpr char posix_acl_name[] = "system.posix_acl_access";

// The names listed at `path`, or of `fd` when path is null; false when
// they cannot be listed. A file system without attributes lists none.
bool list_names(const char* path, int fd, std::vector<std::string>& names)
{
  std::string list(256, '\0');
  for (;;) {
    const ssize_t got = path != nullptr
                            ? ::listxattr(path, list.data(), list.size())
                            : ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno == ENOTSUP || errno == ENOSYS) return true;
    if (errno != ERANGE) return false;
    list.resize(list.size() * 4);
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::string name = list.substr(at, list.find('\0', at) - at);
    at += name.size() + 1;
    if (!name.empty() && is_kept_name(name)) names.push_back(name);
  }
  return true;
}

bool has_name(const std::vector<file_attribute>& attributes,
              const std::string& name)
{
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const file_attribute& a) { return a.name == name; });
}

// Gives the new file the old one's attributes and takes away any other it
// got (a default ACL of the directory gives it one); the ACL goes only in
// the call whose `acl_turn` is true, the rest in the other.
bool copy_attributes(int fd, const std::vector<file_attribute>& attributes,
                     bool acl_turn)
{
  if (!acl_turn) {
    std::vector<std::string> present;
    if (!list_names(nullptr, fd, present)) {
      note_system_cause(out_name, "the new file's attributes cannot be listed",
                        errno);
      return false;
    }
    for (const std::string& name : present)
      if (!has_name(attributes, name) &&
          ::fremovexattr(fd, name.c_str()) != 0) {
        note_system_cause(out_name,
                          "the new file cannot drop the attribute " + name +
                              " that the old file lacks",
                          errno);
        return false;
      }
  }
  for (const file_attribute& a : attributes)
    if ((a.name == posix_acl_name) == acl_turn &&
        ::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) !=
            0) {
      note_system_cause(out_name,
                        acl_turn ? std::string("the new file cannot keep the "
                                               "old file's ACL")
                                 : "the new file cannot keep the old file's "
                                   "attribute " +
                                       a.name,
                        errno);
      return false;
    }
  return true;
}
#else
// Other systems spell the attribute calls their own way; only the mode and
// the owner are kept there.
constexpr char posix_acl_name[] = "";
bool has_name(const std::vector<file_attribute>&, const char*) { return false; }
bool copy_attributes(int, const std::vector<file_attribute>&, bool)
{
  return true;
}
#endif

std::string octal_mode(mode_t mode)
{
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

#if defined(__linux__)
// Through /proc an O_PATH descriptor serves, so that a write-only file needs
// no open; without /proc the file is opened for reading.
namespace {

// The value of `kept`'s attribute, through `path` where the descriptor is
// one that cannot be read (O_PATH), else through `fd`; false on a failure.
bool read_value(const char* path, int fd, file_attribute& kept)
{
  kept.value.assign(256, '\0');
  ssize_t got;
  while ((got = path != nullptr
                    ? ::getxattr(path, kept.name.c_str(), kept.value.data(),
                                 kept.value.size())
                    : ::fgetxattr(fd, kept.name.c_str(), kept.value.data(),
                                  kept.value.size())) < 0 &&
         errno == ERANGE)
    kept.value.resize(kept.value.size() * 4);
  if (got < 0) return false;
  kept.value.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace

attributes_read read_attributes(int directory, const std::string& name,
                                const struct stat& seen,
                                std::vector<file_attribute>& attributes,
                                int& readable)
{
  attributes.clear();
  readable = -1;
  // Read-only where the caller may read it: the same descriptor then serves
  // the TIM check, one open for both. A file the caller may not read (a
  // write-only one) is reached without opening it, through /proc.
  int fd = ::openat(directory, name.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  const bool through_proc =
      fd < 0 && (errno == EACCES || errno == EPERM) && can_name_descriptors();
  if (through_proc)
    fd = ::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return attributes_read::vanished;
    note_system_cause(out_name, "the old file's attributes cannot be read",
                      errno);
    return attributes_read::failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_dev != seen.st_dev ||
      info.st_ino != seen.st_ino) {
    ::close(fd);
    return attributes_read::vanished;  // replaced by another run since
  }
  const std::string proc_path = through_proc ? descriptor_path(fd) : "";
  const char* path = through_proc ? proc_path.c_str() : nullptr;
  std::vector<std::string> names;
  bool ok = list_names(path, fd, names);
  for (std::size_t i = 0; ok && i < names.size(); ++i) {
    attributes.push_back(file_attribute{names[i], std::string()});
    ok = read_value(path, fd, attributes.back());
  }
  // Through a file system that names files by path (FUSE), a file that
  // was renamed over meanwhile has no attributes to list any more.
  const bool gone = !ok && errno == ENOENT;
  if (!ok && !gone)
    note_system_cause(out_name, "the old file's attributes cannot be read",
                      errno);
  if (ok && !through_proc) {
    readable = fd;
    return attributes_read::done;
  }
  ::close(fd);
  if (ok) return attributes_read::done;
  return gone ? attributes_read::vanished : attributes_read::failed;
}
#else
attributes_read read_attributes(int, const std::string&, const struct stat&,
                                std::vector<file_attribute>& attributes,
                                int& readable)
{
  attributes.clear();
  readable = -1;
  return attributes_read::done;
}
#endif

namespace {

// Whether the caller's effective or supplementary groups hold `group`.
bool in_group(gid_t group)
{
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) !=
                        groups.begin() + got;
}

}  // namespace

// A replaced file keeps its mode, ACL and attributes, its owner for root
// and its group for root or a member of it (doc/reference.md, "An
// existing output file"). A file system that stores no modes gives every
// file the same one, so the check passes there; a mode or attribute it
// could store but did not fails the run.
bool keep_attributes(int fd, const struct stat& old,
                     const std::vector<file_attribute>& attributes)
{
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    note_system_cause(out_name, errno);
    return false;
  }
  // A set-user-ID bit on a header would be a program that runs as its owner.
  mode_t wanted = old.st_mode & 07777 & ~mode_t{S_ISUID};
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Changing the owner may clear the set-id bits: the mode comes after.
    if (effective_user() == 0) {
      if (::fchown(fd, old.st_uid, old.st_gid) != 0 || ::fstat(fd, &now) != 0) {
        note_system_cause(out_name,
                          "the new file cannot keep the old file's owner and "
                          "group",
                          errno);
        return false;
      }
      if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        note_cause(out_name,
                   "the new file cannot keep the old file's owner and group");
        return false;
      }
    } else if (now.st_gid != old.st_gid &&
               (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 ||
                ::fstat(fd, &now) != 0 || now.st_gid != old.st_gid)) {
      // The file is now of the user's own group, whose members had only
      // what others had: the set-group-ID bit would hand that group on, and
      // the group's bits give them no more than others get.
      const mode_t as_others = (wanted & S_IRWXO) << 3;
      wanted &= ~mode_t{S_ISGID} & (~mode_t{S_IRWXG} | as_others);
    }
  }
  // Outside the file's group a user cannot set its set-group-ID bit (the
  // kernel drops it in fchmod), even where the group came with a
  // set-group-ID directory: the group and its bits stay, that bit does not.
  if (effective_user() != 0 && (wanted & S_ISGID) != 0 && !in_group(now.st_gid))
    wanted &= ~mode_t{S_ISGID};
  // The file was made for its owner alone; with an ACL coming, the group's
  // and others' bits are the ACL's to give, after the mode (a mode set after
  // it would recompute its mask), so no one has more access meanwhile.
  const bool has_acl = has_name(attributes, posix_acl_name);
  if (!copy_attributes(fd, attributes, false)) return false;
  const mode_t first = has_acl ? wanted & ~mode_t{077} : wanted;
  // A file system without modes may refuse this or accept it and change
  // nothing, so its result is not the test: the read-back is.
  if ((now.st_mode & 07777) != first) ::fchmod(fd, first);
  if (!copy_attributes(fd, attributes, true)) return false;
  if (::fstat(fd, &now) != 0) {
    note_system_cause(out_name, errno);
    return false;
  }
  if ((now.st_mode & 07777) == wanted) return true;
  note_cause(out_name, "the new file cannot keep the mode " +
                           octal_mode(wanted) + ": it has " +
                           octal_mode(now.st_mode));
  return false;
}
