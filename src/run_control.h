// Entry of the tool: owns the two streams and every exit of a run; only a
// signal or a console break, seen by the host files' handlers, ends it
// elsewhere.
#pragma once

#include <cstdio>

/// Input TIM stream; null until opened, closed only by close_and_exit.
extern std::FILE* in_file;
/// Output text stream; null until opened, closed only by close_and_exit.
extern std::FILE* out_file;
/// The input's and the output's path as given, for the lines that name them;
/// empty until the command line is read.
extern const char* in_name;
extern const char* out_name;

// Every line the tool prints besides the banner and the CLUT report.
inline constexpr char text_usage[] = "\nBORVEN <infile> <outfile> <label>\n";
// --help's first line, above the options.
inline constexpr char text_help_usage[] =
    "\nBORVEN [options] <infile> <outfile> <label>\n";
inline constexpr char text_bad_option[] = "*** ERROR: BAD OPTION!!!\n";
inline constexpr char text_gpu_cannot_use[] =
    "*** ERROR: CLUT OUTSIDE WHAT THE GPU CAN USE!!!\n";
// Four "!" where the other lines have three, as the tool has always printed
// (README "Messages and exit status"; the tests' not_found_line).
inline constexpr char text_source_not_found[] =
    "*** ERROR: SOURCE FILE NOT FOUND!!!!\n";
inline constexpr char text_same_file[] =
    "*** ERROR: INPUT AND OUTPUT ARE THE SAME FILE!!!\n";
inline constexpr char text_cannot_open_output[] =
    "*** ERROR: COULDN'T OPEN OUTPUT FILE!!!\n";
inline constexpr char text_output_is_tim[] =
    "*** ERROR: OUTPUT FILE IS A TIM FILE!!!\n";
inline constexpr char text_cannot_write_output[] =
    "*** ERROR: COULDN'T WRITE OUTPUT FILE!!!\n";
inline constexpr char text_not_tim[] = "*** ERROR: NOT A TIM FILE!!!\n";
inline constexpr char text_not_clut_tim[] =
    "*** ERROR: NOT A 4 OR 8-BIT TIM FILE!!!\n";
inline constexpr char text_corrupt_input[] =
    "*** ERROR: INPUT FILE CORRUPT!!!\n";

/// Runs the whole tool on the command line; never returns.
[[noreturn]] void run_tool(int argc, char** argv);
/// Prints the usage line and ends the process with status 1 (its cause, if
/// one was noted, under it).
[[noreturn]] void print_usage();
/// Closes the streams and ends the process: status 0 publishes the output,
/// any other status discards it and leaves the output path as it was.
[[noreturn]] void close_and_exit(int status);
/// Prints the error line `text` and ends the run with status 1.
[[noreturn]] void fail(const char* text);
