// The CLUT as a report (JSON): its fields, and its entries row by row with
// each row's counts.
#include "form_json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "form_table.h"
#include "row_forms.h"
#include "text_escape.h"

namespace {

constexpr std::uint64_t entry_digits_limit = 5;  // of a 16-bit entry

void append_json_head(std::string& text, const form_facts& facts)
{
  const clut_header& h = facts.header;
  text += "{\n  \"tim\": " + json_string(facts.tim_name) +
          ",\n  \"label\": " + json_string(facts.label) + ",\n  \"depth\": ";
  const std::pair<const char*, std::uint64_t> fields[] = {
      {",\n  \"x\": ", h.x},
      {",\n  \"y\": ", h.y},
      {",\n  \"w\": ", h.w},
      {",\n  \"h\": ", h.h},
      {",\n  \"count\": ", entry_count(h)},
  };
  append_number(text, h.pixel_bits);
  for (const auto& field : fields) {
    text += field.first;
    append_number(text, field.second);
  }
  text += ",\n  \"rows\": [\n";
}

std::string json_tail(const form_facts& facts)
{
  std::string text = "\n  ],\n  \"warnings\": [";
  for (std::size_t i = 0; i < facts.warnings.size(); ++i)
    text += (i == 0 ? "\n    " : ",\n    ") + json_string(facts.warnings[i]);
  return text + (facts.warnings.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// A row's text around its entries, its counts left out, for the size told
// ahead.
constexpr char json_row_open[] = ",\n    {\n      \"entries\": [\n        ";
constexpr char json_row_close[] =
    "\n      ],\n      \"transparent\": ,\n      \"stp\": ,\n"
    "      \"opaque_black\": \n    }";

std::size_t chars(const char* literal) { return std::strlen(literal); }

}  // namespace

json_report::json_report(const form_facts& facts, std::string& text)
    : facts_(facts),
      text_(text),
      count_(entry_count(facts.header)),
      row_len_(row_length(facts.header))
{
  append_json_head(text_, facts_);
}

void json_report::add_entries(const unsigned char* entries, std::size_t count)
{
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    add_entry(le16_at(entries + i));
    ++index_;
  }
}

// The counts close each row, so a row's text is complete as soon as its
// last entry is read.
void json_report::add_entry(std::uint16_t entry)
{
  const std::uint64_t k = index_ % row_len_;
  // The first row has no comma before it.
  if (k == 0) text_ += json_row_open + (index_ == 0 ? 2 : 0);
  append_number(text_, entry);
  row_counts_.add(entry);
  if (k + 1 == row_len_ || index_ + 1 == count_) {
    text_ += "\n      ],\n      \"transparent\": ";
    append_number(text_, row_counts_.transparent);
    text_ += ",\n      \"stp\": ";
    append_number(text_, row_counts_.stp);
    text_ += ",\n      \"opaque_black\": ";
    append_number(text_, row_counts_.opaque_black);
    text_ += "\n    }";
    row_counts_ = entry_counts{};
  } else {
    text_ += (k + 1) % entries_per_line == 0 ? ",\n        " : ", ";
  }
}

void json_report::finish() { text_ += json_tail(facts_); }

std::uint64_t json_text_bytes(const form_facts& facts)
{
  std::string head;
  append_json_head(head, facts);
  const std::uint64_t count = entry_count(facts.header);
  const std::uint64_t rows = rows_of(facts.header);
  // Each entry is followed by ", " or, after every 16th of its row at most,
  // a line break; a row's counts are at most its length.
  const std::uint64_t line_breaks = count / entries_per_line;
  const std::uint64_t count_digits =
      digits_of(std::min(row_length(facts.header), count));
  return head.size() + count * (entry_digits_limit + chars(", ")) +
         line_breaks * (chars(",\n        ") - chars(", ")) +
         rows *
             (chars(json_row_open) + chars(json_row_close) + 3 * count_digits) +
         json_tail(facts).size();
}

void write_json_text(const form_facts& facts)
{
  write_in_pieces<json_report>(facts);
}
