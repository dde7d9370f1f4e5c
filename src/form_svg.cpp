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

// Some renderers refuse a picture past 32,767 px; browsers slow down long
// before.
constexpr std::uint64_t tallest = 16384;
constexpr std::uint64_t widest_line = 256;  // squares, as in an 8-bit CLUT
constexpr std::uint64_t scale_unit = 1000000000;  // the scale's denominator

std::uint64_t lines_in(std::uint64_t entries, std::uint64_t per_line)
{
  return (entries + per_line - 1) / per_line;
}

// Where the rows go. Lines of 16 squares, unless the picture would then be
// taller than `tallest`: lines twice as long, until it fits or a line holds
// a whole row (256 squares at most); and if it still does not fit, the rows
// drawn smaller, squares and captions alike, so that it does.
struct svg_layout {
  std::uint64_t per_line;    // squares in a line
  std::uint64_t rows_top;    // where the first row's block starts
  std::uint64_t row_pitch;   // from one row's block to the next, unscaled
  std::uint64_t drawn;       // below every row, unscaled
  std::uint64_t scale;       // in scale_unit, scale_unit when not scaled
  std::uint64_t height;      // of the picture
  std::uint64_t grid_width;  // of the rows' part, scaled
};

svg_layout layout_of(const form_facts& facts)
{
  const clut_header& h = facts.header;
  const std::uint64_t rows = rows_of(h);
  const std::uint64_t length = row_length(h);
  const std::uint64_t last_row = entry_count(h) - (rows - 1) * length;
  svg_layout layout{};
  layout.rows_top = svg_rows_top(facts);
  for (layout.per_line = entries_per_line;; layout.per_line *= 2) {
    layout.row_pitch = cell + lines_in(length, layout.per_line) * cell + cell;
    layout.drawn = layout.rows_top + (rows - 1) * layout.row_pitch + cell +
                   lines_in(last_row, layout.per_line) * cell + cell;
    if (layout.drawn <= tallest || layout.per_line >= length ||
        layout.per_line >= widest_line)
      break;
  }
  const std::uint64_t grid = cell + layout.per_line * cell + cell;
  layout.scale = scale_unit;
  layout.height = layout.drawn;
  layout.grid_width = grid;
  // The lines above the rows are few (the name, the caption, the GPU's
  // warnings), far below the tallest picture; a picture that has no room
  // left for rows keeps them at full size.
  if (layout.drawn > tallest && layout.rows_top < tallest) {
    const std::uint64_t below =
        std::max<std::uint64_t>(layout.drawn - layout.rows_top, 1);
    const std::uint64_t room = tallest - layout.rows_top;
    layout.scale = scale_unit * room / below;
    // Rounded up, both stay within what the scaled rows cover.
    layout.height =
        layout.rows_top + (below * layout.scale + scale_unit - 1) / scale_unit;
    layout.grid_width = (grid * layout.scale + scale_unit - 1) / scale_unit;
  }
  return layout;
}

// Opens the rows' group: every square outlined, and the whole drawn smaller
// about the rows' top when the layout says so.
std::string rows_group(const svg_layout& layout)
{
  std::string group = "<g stroke=\"#000000\"";
  if (layout.scale != scale_unit) {
    std::string fraction;
    append_number(fraction, layout.scale + scale_unit);  // keeps the zeros
    std::string top;
    append_number(top, layout.rows_top);
    group += " transform=\"translate(0 " + top + ") scale(0." +
             fraction.substr(1) + ") translate(0 -" + top + ")\"";
  }
  return group + ">\n";
}

void append_svg_head(std::string& text, const form_facts& facts,
                     const svg_layout& layout)
{
  const std::vector<std::string> lines = svg_lines(facts);
  std::uint64_t width = std::max(least_width, layout.grid_width);
  for (const std::string& line : lines)
    width = std::max(width, cell + code_points(line) * char_width + cell);
  const std::uint64_t height = layout.height;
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
      // A checker alone could pass for a square of light colours.
      "<path d=\"M0 16L16 0\" stroke=\"#e00000\" stroke-width=\"2\"/>"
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
  text += rows_group(layout);
}

// Each piece's text with its numbers left out, for the size told ahead: the
// longest title of each kind of square.
constexpr char svg_caption[] =
    "<text x=\"16\" y=\"\" fill=\"#ffffff\" stroke=\"none\">row : y </text>\n";
constexpr char svg_square[] =
    "<rect x=\"\" y=\"\" width=\"16\" height=\"16\" "
    "fill=\"url(#transparent)\"><title>entry  (0x): 0x0000, "
    "transparent</title></rect>\n";
constexpr char svg_coloured_square[] =
    "<rect x=\"\" y=\"\" width=\"16\" height=\"16\" fill=\"#000000\">"
    "<title>entry  (0x): 0x0000, rgb   , STP</title></rect>\n";
constexpr std::uint64_t rgb_digits = 9;
constexpr char svg_mark[] =
    "<rect x=\"\" y=\"\" width=\"5\" height=\"5\" fill=\"#ffffff\" "
    "stroke=\"none\"/>\n";
constexpr char svg_tail[] = "</g>\n</svg>\n";

std::size_t chars(const char* literal) { return std::strlen(literal); }

std::uint64_t hex_digits_of(std::uint64_t value)
{
  std::uint64_t digits = 1;
  for (; value >= 16; value /= 16) ++digits;
  return digits;
}

void append_hex(std::string& text, std::uint64_t value, std::uint64_t digits)
{
  for (std::uint64_t d = digits; d-- > 0;)
    text += hex_digit[value >> 4 * d & 0xf];
}

}  // namespace

svg_picture::svg_picture(const form_facts& facts, std::string& text)
    : facts_(facts), text_(text), row_len_(row_length(facts.header))
{
  const svg_layout layout = layout_of(facts_);
  per_line_ = layout.per_line;
  rows_top_ = layout.rows_top;
  row_pitch_ = layout.row_pitch;
  append_svg_head(text_, facts_, layout);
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
    text_ += "\" fill=\"#ffffff\" stroke=\"none\">row ";
    append_number(text_, row);
    text_ += ": y ";
    append_number(text_, facts_.header.y + row);
    text_ += "</text>\n";
  }
  const std::uint64_t x = cell + k % per_line_ * cell;
  const std::uint64_t y = top + cell + k / per_line_ * cell;
  text_ += "<rect x=\"";
  append_number(text_, x);
  text_ += "\" y=\"";
  append_number(text_, y);
  text_ += "\" width=\"16\" height=\"16\" fill=\"";
  // Shown on hover: what a reader would otherwise look up in the JSON.
  std::string title = "<title>entry ";
  append_number(title, index_);
  title += " (0x";
  append_hex(title, index_, hex_digits_of(index_));
  title += "): 0x";
  append_hex(title, entry, 4);
  if (entry == transparent_entry) {
    text_ += "url(#transparent)\">";
    text_ += title;
    text_ += ", transparent</title></rect>\n";
    return;
  }
  // 5-bit channels, widened so that 31 becomes 255 and 0 stays 0.
  const unsigned channels[] = {entry & 0x1fu, entry >> 5 & 0x1fu,
                               entry >> 10 & 0x1fu};
  unsigned luma = 0;
  text_ += '#';
  title += ", rgb";
  for (std::size_t i = 0; i < 3; ++i) {
    const unsigned c = channels[i] << 3 | channels[i] >> 2;
    text_ += hex_digit[c >> 4];
    text_ += hex_digit[c & 0xf];
    title += ' ';
    append_number(title, c);
    luma += c * (i == 0 ? 299u : i == 1 ? 587u : 114u);
  }
  text_ += "\">";
  text_ += title;
  if ((entry & stp_bit) == 0) {
    text_ += "</title></rect>\n";
    return;
  }
  text_ += ", STP</title></rect>\n<rect x=\"";
  append_number(text_, x + cell - mark);
  text_ += "\" y=\"";
  append_number(text_, y);
  text_ += luma < 128000 ? "\" width=\"5\" height=\"5\" fill=\"#ffffff\" "
                           "stroke=\"none\"/>\n"
                         : "\" width=\"5\" height=\"5\" fill=\"#000000\" "
                           "stroke=\"none\"/>\n";
}

void svg_picture::finish() { text_ += svg_tail; }

std::uint64_t svg_text_bytes(const form_facts& facts)
{
  const svg_layout layout = layout_of(facts);
  std::string head;
  append_svg_head(head, facts, layout);
  const std::uint64_t count = entry_count(facts.header);
  const std::uint64_t rows = rows_of(facts.header);
  // An entry is a transparent square, or a coloured one and perhaps its
  // mark; every x is at most the last column's mark's, every y above the
  // rows' unscaled bottom, every index below the count.
  const std::uint64_t x_digits =
      digits_of(cell + layout.per_line * cell - mark);
  const std::uint64_t y_digits = digits_of(layout.drawn);
  const std::uint64_t last = count != 0 ? count - 1 : 0;
  const std::uint64_t index_digits = digits_of(last) + hex_digits_of(last);
  const std::uint64_t entry_chars =
      index_digits +
      std::max<std::uint64_t>(chars(svg_square) + x_digits + y_digits,
                              chars(svg_coloured_square) + rgb_digits +
                                  chars(svg_mark) + 2 * (x_digits + y_digits));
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
