// The one way every form's output reaches out_file: a buffer, flushed in
// large checked writes, and the loop over the CLUT's entries in in_file.
#include "text_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "host_files.h"
#include "run_control.h"

namespace {

// Text is gathered here and handed to out_file in large pieces, so a word
// costs a few stores rather than a formatted-output call, and a large CLUT
// few write calls; the size still keeps the tool's memory small and flat.
char text[text_buffer_bytes];
std::size_t text_used = 0;

// Whether text went to out_file yet: the host may make the file it goes to
// only then (a named temporary lives no longer than it must).
bool output_started = false;

char front[tim_rule_bytes];
std::size_t front_got = 0;

}  // namespace

void flush_text()
{
  if (text_used == 0) return;
  if (!output_started) output_started = start_output_text(out_file);
  if (!output_started ||
      std::fwrite(text, 1, text_used, out_file) != text_used) {
    // A host that could not make the file has said why already.
    if (output_started) note_system_cause(out_name, errno);
    say(text_cannot_write_output);
    close_and_exit(EXIT_FAILURE);
  }
  compare_output_text(text, text_used);
  const std::size_t more = std::min(sizeof front - front_got, text_used);
  std::memcpy(front + front_got, text, more);
  front_got += more;
  text_used = 0;
}

void put_text(const char* data, std::size_t size)
{
  while (size != 0) {
    if (text_used == sizeof text) flush_text();
    std::size_t piece = sizeof text - text_used;
    if (piece > size) piece = size;
    std::memcpy(text + text_used, data, piece);
    text_used += piece;
    data += piece;
    size -= piece;
  }
}

char* text_room(std::size_t size)
{
  if (sizeof text - text_used < size) flush_text();
  return text + text_used;
}

void text_made(std::size_t size) { text_used += size; }

std::string_view written_front() { return {front, front_got}; }
