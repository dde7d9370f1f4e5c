// The CLUT as a picture (SVG): a square for each entry, row by row.
#include "form_svg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "form_table.h"
#include "row_forms.h"
#include "text_escape.h"

namespace {

// The picture's grid: every square, caption and text line sits on it, so
// the checker pattern, tiled from the origin, fills each transparent square
// with the same four cells.
constexpr std::uint64_t cell = 16;
constexpr std::uint64_t mark = 5;  // side of the STP mark, top right
constexpr std::uint64_t text_baseline = 12;
constexpr std::uint64_t char_width = 8;  // a little over 12px monospace's
constexpr std::uint64_t least_width = cell + entries_per_line * cell + cell;

constexpr char hex_digit[] = "0123456789abcdef";

// The picture's lines of text above the rows.
std::vector<std::string> svg_lines(const form_facts& facts)
{
  const clut_header& h = facts.header;
  std::vector<std::string> lines{
      std::string(facts.tim_name),
      "label " + std::string(facts.label) + "; CLUT x " + std::to_string(h.x) +
          ", y " + std::to_string(h.y) + ", w " + std::to_string(h.w) + ", h " +
          std::to_string(h.h) + "; " + std::to_string(entry_count(h)) +
          " entries, " + std::to_string(h.pixel_bits) + "-bit"};
  std::transform(
      facts.warnings.begin(), facts.warnings.end(), std::back_inserter(lines),
      [](const std::string& warning) { return "warning: " + warning; });
  return lines;
}

std::uint64_t svg_rows_top(const form_facts& facts)
{
  return cell + cell * (facts.warnings.size() + 2) + cell;
}

std::uint64_t svg_row_pitch(const clut_header& header)
{
  return cell + lines_of(row_length(header)) * cell + cell;
}

// Below every square, mark and caption of the picture.
std::uint64_t svg_height(const form_facts& facts)
{
  const clut_header& h = facts.header;
  const std::uint64_t rows = rows_of(h);
  const std::uint64_t last_row = entry_count(h) - (rows - 1) * row_length(h);
  return svg_rows_top(facts) + (rows - 1) * svg_row_pitch(h) + cell +
         lines_of(last_row) * cell + cell;
}

void append_svg_head(std::string& text, const form_facts& facts)
{
  const std::vector<std::string> lines = svg_lines(facts);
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
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += "<text x=\"16\" y=\"";
    append_number(text, cell + cell * i + text_baseline);
    text += i < 2 ? "\" fill=\"#ffffff\">" : "\" fill=\"#ffc040\">";
    text += xml_text(lines[i]);
    text += "</text>\n";
  }
}

// Each piece's text with its numbers left out, for the size told ahead.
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

svg_picture::svg_picture(const form_facts& facts, std::string& text)
    : facts_(facts),
      text_(text),
      row_len_(row_length(facts.header)),
      rows_top_(svg_rows_top(facts)),
      row_pitch_(svg_row_pitch(facts.header))
{
  append_svg_head(text_, facts_);
}

void svg_picture::add_entries(const unsigned char* entries, std::size_t count)
{
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    add_entry(le16_at(entries + i));
    ++index_;
  }
}

void svg_picture::add_entry(std::uint16_t entry)
{
  const std::uint64_t k = index_ % row_len_;
  const std::uint64_t row = index_ / row_len_;
  const std::uint64_t top = rows_top_ + row * row_pitch_;
  if (k == 0) {
    text_ += "<text x=\"16\" y=\"";
    append_number(text_, top + text_baseline);
    text_ += "\" fill=\"#ffffff\">row ";
    append_number(text_, row);
    text_ += ": y ";
    append_number(text_, facts_.header.y + row);
    text_ += "</text>\n";
  }
  const std::uint64_t x = cell + k % entries_per_line * cell;
  const std::uint64_t y = top + cell + k / entries_per_line * cell;
  text_ += "<rect x=\"";
  append_number(text_, x);
  text_ += "\" y=\"";
  append_number(text_, y);
  text_ += "\" width=\"16\" height=\"16\" fill=\"";
  if (entry == transparent_entry) {
    text_ += "url(#transparent)\"/>\n";
    return;
  }
  // 5-bit channels, widened so that 31 becomes 255 and 0 stays 0.
  const unsigned channels[] = {entry & 0x1fu, entry >> 5 & 0x1fu,
                               entry >> 10 & 0x1fu};
  unsigned luma = 0;
  text_ += '#';
  for (std::size_t i = 0; i < 3; ++i) {
    const unsigned c = channels[i] << 3 | channels[i] >> 2;
    text_ += hex_digit[c >> 4];
    text_ += hex_digit[c & 0xf];
    luma += c * (i == 0 ? 299u : i == 1 ? 587u : 114u);
  }
  text_ += "\"/>\n";
  if ((entry & stp_bit) == 0) return;
  text_ += "<rect x=\"";
  append_number(text_, x + cell - mark);
  text_ += "\" y=\"";
  append_number(text_, y);
  text_ += luma < 128000 ? "\" width=\"5\" height=\"5\" fill=\"#ffffff\"/>\n"
                         : "\" width=\"5\" height=\"5\" fill=\"#000000\"/>\n";
}

void svg_picture::finish() { text_ += svg_tail; }

std::uint64_t svg_text_bytes(const form_facts& facts)
{
  std::string head;
  append_svg_head(head, facts);
  const std::uint64_t count = entry_count(facts.header);
  const std::uint64_t rows = rows_of(facts.header);
  // An entry is a transparent square, or a coloured one and perhaps its
  // mark; every x is at most the last column's mark's, every y above the
  // picture's height.
  const std::uint64_t x_digits =
      digits_of(cell + entries_per_line * cell - mark);
  const std::uint64_t y_digits = digits_of(svg_height(facts));
  const std::uint64_t entry_chars = std::max<std::uint64_t>(
      chars(svg_square) + x_digits + y_digits,
      chars(svg_coloured_square) + chars(svg_mark) + 2 * (x_digits + y_digits));
  const std::uint64_t caption_chars = chars(svg_caption) + y_digits +
                                      digits_of(rows) +
                                      digits_of(facts.header.y + rows);
  return head.size() + count * entry_chars + rows * caption_chars +
         chars(svg_tail);
}

void write_svg_text(const form_facts& facts)
{
  write_in_pieces<svg_picture>(facts);
}
