// Where a POSIX output path leads: its tidy spelling, the process's own
// descriptors it may name, the links it goes through, the names its
// directory takes, the kernel's rules for shared directories on the way,
// and the flags that keep a file from being replaced. Nothing here opens or
// changes the output.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

/// The path with repeated slashes and "." components dropped.
std::string tidy_path(const std::string& path);
/// The directory part of `path`: "." for a bare name, "/" at the root.
std::string directory_of(const std::string& path);
/// The part of `path` after its last slash; empty for "dir/".
std::string name_of(const std::string& path);
/// The descriptor `path` names among the process's own, or -1; `is_link`
/// says whether the path is a symbolic link itself.
int own_descriptor(const std::string& path, bool is_link);

/// Whether /proc/self/fd can be used to reach an open file by name; asked
/// once per run.
bool can_name_descriptors();
/// The /proc/self/fd name of descriptor `fd`.
std::string descriptor_path(int fd);

/// Where an output path leads once its symbolic links are followed.
struct resolved_output {
  bool ok = false;      // false: the chain cannot be followed to its end
  int descriptor = -1;  // one of the process's own, when not -1
  std::string path;     // otherwise: no link, or not there yet
  std::string cause;    // when not ok: why, in words for the user
  /// `path` is a link of /proc whose text only describes what it leads to
  /// (another process's descriptor): a pipe, socket or device, reached by
  /// opening `path` itself, as the kernel resolves it.
  bool magic = false;
  struct stat magic_target {};  // what the kernel found there
  /// Otherwise, what stands at `path` as the last look of the chain saw it,
  /// a link not followed: whether anything does, its status and whether it
  /// is append-only or immutable. The first look at the target is this one.
  bool found = false;
  struct stat status {};
  bool fixed = false;
};
/// Follows the links of `path` by name, to a target that need not exist;
/// refuses a link the kernel would not follow (link_is_protected).
resolved_output resolve_output(std::string path);

/// The value of the kernel setting /proc/sys/fs/`name` (protected_symlinks
/// and the like); 2, the strictest, where it cannot be read.
int protection_setting(const char* name);
/// Where the rules below read the settings: protection_setting, or a
/// stand-in in tests.
using setting_reader = int (*)(const char* name);
/// True where fs.protected_symlinks keeps a process of effective user
/// `caller` from following `link`, a symbolic link in `directory`.
bool link_is_protected(const struct stat& directory, const struct stat& link,
                       uid_t caller,
                       setting_reader setting = protection_setting);
/// True where the kernel refuses a shell's `>` by `caller` on `file`, which
/// stands in `directory`: fs.protected_regular and fs.protected_fifos, and
/// other files in a sticky world-writable directory at any setting.
bool open_is_protected(const struct stat& directory, const struct stat& file,
                       uid_t caller,
                       setting_reader setting = protection_setting);
/// True where the sticky bit of `directory` lets only a privileged
/// `caller` rename over or remove `file`.
bool sticky_keeps(const struct stat& directory, const struct stat& file,
                  uid_t caller);
/// True where the process may rename over what sticky_keeps keeps.
bool may_override_sticky();
/// The process's effective user, asked of the system once per run.
uid_t effective_user();

/// An output directory's mode and owner, and the flags that refuse changes.
struct directory_facts {
  struct stat info {};
  bool append_only = false;  // nothing in it may be renamed or removed
  bool immutable = false;    // nothing in it may change at all
};
/// The facts of the open `directory`; false when they cannot be read.
bool read_directory_facts(int directory, directory_facts& facts);
/// True when `name` in `directory` is append-only or immutable.
bool file_is_fixed(int directory, const char* name);
/// fstatat of `name` in `directory`, not following a link, with whether it
/// is append-only or immutable in the same look; -1 and errno on failure.
int stat_name(int directory, const char* name, struct stat& info, bool& fixed);

/// True when the file system of the open `directory` takes `name`.
bool name_fits(int directory, const std::string& name);
