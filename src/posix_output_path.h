// Where a POSIX output path leads: its tidy spelling, the process's own
// descriptors it may name, the links it goes through, the names its
// directory takes. Nothing here opens or changes the output.
#pragma once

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

/// Where an output path leads once its symbolic links are followed.
struct resolved_output {
  bool ok = false;      // false: the chain cannot be followed to its end
  int descriptor = -1;  // one of the process's own, when not -1
  std::string path;     // otherwise: no link, or not there yet
};
/// Follows the links of `path` by name, to a target that need not exist.
resolved_output resolve_output(std::string path);

/// True when the file system of the open `directory` takes `name`.
bool name_fits(int directory, const std::string& name);
