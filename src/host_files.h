// What differs between hosts in handling the two files: identity, and
// publishing the output only once it is complete.
#pragma once

#include <cstdint>
#include <cstdio>

/// Sets up the process for a run, before anything is written.
void prepare_run();
/// Opens the input for binary reading; null when that fails or the path is a
/// directory.
std::FILE* open_input(const char* path);
/// True when the open input is a regular file and path names that same file.
bool is_input_file(const char* path);
/// Opens the output for binary writing: a fresh file beside a regular or
/// missing target; one of the process's own descriptors, shared, for a path
/// that names one; the path itself for anything else. Null on failure.
std::FILE* open_output(const char* path);
/// Asks the file system to set room aside for `size` bytes of a large output
/// that is written whole, so writing it is cheaper; a hint whose failure
/// changes nothing (a write that has no room still fails).
void reserve_output(std::FILE* stream, std::uint64_t size);
/// After the stream was closed without error: puts the text in place.
bool commit_output();
/// Removes the unpublished text, if any; the target stays as it was.
void discard_output();
