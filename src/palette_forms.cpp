// The CLUT's forms besides C text: a picture (SVG), a report (JSON) and the
// entries' bytes as stored (raw), made piece by piece as the entries come.
#include "palette_forms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "wtf8.h"

namespace {

// The GPU draws an entry of 0x0000 not at all; bit 15 is the semi-
// transparency bit, and with it set an entry of colour 0 is drawn black.
constexpr std::uint16_t transparent_entry = 0x0000;
constexpr std::uint16_t stp_bit = 0x8000;
constexpr std::uint16_t opaque_black_entry = 0x8000;

constexpr std::size_t entries_per_line = 16;     // json's lines, svg's squares
constexpr std::uint64_t most_digits = 20;        // of a std::uint64_t
constexpr std::uint64_t entry_digits_limit = 5;  // of a 16-bit entry

// The picture's grid: every square, caption and text line sits on it, so
// the checker pattern, tiled from the origin, fills each transparent square
// with the same four cells.
constexpr std::uint64_t cell = 16;
// The SVG text below spells this 5 and the cell's 16 out as digits in its width and height
// attributes, so a change here must be made there too.
constexpr std::uint64_t mark = 5;  // side of the STP mark, top right
constexpr std::uint64_t text_baseline = 12;
constexpr std::uint64_t char_width = 8;  // a little over 12px monospace's
constexpr std::uint64_t least_width = cell + entries_per_line * cell + cell;

// Counts divisions by ten, starting from 1 so that 0 has the one digit append_number writes for
// it: 999 is divided twice and gives 3.
std::uint64_t digits_of(std::uint64_t value)
{
  std::uint64_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// Appends `value` in decimal. The digits come out lowest first, so they fill the array from its
// end backwards; the do loop runs once even for 0, which thus becomes "0".
void append_number(std::string& text, std::uint64_t value)
{
  char digits[most_digits];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text.append(digits + at, sizeof digits - at);
}

// Calls `take(code_point)` for each character of `text`, U+FFFD for each
// ill-formed part.
template <typename take_code_point>
void for_each_code_point(std::string_view text, take_code_point take)
{
  std::size_t at = 0;
  while (at < text.size()) {
    // code_point_at reports through `next` where the following character starts. The loop ends
    // only because that is past `at`, for an ill-formed part as well.
    std::size_t next = at;
    take(code_point_at(text, at, next));
    at = next;
  }
}

// Encodes one code point in one to four bytes: the lead byte holds the top bits and each further
// byte six more. U+00E9 gives c3 a9, and U+FFFD gives ef bf bd. Surrogates and values above
// U+10FFFF aren't checked for here.
void append_utf8(std::string& text, char32_t c)
{
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xc0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xe0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | c >> 18);
    text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  }
}

const char hex_digit[] = "0123456789abcdef";

// Quotes `value` as a JSON string. Only the quote, the backslash and characters below 0x20 need an
// escape; everything else stands as UTF-8, with U+FFFD for ill-formed parts, so the report is
// valid UTF-8 even for a name of arbitrary bytes.
std::string json_string(std::string_view value)
{
  std::string text = "\"";
  for_each_code_point(value, [&](char32_t c) {
    if (c == U'"' || c == U'\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20) {
      text += "\\u00";
      text += hex_digit[c >> 4];
      text += hex_digit[c & 0xf];
    } else {
      append_utf8(text, c);
    }
  });
  return text + "\"";
}

// Text for an XML element's content or attribute: markup characters as
// references, and what XML 1.0 cannot hold at all as U+FFFD.
std::string xml_text(std::string_view value)
{
  std::string text;
  for_each_code_point(value, [&](char32_t c) {
    switch (c) {
      case U'&':
        text += "&amp;";
        return;
      case U'<':
        text += "&lt;";
        return;
      case U'>':
        text += "&gt;";
        return;
      case U'"':
        text += "&quot;";
        return;
      case U'\'':
        text += "&apos;";
        return;
      default:
        break;
    }
    // Tab, line feed and carriage return are replaced as well, so a value stays on one line. One
    // character in is still one character shown, which lets append_svg_head measure the text
    // before it is escaped.
    append_utf8(text, c < 0x20 || c == 0xfffe || c == 0xffff ? U'\uFFFD' : c);
  });
  return text;
}

std::uint64_t code_points(std::string_view text)
{
  std::uint64_t count = 0;
  for_each_code_point(text, [&](char32_t) { ++count; });
  return count;
}

// Entries are two bytes each. A header whose entry size comes out as zero or negative counts as
// having none, so the unsigned arithmetic built on this never starts from a negative size.
std::uint64_t entry_count(const clut_header& header)
{
  const std::int64_t bytes = clut_entry_bytes(header);
  return bytes > 0 ? static_cast<std::uint64_t>(bytes) / 2 : 0;
}

// A w of 0 would make no row at all: the whole CLUT is then one row.
std::uint64_t row_length(const clut_header& header)
{
  return header.w != 0 ? header.w
                       : std::max<std::uint64_t>(entry_count(header), 1);
}

// Rounds up, so a last row that is cut short still counts: 40 entries with a w of 16 make 3 rows.
// row_length is at least 1, which keeps the division defined; no entries make 0 rows.
std::uint64_t rows_of(const clut_header& header)
{
  const std::uint64_t length = row_length(header);
  return (entry_count(header) + length - 1) / length;
}

// Rows wider than 16 entries wrap onto further lines of squares: 16 entries take one line, 17 take
// two.
std::uint64_t lines_of(std::uint64_t entries)
{
  return (entries + entries_per_line - 1) / entries_per_line;
}

// The picture's lines of text above the rows.
std::vector<std::string> svg_lines(const form_facts& facts)
{
  const clut_header& h = facts.header;
  // Two fixed lines come first and one line per warning follows. svg_rows_top counts on that
  // number, and append_svg_head colours by that order.
  std::vector<std::string> lines{
      facts.tim_name,
      "label " + facts.label + "; CLUT x " + std::to_string(h.x) + ", y " +
          std::to_string(h.y) + ", w " + std::to_string(h.w) + ", h " +
          std::to_string(h.h) + "; " + std::to_string(entry_count(h)) +
          " entries, " + std::to_string(h.pixel_bits) + "-bit"};
  std::transform(
      facts.warnings.begin(), facts.warnings.end(), std::back_inserter(lines),
      [](const std::string& warning) { return "warning: " + warning; });
  return lines;
}

// A margin, the text lines and a gap, one cell to each line: with no warnings the rows start at 16
// + 32 + 16 = 64. The 2 stands for the fixed lines of svg_lines.
std::uint64_t svg_rows_top(const form_facts& facts)
{
  return cell + cell * (facts.warnings.size() + 2) + cell;
}

// One cell for the caption, the lines of squares, and one cell of gap: 48 for a w of 16, 288 for a
// w of 256.
std::uint64_t svg_row_pitch(const clut_header& header)
{
  return cell + lines_of(row_length(header)) * cell + cell;
}

// Below every square, mark and caption of the picture.
std::uint64_t svg_height(const form_facts& facts)
{
  const clut_header& h = facts.header;
  const std::uint64_t rows = rows_of(h);
  // The last row may be shorter than the others, so its squares are counted apart. With no
  // entries, rows - 1 wraps around, but so do the products: last_row becomes one full row length,
  // the negative pitch cancels the block, and the height comes out as svg_rows_top.
  const std::uint64_t last_row = entry_count(h) - (rows - 1) * row_length(h);
  return svg_rows_top(facts) + (rows - 1) * svg_row_pitch(h) + cell +
         lines_of(last_row) * cell + cell;
}

void append_svg_head(std::string& text, const form_facts& facts)
{
  const std::vector<std::string> lines = svg_lines(facts);
  // The width fits the 16 columns and their margins, 288, or the longest text line at 8 per
  // character plus margins, whichever is more. Characters are counted rather than bytes, since a
  // character of several bytes is drawn once.
  std::uint64_t width = least_width;
  for (const std::string& line : lines)
    width = std::max(width, cell + code_points(line) * char_width + cell);
  const std::uint64_t height = svg_height(facts);
  std::string size;
  append_number(size, width);
  std::string tall;
  append_number(tall, height);
  text +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      size + "\" height=\"" + tall + "\" viewBox=\"0 0 " + size + " " + tall +
      "\" font-family=\"monospace\" font-size=\"12\" "
      "shape-rendering=\"crispEdges\">\n"
      "<title>" +
      xml_text(facts.label) + ": " + xml_text(facts.tim_name) +
      "</title>\n"
      "<defs><pattern id=\"transparent\" width=\"16\" height=\"16\" "
      "patternUnits=\"userSpaceOnUse\">"
      "<rect width=\"16\" height=\"16\" fill=\"#ffffff\"/>"
      "<rect width=\"8\" height=\"8\" fill=\"#c0c0c0\"/>"
      "<rect x=\"8\" y=\"8\" width=\"8\" height=\"8\" fill=\"#c0c0c0\"/>"
      "</pattern></defs>\n"
      "<rect width=\"" +
      size + "\" height=\"" + tall + "\" fill=\"#404040\"/>\n";
  // Baselines fall at 28, 44 and so on, one cell apart. The two fixed lines are white, the
  // warnings after them orange.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += "<text x=\"16\" y=\"";
    append_number(text, cell + cell * i + text_baseline);
    text += i < 2 ? "\" fill=\"#ffffff\">" : "\" fill=\"#ffc040\">";
    text += xml_text(lines[i]);
    text += "</text>\n";
  }
}

void append_json_head(std::string& text, const form_facts& facts)
{
  const clut_header& h = facts.header;
  text += "{\n  \"tim\": " + json_string(facts.tim_name) +
          ",\n  \"label\": " + json_string(facts.label) + ",\n  \"depth\": ";
  // Each piece starts with the comma that ends the value before it. The depth is written first,
  // just below, because its key already ends the text above.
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

// Closes the rows and lists the warnings, as a plain [] when there are none. finish writes this
// very text and form_text_bytes measures it, so this part of the bound is exact.
std::string json_tail(const form_facts& facts)
{
  std::string text = "\n  ],\n  \"warnings\": [";
  for (std::size_t i = 0; i < facts.warnings.size(); ++i)
    text += (i == 0 ? "\n    " : ",\n    ") + json_string(facts.warnings[i]);
  return text + (facts.warnings.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

constexpr char json_row_open[] = ",\n    {\n      \"entries\": [\n        ";
// This and the SVG texts below, except svg_tail, are only measured, by form_text_bytes: they are
// what the add functions write with the numbers left out. Change them together with the pieces
// written there, or the bound may fall short.
constexpr char json_row_close[] =
    "\n      ],\n      \"transparent\": ,\n      \"stp\": ,\n"
    "      \"opaque_black\": \n    }";
constexpr char svg_caption[] =
    "<text x=\"16\" y=\"\" fill=\"#ffffff\">row : y </text>\n";
constexpr char svg_square[] =
    "<rect x=\"\" y=\"\" width=\"16\" height=\"16\" "
    "fill=\"url(#transparent)\"/>\n";
constexpr char svg_coloured_square[] =
    "<rect x=\"\" y=\"\" width=\"16\" height=\"16\" fill=\"#000000\"/>\n";
constexpr char svg_mark[] =
    "<rect x=\"\" y=\"\" width=\"5\" height=\"5\" fill=\"#ffffff\"/>\n";
constexpr char svg_tail[] = "</svg>\n";

std::size_t chars(const char* literal) { return std::strlen(literal); }

}  // namespace

form_writer::form_writer(output_format format, const form_facts& facts,
                         std::string& text)
    : format_(format),
      facts_(facts),
      text_(text),
      count_(entry_count(facts.header)),
      row_len_(row_length(facts.header))
{
  // The head goes out at once, before any entry. The raw form has none, so its text is the entries
  // alone. Both `facts` and `text` are held by reference and must outlive the writer.
  if (format_ == output_format::json) append_json_head(text_, facts_);
  if (format_ == output_format::svg) {
    append_svg_head(text_, facts_);
    rows_top_ = svg_rows_top(facts_);
    row_pitch_ = svg_row_pitch(facts_.header);
  }
}

void form_writer::add_entries(const unsigned char* entries, std::size_t count)
{
  // Raw bytes pass through unread and index_ stays where it is, since nothing in this form depends
  // on an entry's position.
  if (format_ == output_format::raw) {
    text_.append(reinterpret_cast<const char*>(entries), count);
    return;
  }
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::uint16_t entry = le16_at(entries + i);
    if (format_ == output_format::json)
      add_json_entry(entry);
    else
      add_svg_entry(entry);
    // The position, like the row's counts, is kept between calls, so a row may be split over
    // several blocks. It moves on only after the entry is written, as the add functions take it
    // for the current entry's own index.
    ++index_;
  }
}

// The counts close each row, so a row's text is complete as soon as its
// last entry is read.
void form_writer::add_json_entry(std::uint16_t entry)
{
  // The entry's place in its row: with rows of 16, entry 20 is at 4 in the second row.
  const std::uint64_t k = index_ % row_len_;
  // The first row has no comma before it.
  if (k == 0) text_ += json_row_open + (index_ == 0 ? 2 : 0);
  append_number(text_, entry);
  // Each comparison adds 0 or 1. An entry of 0x8000 counts under both stp and opaque_black, one of
  // 0x0000 under transparent alone.
  transparent_ += entry == transparent_entry;
  stp_ += (entry & stp_bit) != 0;
  opaque_black_ += entry == opaque_black_entry;
  // The second test closes a last row that is cut short: of 40 entries in rows of 16, the third
  // row ends at index 39, its eighth entry.
  if (k + 1 == row_len_ || index_ + 1 == count_) {
    text_ += "\n      ],\n      \"transparent\": ";
    append_number(text_, transparent_);
    text_ += ",\n      \"stp\": ";
    append_number(text_, stp_);
    text_ += ",\n      \"opaque_black\": ";
    append_number(text_, opaque_black_);
    text_ += "\n    }";
    // The counts are per row, so the next row must start from zero.
    transparent_ = stp_ = opaque_black_ = 0;
  } else {
    // A line break follows the 16th, 32nd and further entries of a row. The row's last entry never
    // gets here, so no comma is left before the closing bracket.
    text_ += (k + 1) % entries_per_line == 0 ? ",\n        " : ", ";
  }
}

void form_writer::add_svg_entry(std::uint16_t entry)
{
  const std::uint64_t k = index_ % row_len_;
  const std::uint64_t row = index_ / row_len_;
  // Rows before this one are all full length, so one pitch fits them all, and the place follows
  // from the index without any running total.
  const std::uint64_t top = rows_top_ + row * row_pitch_;
  // The caption stands in the first cell of the block and gives the row's number from 0 and its y
  // in the CLUT's own coordinates, header.y plus that number.
  if (k == 0) {
    text_ += "<text x=\"16\" y=\"";
    append_number(text_, top + text_baseline);
    text_ += "\" fill=\"#ffffff\">row ";
    append_number(text_, row);
    text_ += ": y ";
    append_number(text_, facts_.header.y + row);
    text_ += "</text>\n";
  }
  // Columns start one cell in and wrap after 16. Place 20 of a row is at x 16 + 4 * 16 = 80, on
  // the second line of squares.
  const std::uint64_t x = cell + k % entries_per_line * cell;
  const std::uint64_t y = top + cell + k / entries_per_line * cell;
  text_ += "<rect x=\"";
  append_number(text_, x);
  text_ += "\" y=\"";
  append_number(text_, y);
  text_ += "\" width=\"16\" height=\"16\" fill=\"";
  if (entry == transparent_entry) {
    text_ += "url(#transparent)\"/>\n";
    // Nothing is lost by leaving early: an entry of 0x0000 has no STP bit and so no mark.
    return;
  }
  // 5-bit channels, widened so that 31 becomes 255 and 0 stays 0.
  const unsigned channels[] = {entry & 0x1fu, entry >> 5 & 0x1fu,
                               entry >> 10 & 0x1fu};
  unsigned luma = 0;
  text_ += '#';
  for (std::size_t i = 0; i < 3; ++i) {
    // The top bits are repeated at the bottom: 16 becomes 128 + 4 = 132, written as 84. Red is in
    // the lowest bits, so the channels come out in the order #rrggbb needs.
    const unsigned c = channels[i] << 3 | channels[i] >> 2;
    text_ += hex_digit[c >> 4];
    text_ += hex_digit[c & 0xf];
    // The weights add up to 1000, so luma runs from 0 to 255000 and 128000 is about its middle.
    luma += c * (i == 0 ? 299u : i == 1 ? 587u : 114u);
  }
  text_ += "\"/>\n";
  if ((entry & stp_bit) == 0) return;
  text_ += "<rect x=\"";
  // The mark sits flush with the square's right edge: x + 16 - 5.
  append_number(text_, x + cell - mark);
  text_ += "\" y=\"";
  append_number(text_, y);
  // The mark takes the shade that stands out: white on dark squares, such as that of 0x8000, black
  // on light ones, such as that of 0xffff.
  text_ += luma < 128000 ? "\" width=\"5\" height=\"5\" fill=\"#ffffff\"/>\n"
                         : "\" width=\"5\" height=\"5\" fill=\"#000000\"/>\n";
}

void form_writer::finish()
{
  if (format_ == output_format::json) text_ += json_tail(facts_);
  if (format_ == output_format::svg) text_ += svg_tail;
}

std::uint64_t form_text_bytes(output_format format, const form_facts& facts)
{
  const std::uint64_t count = entry_count(facts.header);
  const std::uint64_t rows = rows_of(facts.header);
  std::string head;
  switch (format) {
    case output_format::c:
    case output_format::raw:
      return count * 2;
    case output_format::json: {
      append_json_head(head, facts);
      // Each entry is followed by ", " or, after every 16th of its row at
      // most, a line break; a row's counts are at most its length.
      const std::uint64_t line_breaks = count / entries_per_line;
      const std::uint64_t count_digits =
          digits_of(std::min(row_length(facts.header), count));
      // An entry is allowed five digits and a separator even where it is shorter or ends its row,
      // so the sum errs upwards only.
      return head.size() + count * (entry_digits_limit + chars(", ")) +
             line_breaks * (chars(",\n        ") - chars(", ")) +
             rows * (chars(json_row_open) + chars(json_row_close) +
                     3 * count_digits) +
             json_tail(facts).size();
    }
    case output_format::svg: {
      append_svg_head(head, facts);
      // An entry is a transparent square, or a coloured one and perhaps
      // its mark; every x is at most the last column's mark's, every y
      // above the picture's height.
      const std::uint64_t x_digits =
          digits_of(cell + entries_per_line * cell - mark);
      const std::uint64_t y_digits = digits_of(svg_height(facts));
      const std::uint64_t entry_chars =
          std::max<std::uint64_t>(chars(svg_square) + x_digits + y_digits,
                                  chars(svg_coloured_square) + chars(svg_mark) +
                                      2 * (x_digits + y_digits));
      // The caption holds three numbers: its baseline, the row's number and the row's y. The last
      // two are measured at `rows`, one past the last row, which is never shorter.
      const std::uint64_t caption_chars = chars(svg_caption) + y_digits +
                                          digits_of(rows) +
                                          digits_of(facts.header.y + rows);
      return head.size() + count * entry_chars + rows * caption_chars +
             chars(svg_tail);
    }
  }
  return 0;
}

std::string valid_utf8(std::string_view text)
{
  std::string valid;
  for_each_code_point(text, [&](char32_t c) { append_utf8(valid, c); });
  return valid;
}
