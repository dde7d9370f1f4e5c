// The CLUT's entries as the TIM stores them (raw): the bytes themselves.
#include <cstddef>
#include <cstdint>

#include "form_facts.h"
#include "form_table.h"
#include "text_sink.h"

std::uint64_t raw_text_bytes(const form_facts& facts)
{
  // Whole entries only: the deliverable part of a CLUT cut short may end in
  // half of one.
  const std::int64_t bytes = clut_entry_bytes(facts.header);
  return bytes > 0 ? static_cast<std::uint64_t>(bytes) / 2 * 2 : 0;
}

void write_raw_text(const form_facts& facts)
{
  for_each_block(facts.header, [](const unsigned char* entries,
                                  std::size_t count, bool /*ends_clut*/) {
    put_text(reinterpret_cast<const char*>(entries), count);
  });
  flush_text();
}
