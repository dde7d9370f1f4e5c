// The C forms of the output: today's text, made by the block formatter
// straight into the sink's buffer (the path a build runs hundreds of times a
// second), and the complete headers that the C options ask for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "block_format.h"
#include "form_facts.h"
#include "form_table.h"
#include "formatter_forms.h"
#include "text_sink.h"

namespace {

// The most text that one block read from in_file turns into.
constexpr std::size_t block_text_limit =
    read_bytes_limit / line_bytes * line_chars_limit;
static_assert(read_bytes_limit % line_bytes == 0,
              "a block that is not the last holds whole lines only");
static_assert(block_text_limit <= text_buffer_bytes);

template <std::size_t n>
void put_literal(const char (&literal)[n])
{
  put_text(literal, n - 1);
}

void put_number(unsigned value)
{
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%u", value);
  put_text(digits, static_cast<std::size_t>(length));
}

void put_define(std::string_view label, const char* suffix, std::uint16_t value)
{
  put_literal("#define ");
  put_text(label);
  put_text(suffix);
  put_number(value);
  put_literal("\r\n");
}

// The complete header of the opt-in forms: an include guard, the four
// definitions, and the array or its declaration, in a text the compilers take
// without a warning in every standard the element type allows.
struct complete_form {
  std::string head;  // up to the first element, or the whole declaration
  std::string tail;  // after the closing "};"
  const char* line_end;
  std::size_t digits;    // per element
  std::size_t per_line;  // elements
  std::uint64_t elements;
};

const char* element_type_name(element_type type)
{
  switch (type) {
    case element_type::ulong:
      return "unsigned long";
    case element_type::uint32:
      return "uint32_t";
    case element_type::uint16:
      return "uint16_t";
  }
  return "unsigned long";
}

complete_form form_of(const form_facts& facts)
{
  const clut_header& header = facts.header;
  const run_options& options = facts.options;
  complete_form form{};
  const std::string eol = options.lf ? "\n" : "\r\n";
  form.line_end = options.lf ? "\n\t" : "\r\n\t";
  const bool halves = options.type == element_type::uint16;
  form.digits = halves ? 4 : 8;
  form.per_line = halves ? 2 * words_per_line : words_per_line;
  const auto bytes = static_cast<std::uint64_t>(clut_entry_bytes(header));
  form.elements = halves ? bytes / 2 : (bytes + word_bytes - 1) / word_bytes;

  const std::string name(facts.label);
  const std::string guard = "BORVEN_" + name + "_CLUT_H";
  std::string& h = form.head;
  h = "#ifndef " + guard + eol + "#define " + guard + eol;
  if (options.type != element_type::ulong) h += "#include <stdint.h>" + eol;
  const std::pair<const char*, unsigned> defines[] = {{"_x ", header.x},
                                                      {"_y ", header.y},
                                                      {"_w ", header.w},
                                                      {"_h ", header.h}};
  for (const auto& define : defines) {
    h += "#define ";
    h += name;
    h += define.first;
    h += std::to_string(define.second);
    h += eol;
  }
  const std::string declarator = std::string(options.is_const ? "const " : "") +
                                 element_type_name(options.type) + " " + name +
                                 "[" + std::to_string(form.elements) + "]";
  // C++ gives a namespace-scope const internal linkage unless it was
  // declared extern first, and C's -Wmissing-variable-declarations wants a
  // declaration before a definition; the declaration also gives the array
  // C's linkage, so C and C++ files meet on one definition.
  const std::string declaration =
      "#ifdef __cplusplus" + eol + "extern \"C\" " + declarator + ";" + eol +
      "#else" + eol + "extern " + declarator + ";" + eol + "#endif" + eol;
  if (options.is_extern) {
    h += declaration + "#endif" + eol;
    return form;
  }
  if (options.is_static) {
    // Unused in most files that include it, and only 2-byte aligned as
    // uint16_t where word uploads and DMA want 4.
    h += "#ifdef __GNUC__" + eol +
         (halves ? "__attribute__((aligned(4), unused))"
                 : "__attribute__((unused))") +
         eol + "#endif" + eol + "static " + declarator + "={";
  } else {
    h += declaration;
    if (halves)
      h += "#ifdef __GNUC__" + eol + "__attribute__((aligned(4)))" + eol +
           "#endif" + eol;
    h += declarator + "={";
  }
  form.tail = "};" + eol + "#endif" + eol;
  return form;
}

std::uint64_t complete_text_bytes(const complete_form& form)
{
  if (form.tail.empty()) return form.head.size();
  const std::uint64_t n = form.elements;
  const std::uint64_t breaks = (n - 1) / form.per_line;
  return form.head.size() + n * (2 + form.digits) + (n - 1) +
         breaks * std::strlen(form.line_end) + form.tail.size();
}

// Room in the text buffer for one block of input in any complete form.
constexpr std::size_t complete_block_text_limit =
    read_bytes_limit / 2 * 7 + read_bytes_limit / line_bytes * 3;
static_assert(complete_block_text_limit <= text_buffer_bytes);

// Portable and linear: the forms other than today's are not on the path
// that a build runs hundreds of times a second.
std::size_t format_elements(const complete_form& form,
                            const unsigned char* entries, std::size_t count,
                            std::uint64_t& index, char* out)
{
  char* at = out;
  const std::size_t step = form.digits / 2;
  for (std::size_t i = 0; i < count; i += step) {
    const std::size_t left = count - i;
    const std::uint32_t value =
        step == 2 || left == 2 ? le16_at(entries + i) : le32_at(entries + i);
    // A 16-bit element is the word's text less its four leading zeros.
    char word[word_chars];
    format_word(word, value);
    std::memcpy(at, word, 2);
    std::memcpy(at + 2, word + word_chars - form.digits, form.digits);
    at += 2 + form.digits;
    ++index;
    if (index == form.elements) break;
    *at++ = item_separator;
    if (index % form.per_line == 0)
      for (const char* end = form.line_end; *end != '\0'; ++end) *at++ = *end;
  }
  return static_cast<std::size_t>(at - out);
}

void write_complete_form(const form_facts& facts)
{
  const complete_form form = form_of(facts);
  const clut_header& header = facts.header;
  put_text(form.head.data(), form.head.size());
  std::uint64_t index = 0;
  // A declaration holds no data, but the entries are read all the same, so
  // an input cut short fails the declaration's run as it fails the
  // definition's.
  for_each_block(header, [&](const unsigned char* entries, std::size_t count,
                             bool /*ends_clut*/) {
    if (form.tail.empty()) return;
    text_made(format_elements(form, entries, count, index,
                              text_room(complete_block_text_limit)));
  });
  put_text(form.tail.data(), form.tail.size());
  flush_text();
}

}  // namespace

std::uint64_t c_text_bytes(const form_facts& facts)
{
  if (complete_header(facts.options))
    return complete_text_bytes(form_of(facts));
  const clut_header& header = facts.header;
  const std::uint64_t label_chars = facts.label.size();
  std::uint64_t length = 0;
  for (const unsigned value : {header.x, header.y, header.w, header.h})
    length +=
        std::strlen("#define ") + label_chars + std::strlen("_x ") +
        static_cast<std::uint64_t>(std::snprintf(nullptr, 0, "%u", value)) +
        std::strlen("\r\n");
  length += std::strlen("unsigned long ") + label_chars + std::strlen("[]={");
  const std::int64_t entry_bytes = clut_entry_bytes(header);
  if (entry_bytes <= 0) return length;
  // Every word but the last is followed by ",", every whole line but the
  // last by its line end, and the last word by the closing text.
  const auto words =
      (static_cast<std::uint64_t>(entry_bytes) + word_bytes - 1) / word_bytes;
  return length + words * (word_chars + 1) - 1 +
         (words - 1) / words_per_line * (sizeof line_end - 1) +
         sizeof file_end - 1;
}

void write_c_text(const form_facts& facts)
{
  if (complete_header(facts.options)) {
    write_complete_form(facts);
    return;
  }
  // Chosen once per run.
  const block_formatter format = chosen_formatter().format;
  const clut_header& header = facts.header;
  put_define(facts.label, "_x ", header.x);
  put_define(facts.label, "_y ", header.y);
  put_define(facts.label, "_w ", header.w);
  put_define(facts.label, "_h ", header.h);
  put_literal("unsigned long ");
  put_text(facts.label);
  put_literal("[]={");

  // The entries go through in blocks, each turned into text straight in the
  // buffer; the last block ends the array.
  for_each_block(header, [&](const unsigned char* entries, std::size_t count,
                             bool ends_clut) {
    text_made(format(entries, count, ends_clut, text_room(block_text_limit)));
  });
  flush_text();
}
