// What a replaced POSIX output file keeps: the old file's attributes, read
// before the input, given to the new file before any text goes in.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

/// An extended attribute as read from a file: its name and its bytes.
struct file_attribute {
  std::string name;
  std::string value;
};

/// How reading the old file's attributes ended.
enum class attributes_read {
  done,      // every kept one read
  failed,    // one cannot be read, so it cannot be kept
  vanished,  // another file stands at the name by now
};

/// The kept attributes of `name` in `directory`, if it is still `seen`.
/// Where the caller may read the file, `readable` gets the read-only
/// descriptor it was read through (the caller closes it); else -1.
attributes_read read_attributes(int directory, const std::string& name,
                                const struct stat& seen,
                                std::vector<file_attribute>& attributes,
                                int& readable);

/// Gives `fd` the kept mode, owner and attributes of `old`; false if any fail.
bool keep_attributes(int fd, const struct stat& old,
                     const std::vector<file_attribute>& attributes);
