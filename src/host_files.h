// What differs between hosts in handling the two files: identity, and
// publishing the output only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/// Has commit_output leave an existing regular file that already holds the
/// new text exactly as it is, time stamp included, and drop the new file; for
/// a build step whose build tool looks at the time stamp again. Before a run.
void keep_identical_output();
/// Hands the host each piece of text as it goes to the output, in order,
/// for keep_identical_output's comparison with the old file and the length
/// a new file given room is cut back to.
void compare_output_text(const char* text, std::size_t size);
/// Sets up the process for a run, before anything is written.
void prepare_run();
/// Opens the input for binary reading; null when that fails or the path is a
/// directory.
std::FILE* open_input(const char* path);
/// True when the open input is a regular file and path names that same file.
bool is_input_file(const char* path);
/// Who a file is, by what that same-file check compares: device and inode
/// on POSIX, volume serial number and file index on Windows.
struct file_identity {
  bool known = false;  // false for anything but a regular file (a pipe)
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};
/// The process's working directory as the file functions take names (WTF-8
/// on Windows); empty when the system cannot tell it.
std::string working_directory();
/// The identity of the file open as `stream`.
file_identity identity_of(std::FILE* stream);
/// True when open_output found a regular file at the target that starts
/// with the TIM identifier; it is only read, and only when it can be.
bool output_replaces_tim();
/// From now on output_replaces_tim judges the old file by tim_rule::kind,
/// and a file that holds the new text already is left as it is: for an
/// output whose own first bytes may be a TIM's. Before open_output; the
/// check is then made once the text is complete.
void judge_tim_by_whole_front();
/// Opens the output for binary writing: a fresh file beside a regular or
/// missing target; one of the process's own descriptors, shared, for a path
/// that names one; the path itself for anything else. Null on failure; so
/// too, under the quiet step, for anything but a file.
std::FILE* open_output(const char* path);
/// Why the quiet step refuses an output that is not a file, or names a device.
inline constexpr char text_quiet_files_only[] =
    "the quiet step writes headers to files only";
inline constexpr char text_step_needs_a_file[] =
    "is not a regular file: the quiet step writes headers to files only";
/// Bytes the input stream can still deliver: what is left of a regular file;
/// 0 for a pipe, a device or the like, whose length nobody knows.
std::uint64_t input_bytes_left(std::FILE* stream);
/// Outputs shorter than this are never given room in advance: for them the
/// call costs more than it saves, and the input's length need not be asked.
inline constexpr std::uint64_t worth_reserving = 1 << 20;
/// Asks the file system to set room aside for `size` bytes of a large output
/// that is written whole, so writing it is cheaper; a hint whose failure
/// changes nothing (a write that has no room still fails).
void reserve_output(std::FILE* stream, std::uint64_t size);
/// Called before the first write to the output stream: makes a file held
/// back until text comes; false when that fails.
bool start_output_text(std::FILE* stream);
/// After the stream was closed without error: puts the text in place.
bool commit_output();
/// Removes the unpublished text, if any; the target stays as it was.
void discard_output();
/// After commit_output or discard_output, the stream closed: forgets that
/// output, so open_output can start another, for a program with several
/// outputs published one after another. Once one is published no signal or
/// console break ends the run any more (see commit_output): the program
/// then says itself which outputs stand.
void start_next_output();
