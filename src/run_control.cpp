// Entry of the tool: owns the two streams and every exit of a run; only a
// signal or a console break, seen by the host files' handlers, ends it
// elsewhere.
#include "run_control.h"

#include <cstdint>
#include <cstdlib>

#include "host_files.h"
#include "palette_writer.h"
#include "tim_reader.h"

std::FILE* in_file = nullptr;
std::FILE* out_file = nullptr;

namespace {

constexpr char text_banner[] =
    "\nBORVEN --- TIM CLUT EXTRACTOR\n"
    "Version " BORVEN_VERSION "  --- TIM CLUT to C source\n";

// The part of the CLUT that the input can still deliver: a header may claim
// 2 GiB in a file of 44 bytes, and room set aside for it would be taken from
// the disk, or on tmpfs from memory, for nothing.
clut_header deliverable_part(clut_header header, std::uint64_t bytes_left)
{
  if (clut_entry_bytes(header) > static_cast<std::int64_t>(bytes_left))
    header.size = static_cast<std::int32_t>(
        static_cast<std::int64_t>(bytes_left) + clut_block_header_bytes);
  return header;
}

}  // namespace

// The process ends here and in print_usage only. Failures are detected deep
// inside the reader and the writer; ending at once, with the output
// discarded, keeps every caller free of error paths and means no half-made
// file can ever be published.
void close_and_exit(int status)
{
  if (in_file != nullptr) std::fclose(in_file);
  in_file = nullptr;
  if (out_file != nullptr) {
    const bool closed = std::fclose(out_file) == 0;
    out_file = nullptr;
    if (status == EXIT_SUCCESS && !(closed && commit_output())) {
      std::fputs(text_cannot_write_output, stdout);
      status = EXIT_FAILURE;
    }
  }
  if (status != EXIT_SUCCESS) discard_output();
  std::exit(status);
}

void print_usage()
{
  std::fputs(text_usage, stdout);
  std::exit(EXIT_FAILURE);
}

void run_tool(int argc, char** argv)
{
  prepare_run();
  std::fputs(text_banner, stdout);
  if (argc <= 3) print_usage();
  const char* const in_path = argv[1];
  const char* const out_path = argv[2];
  const char* const label = argv[3];

  in_file = open_input(in_path);
  if (in_file == nullptr) {
    std::fputs(text_source_not_found, stdout);
    close_and_exit(EXIT_FAILURE);
  }
  // The reader and the writer buffer for themselves; stdio's read-ahead would
  // also take bytes from behind the CLUT block out of a pipe.
  std::setvbuf(in_file, nullptr, _IONBF, 0);
  // Writing would empty the input before its first byte is read.
  if (is_input_file(out_path)) {
    std::fputs(text_same_file, stdout);
    close_and_exit(EXIT_FAILURE);
  }
  out_file = open_output(out_path);
  if (out_file == nullptr) {
    std::fputs(text_cannot_open_output, stdout);
    close_and_exit(EXIT_FAILURE);
  }
  // A glob typed by mistake, or another mount of the input, can name an
  // image where the header should go; only after the checks above, so an
  // output they refuse keeps its message.
  if (output_replaces_tim()) {
    std::fputs(text_output_is_tim, stdout);
    close_and_exit(EXIT_FAILURE);
  }
  std::setvbuf(out_file, nullptr, _IONBF, 0);

  const clut_header header = read_clut_header();
  // The output may be standard output itself: the report goes before the
  // text there, as on the console.
  std::fflush(stdout);
  reserve_output(
      out_file,
      source_text_bytes(deliverable_part(header, input_bytes_left(in_file)),
                        label));
  write_palette_source(header, label);
  close_and_exit(EXIT_SUCCESS);
}
