// borven-vram's map and report, each made whole before any is published.
#include "vram_forms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "text_escape.h"

namespace {

#ifdef _WIN32
// Turns a checked layout into text: an SVG map with a section for each set, an SVG picture of a
// single set for a page, and a JSON report. These return strings and write no file, and they take
// the findings as check_vram left them, so it has to run first. append_set draws a section for
// both the map and the picture, from back to front, and whether it is given links decides how it
// draws a CLUT. The path functions serve shown_name, which shortens a file's path by comparing
// whole parts and stands apart from the drawing.
constexpr bool backslash_separates = true;
#else
// Elsewhere a backslash is an ordinary character of a file name and must not split it.
constexpr bool backslash_separates = false;
#endif

bool is_separator(char c)
{
  return c == '/' || (backslash_separates && c == '\\');
}

// A path as its root ("/", "C:/", or none for a relative one) and its
// parts, "." and ".." taken away.
struct path_parts {
  // Written with "/" whatever separator the path used, and with a drive letter in upper case, so
  // that two heads can be compared as text.
  std::string head;
  std::vector<std::string> parts;
};

// How many characters the root takes: 1 for "/a", 3 for "C:/a" on Windows, 0 for a relative path.
// "C:a" has no separator after the colon and counts as relative.
std::size_t root_length(const std::string& path)
{
  if (!path.empty() && is_separator(path[0])) return 1;
  if (backslash_separates && path.size() >= 3 && path[1] == ':' &&
      is_separator(path[2]))
    return 3;
  return 0;
}

// Works on the text alone and does not ask the file system. "/a/./b/../c" gives the head "/" and
// the parts a and c.
path_parts split_path(const std::string& path)
{
  path_parts split;
  const std::size_t head = root_length(path);
  for (std::size_t i = 0; i < head; ++i)
    split.head += is_separator(path[i]) ? '/' : path[i];
  // A drive letter is one whatever its case.
  if (head == 3 && split.head[0] >= 'a' && split.head[0] <= 'z')
    split.head[0] = static_cast<char>(split.head[0] - 'a' + 'A');
  std::string part;
  // Runs one step past the last character, so the end closes the last part just as a separator
  // would.
  for (std::size_t i = head; i <= path.size(); ++i) {
    if (i < path.size() && !is_separator(path[i])) {
      part += path[i];
      continue;
    }
    // A ".." takes away the part before it. With none to take, it is dropped under a root, as
    // "/../x" is "/x", but kept in a relative path, where "../../x" has to keep both.
    if (part == "..") {
      if (!split.parts.empty() && split.parts.back() != "..")
        split.parts.pop_back();
      else if (split.head.empty())
        split.parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      // Empty parts, from doubled or trailing separators, and "." are left out.
      split.parts.push_back(part);
    }
    part.clear();
  }
  return split;
}

path_parts full_path(const std::string& path, const std::string& working)
{
  // A path with a root ignores the working directory. Without a working directory a relative path
  // stays relative, and then matches only trees that are relative too.
  if (root_length(path) > 0 || working.empty()) return split_path(path);
  return split_path(working + "/" + path);
}

// The rest of `path` below `tree`, "/" between its parts; empty when it is
// not below it.
std::string below(const path_parts& path, const std::string& tree,
                  const std::string& working)
{
  if (tree.empty()) return std::string();
  const path_parts top = full_path(tree, working);
  // The tree must have fewer parts than the path, so the tree itself is not below itself; that
  // test also has to come before std::equal, which would otherwise read past the path's parts.
  // Whole parts are compared, so "/src2/a" is not below "/src".
  if (top.head != path.head || top.parts.size() >= path.parts.size() ||
      !std::equal(top.parts.begin(), top.parts.end(), path.parts.begin()))
    return std::string();
  std::string rest;
  for (std::size_t i = top.parts.size(); i < path.parts.size(); ++i)
    rest += (rest.empty() ? "" : "/") + path.parts[i];
  return rest;
}

// The texts go into the report without quotes, as JSON numbers, so a mode without one depth gives
// JSON's null.
const char* depth_text(pixel_mode mode)
{
  switch (mode) {
    case pixel_mode::bits4:
      return "4";
    case pixel_mode::bits8:
      return "8";
    case pixel_mode::bits16:
      return "16";
    case pixel_mode::bits24:
      return "24";
    case pixel_mode::mixed:
      break;
  }
  return "null";
}

// These words are the report's "kind" values, so changing one changes what readers of the report
// have to look for.
const char* kind_text(finding_kind kind)
{
  switch (kind) {
    case finding_kind::clut_over_clut:
      return "clut_over_clut";
    case finding_kind::clut_over_image:
      return "clut_over_image";
    case finding_kind::image_over_image:
      return "image_over_image";
    case finding_kind::over_reserved:
      return "over_reserved";
    case finding_kind::past_edge:
      return "past_edge";
    case finding_kind::odd_units:
      break;
  }
  return "odd_units";
}

const char* part_text(vram_part part)
{
  switch (part) {
    case vram_part::clut:
      return "clut";
    case vram_part::image:
      return "image";
    case vram_part::reserved:
      break;
  }
  return "reserved";
}

// The reference points into `layout` and lasts only as long as it does. The part picks the list
// that the index counts in.
const std::string& party_name(const vram_layout& layout,
                              const vram_party& party)
{
  return party.part == vram_part::reserved ? layout.reserved[party.index].name
                                           : layout.tims[party.index].name;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

// "1 TIM", "2 TIMs": the counts over each set's map.
std::string count(std::uint64_t n, const char* one, const char* many)
{
  return number(n) + " " + (n == 1 ? one : many);
}

// --- The map --------------------------------------------------------------

constexpr unsigned margin = 16;       // left and right of each section
constexpr unsigned heading = 32;      // above each section's VRAM
constexpr unsigned section_gap = 16;  // below it
// SVG places text by its baseline, so this is added to the top of the spot where a line of text is
// wanted.
constexpr unsigned text_baseline = 12;
constexpr char warning_colour[] = "#ff3030";
constexpr char shared_colour[] = "#30d060";

// The columns (or rows) a span of `length` from `at` covers in VRAM `size`
// wide (or high), wrapped as VRAM transfers wrap: one piece, or two.
std::vector<std::pair<unsigned, unsigned>> pieces(unsigned at, unsigned length,
                                                  unsigned size)
{
  // Gives a start and a length, not an end. In 1024 columns, 100 from 1000 become 24 at 1000 and
  // 76 at 0. A length of 0 still gives one piece, so the list is never empty.
  if (length >= size) return {{0, size}};
  at %= size;
  if (at + length <= size) return {{at, length}};
  return {{at, size - at}, {0, at + length - size}};
}

// One, two or four pieces. The first holds the rectangle's own top left corner, or starts at 0 in
// a direction that VRAM's full size is covered; labels and pins are placed by front(), so this
// order matters.
std::vector<vram_rect> wrapped(const vram_rect& r, unsigned height)
{
  std::vector<vram_rect> parts;
  const auto rows = pieces(r.y, r.h, height);
  for (const auto& across : pieces(r.x, r.w, vram_width))
    std::transform(rows.begin(), rows.end(), std::back_inserter(parts),
                   [&](const std::pair<unsigned, unsigned>& down) {
                     return vram_rect{static_cast<std::uint16_t>(across.first),
                                      static_cast<std::uint16_t>(down.first),
                                      static_cast<std::uint16_t>(across.second),
                                      static_cast<std::uint16_t>(down.second)};
                   });
  return parts;
}

// A rectangle of the map in pixels, `grow` pixels bigger on every side.
std::string rect_at(unsigned top, const vram_rect& r, int grow = 0)
{
  // Signed, since `grow` is taken away: at VRAM's left edge a grow of 4 gives x 16 - 4 = 12. The
  // size gains twice the grow, once for each side.
  const long x = static_cast<long>(margin + r.x * map_scale) - grow;
  const long y = static_cast<long>(top + r.y * map_scale) - grow;
  return "x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\" width=\"" + number(r.w * map_scale + 2 * grow) + "\" height=\"" +
         number(r.h * map_scale + 2 * grow) + "\"";
}

std::string text_at(unsigned x, unsigned y, const char* colour,
                    const std::string& text)
{
  // Escapes the text itself, so callers pass names as they are; y is the baseline, not the top.
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" fill=\"" +
         colour + "\">" + xml_text(text) + "</text>\n";
}

std::string clut_title(const vram_tim& tim)
{
  return tim.name + ": CLUT " + rect_text(*tim.clut) + " (" +
         pixel_mode_name(tim.mode) + ")";
}

// The entries of a CLUT where the upload puts them, wrapped, a run of one
// colour in a row as one rectangle; a unit the file holds no word for is
// left out.
void append_entries(std::string& svg, unsigned top, const vram_tim& tim,
                    unsigned height)
{
  const vram_rect& c = *tim.clut;
  const std::vector<std::uint16_t>& entries = tim.clut_entries;
  for (std::size_t row = 0; row < c.h; ++row) {
    const std::size_t start = row * c.w;
    // Where the block holds fewer entries than the rectangle, this ends the row early, and for a
    // row wholly past them it lies at or before start, so the loop does nothing.
    const std::size_t end = std::min(start + c.w, entries.size());
    std::size_t run = start;
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t x = (c.x + i - start) % vram_width;
      // A run goes on while the next word is the same and VRAM's right edge is not reached. A row
      // of 16 equal words at x 1020 becomes 4 units at 1020 and 12 at 0. Words are compared and
      // not colours, so two that differ only in the top bit make two rectangles of one colour.
      if (i + 1 < end && x + 1 < vram_width && entries[i + 1] == entries[run])
        continue;
      const vram_rect piece{
          static_cast<std::uint16_t>((c.x + run - start) % vram_width),
          static_cast<std::uint16_t>((c.y + row) % height),
          static_cast<std::uint16_t>(i + 1 - run), 1};
      svg += "<rect " + rect_at(top, piece) + " fill=\"" +
             entry_colour(entries[run]) + "\"/>\n";
      // The next run starts behind the one just drawn; a run cannot pass the end of its row, as
      // `end` closes it.
      run = i + 1;
    }
  }
}

// A group of shapes under its title; a link to `href` when one is given,
// the page's way to reach a TIM's palette from its place in VRAM.
void append_group(std::string& svg, const char* kind, const std::string& title,
                  const std::string& shapes, const std::string& href = "")
{
  // Link and title are escaped here, but `shapes` is markup already and goes in as it is, so any
  // name in it must have been escaped before, as text_at does.
  if (!href.empty()) svg += "<a href=\"" + xml_text(href) + "\">";
  svg += "<g class=\"" + std::string(kind) + "\"><title>" + xml_text(title) +
         "</title>\n" + shapes + "</g>";
  svg += href.empty() ? "\n" : "</a>\n";
}

// The link of the TIM at `index`, if the caller gives links.
std::string href_of(const std::vector<std::string>* links, std::size_t index)
{
  // The index is the TIM's place in the layout, not in the set. A TIM with no entry in the list,
  // or an empty one, gets no link.
  return links != nullptr && index < links->size() ? (*links)[index] : "";
}

// Each finding between two parties, its area filled and framed, both names
// under it.
void append_findings(std::string& svg, const vram_layout& layout,
                     const resident_set& set, unsigned vram_top)
{
  // Labels of findings at one place go one under the other.
  std::map<std::pair<unsigned, unsigned>, unsigned> labels_at;
  for (const vram_finding& finding : set.findings) {
    // past_edge and odd_units have no second party and no shared area; on the map they show only
    // in the section's count of warnings.
    if (!finding.other) continue;
    const char* const colour = finding.warning ? warning_colour : shared_colour;
    std::string shapes;
    // Each piece gets a half-transparent fill of its true size and a frame 4 pixels outside it, so
    // the frame can be seen even round an area one unit high.
    for (const vram_rect& part : wrapped(finding.area, layout.height))
      shapes += "<rect " + rect_at(vram_top, part) + " fill=\"" + colour +
                "\" fill-opacity=\"0.6\"/>\n<rect " +
                rect_at(vram_top, part, 4) + " fill=\"none\" stroke=\"" +
                colour + "\" stroke-width=\"2\"/>\n";
    const vram_rect first = wrapped(finding.area, layout.height).front();
    const std::string names = party_name(layout, finding.subject) + " / " +
                              party_name(layout, *finding.other);
    // The key is the spot under the area's first piece, in VRAM units. The count before the
    // increment is this label's line: the first finding there gets 0, the next 1, which puts it 14
    // pixels lower.
    const unsigned line = labels_at[{first.x, first.y + first.h}]++;
    shapes += text_at(margin + first.x * map_scale,
                      vram_top + (first.y + first.h) * map_scale + 6 +
                          text_baseline + line * 14,
                      colour, names);
    append_group(svg, finding.warning ? "overlap" : "shared",
                 party_name(layout, finding.subject) + ": " +
                     finding_text(layout, finding) + " (" +
                     (finding.warning ? "warning" : "shared") + ")",
                 shapes);
  }
}

void append_markers(std::string& svg, const vram_layout& layout,
                    const resident_set& set, unsigned vram_top,
                    const std::vector<std::string>* links)
{
  // The markers below the entries: a frame round each CLUT and a pin over
  // its first unit, so a 16x1 row is found at any zoom.
  for (const std::size_t index : set.tims) {
    const vram_tim& tim = layout.tims[index];
    if (!tim.clut) continue;
    std::string shapes;
    for (const vram_rect& part : wrapped(*tim.clut, layout.height))
      shapes += "<rect " + rect_at(vram_top, part, 2) +
                " fill=\"none\" stroke=\"#ffffff\"/>\n";
    // The pin marks only the piece with the CLUT's first unit, while each piece has its own frame.
    const vram_rect first = wrapped(*tim.clut, layout.height).front();
    const unsigned px = margin + first.x * map_scale;
    const unsigned py = vram_top + first.y * map_scale;
    // A triangle with its tip 3 pixels above the unit and its base 12 pixels higher. The numbers
    // are unsigned: the margin of 16 and the heading of 32 keep px - 6 and py - 15 from going
    // below 0.
    shapes += "<path d=\"M" + number(px) + "," + number(py - 3) + " L" +
              number(px - 6) + "," + number(py - 15) + " L" + number(px + 6) +
              "," + number(py - 15) +
              " Z\" fill=\"#ffffff\" "
              "stroke=\"#000000\"/>\n";
    append_group(svg, "clut-marker", clut_title(tim), shapes,
                 href_of(links, index));
  }
}

// One set's section, its VRAM's top left at (margin, top + heading).
void append_set(std::string& svg, const vram_layout& layout,
                const resident_set& set, unsigned top,
                const std::vector<std::string>* links = nullptr)
{
  std::size_t warnings = 0;
  std::size_t shared = 0;
  // The conditional names one of the two counters and the increment acts on that one, so each
  // finding is counted once.
  for (const vram_finding& finding : set.findings)
    ++(finding.warning ? warnings : shared);
  svg += text_at(
      margin, top + text_baseline + 4, "#ffffff",
      "set " + set.name + ": " + count(set.tims.size(), "TIM", "TIMs") + ", " +
          count(set.reserved.size(), "reserved area", "reserved areas") + ", " +
          count(warnings, "warning", "warnings") + ", " + number(shared) +
          " shared");
  // What follows is drawn in this order because SVG paints later shapes over earlier ones: ground,
  // grid, reserved areas, images, findings, markers and then the CLUTs.
  const unsigned vram_top = top + heading;
  const vram_rect whole{0, 0, static_cast<std::uint16_t>(vram_width),
                        static_cast<std::uint16_t>(layout.height)};
  append_group(svg, "vram", "set " + set.name + ": VRAM " + rect_text(whole),
               "<rect " + rect_at(vram_top, whole) + " fill=\"#303030\"/>\n");
  // Lines one pixel wide, on the first pixel of each page's column or row.
  std::string grid;
  const std::string tall = number(std::uint64_t{layout.height} * map_scale);
  // Starts at the second page, as the first begins on VRAM's edge. The rows below do the same: 512
  // rows get one line, at 256, and 1024 rows get three.
  for (unsigned x = 64; x < vram_width; x += 64)
    grid += "<rect x=\"" + number(margin + x * map_scale) + "\" y=\"" +
            number(vram_top) + "\" width=\"1\" height=\"" + tall + "\"/>\n";
  for (unsigned y = 256; y < layout.height; y += 256)
    grid += "<rect x=\"" + number(margin) + "\" y=\"" +
            number(vram_top + std::uint64_t{y} * map_scale) + "\" width=\"" +
            number(std::uint64_t{vram_width} * map_scale) +
            "\" height=\"1\"/>\n";
  svg +=
      "<g class=\"grid\" fill=\"#505050\"><title>texture pages, 64x256 "
      "units each</title>\n" +
      grid + "</g>\n";

  for (const std::size_t area : set.reserved) {
    // Drawn as one rectangle without wrapping, which relies on a reserved area never passing
    // VRAM's edge.
    const reserved_area& reserved = layout.reserved[area];
    append_group(
        svg, "reserved",
        reserved.name + ": reserved area " + rect_text(reserved.area),
        "<rect " + rect_at(vram_top, reserved.area) +
            " fill=\"url(#hatch)\" stroke=\"#e0c060\"/>\n" +
            text_at(margin + reserved.area.x * map_scale + 3,
                    vram_top + reserved.area.y * map_scale + text_baseline + 2,
                    "#ffe080", reserved.name));
  }
  for (const std::size_t index : set.tims) {
    const vram_tim& tim = layout.tims[index];
    // The fill is mostly transparent, so the grid, reserved areas and other images under this one
    // can still be seen.
    std::string shapes;
    for (const vram_rect& part : wrapped(tim.image, layout.height))
      shapes += "<rect " + rect_at(vram_top, part) +
                " fill=\"#3060c0\" fill-opacity=\"0.35\" "
                "stroke=\"#80b0ff\"/>\n";
    const vram_rect first = wrapped(tim.image, layout.height).front();
    shapes += text_at(margin + first.x * map_scale + 3,
                      vram_top + first.y * map_scale + text_baseline + 2,
                      "#c0d8ff", tim.name);
    append_group(svg, "image",
                 tim.name + ": image " + rect_text(tim.image) + " (" +
                     pixel_mode_name(tim.mode) + ")",
                 shapes, href_of(links, index));
  }
  append_findings(svg, layout, set, vram_top);
  append_markers(svg, layout, set, vram_top, links);
  // The entries last, so nothing is drawn over a CLUT's own colours.
  for (const std::size_t index : set.tims) {
    const vram_tim& tim = layout.tims[index];
    if (!tim.clut) continue;
    std::string shapes;
    // Links are given only for a page. The map has no palettes beside it, so there the entries
    // show their colours in place.
    if (links == nullptr) {
      append_entries(shapes, vram_top, tim, layout.height);
    } else {
      // On the page the palette below shows the colours: here a CLUT is
      // one shape, which keeps a map of thousands of entries small.
      for (const vram_rect& part : wrapped(*tim.clut, layout.height))
        shapes += "<rect " + rect_at(vram_top, part) + " fill=\"#f0f0f0\"/>\n";
    }
    append_group(svg, "clut", clut_title(tim), shapes, href_of(links, index));
  }
}

// The same for each set, as it depends only on the layout's height. This lets vram_map_text place
// a section by multiplying its number.
unsigned section_height(const vram_layout& layout)
{
  return heading + layout.height * map_scale + section_gap;
}

// --- The report -----------------------------------------------------------

std::string json_rect(const vram_rect& r)
{
  // Members without their braces, so that callers can put a name before them or a depth behind
  // them in the same object.
  return "\"x\": " + number(r.x) + ", \"y\": " + number(r.y) +
         ", \"w\": " + number(r.w) + ", \"h\": " + number(r.h);
}

std::string json_party(const vram_layout& layout, const vram_party& party)
{
  return "{\"name\": " + json_string(party_name(layout, party)) +
         ", \"part\": \"" + part_text(party.part) + "\"}";
}

// Items, each on a line of its own at `indent`, in brackets.
std::string json_list(const std::vector<std::string>& items,
                      const std::string& indent)
{
  // Without this an empty list would take two lines. The items have to be JSON already, as they
  // are put in unchanged.
  if (items.empty()) return "[]";
  std::string list = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i)
    list += indent + "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return list + indent + "]";
}

std::string json_tim(const vram_tim& tim)
{
  // A TIM without a CLUT still has the member, as null, so each entry of the list has the same
  // members.
  const std::string clut =
      tim.clut ? "{" + json_rect(*tim.clut) +
                     ", \"depth\": " + depth_text(tim.mode) + "}"
               : "null";
  return "{\"name\": " + json_string(tim.name) + ", \"clut\": " + clut +
         ", \"image\": {" + json_rect(tim.image) + ", \"mode\": \"" +
         pixel_mode_name(tim.mode) + "\"}}";
}

std::string json_finding(const vram_layout& layout, const vram_finding& finding)
{
  // The text is the warning's sentence even where the status is "shared", so a reader has to go by
  // the status.
  return "{\"kind\": \"" + std::string(kind_text(finding.kind)) +
         "\", \"subject\": " + json_party(layout, finding.subject) +
         ", \"other\": " +
         (finding.other ? json_party(layout, *finding.other) : "null") +
         ", \"area\": {" + json_rect(finding.area) + "}, \"status\": \"" +
         (finding.warning ? "warning" : "shared") +
         "\", \"text\": " + json_string(finding_text(layout, finding)) + "}";
}

}  // namespace

// Gives "#rrggbb" from the entry's three 5-bit parts, red in the lowest bits: 0x001f is "#ff0000"
// and 0x7c00 is "#0000ff". The top bit is no part of the colour and is left out.
std::string entry_colour(std::uint16_t entry)
{
  constexpr char hex_digit[] = "0123456789abcdef";
  std::string colour = "#";
  for (unsigned shift = 0; shift < 15; shift += 5) {
    // Widens 5 bits to 8 by repeating the upper three at the bottom, so that 31 becomes 255 and 0
    // stays 0; a plain shift would stop at 248. 16 becomes 128 + 4 = 132, written "84".
    const unsigned c =
        (entry >> shift & 0x1fu) << 3 | (entry >> shift & 0x1fu) >> 2;
    colour += hex_digit[c >> 4];
    colour += hex_digit[c & 0xf];
  }
  return colour;
}

// append_set fills reserved areas with url(#hatch), so the id has to stay the same in both places.
const char vram_map_patterns[] =
    "<pattern id=\"hatch\" width=\"8\" height=\"8\" "
    "patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"8\" height=\"8\" fill=\"#383020\"/>"
    "<path d=\"M0,8 L8,0\" stroke=\"#786030\" stroke-width=\"1\"/>"
    "</pattern>";

std::string shown_name(const std::string& path, const name_roots& roots)
{
  // The build tree is tried first because it may lie inside the source tree. With roots /p and
  // /p/out, /p/out/a.tim becomes "<build>/a.tim" and not "out/a.tim", while /p/gfx/a.tim becomes
  // "gfx/a.tim".
  const path_parts full = full_path(path, roots.working_directory);
  const std::string built =
      below(full, roots.build_root, roots.working_directory);
  if (!built.empty()) return "<build>/" + built;
  const std::string source = below(full, roots.root, roots.working_directory);
  // A path outside both trees comes back exactly as given, not in its tidied form.
  return source.empty() ? path : source;
}

// The picture uses the hatch pattern but does not define it, so the page it is put in has to hold
// vram_map_patterns once.
std::string vram_set_picture(const vram_layout& layout, const resident_set& set,
                             const std::vector<std::string>& links)
{
  const unsigned width = margin + vram_width * map_scale + margin;
  const unsigned height = section_height(layout);
  std::string svg = "<svg class=\"vram\" width=\"" + number(width) +
                    "\" height=\"" + number(height) + "\" viewBox=\"0 0 " +
                    number(width) + " " + number(height) +
                    "\" font-family=\"monospace\" font-size=\"12\" "
                    "shape-rendering=\"crispEdges\" role=\"group\" "
                    "aria-label=\"VRAM of the set " +
                    xml_text(set.name) + "\">\n<rect width=\"" + number(width) +
                    "\" height=\"" + number(height) + "\" fill=\"#181818\"/>\n";
  // The list's address is never null, so CLUTs are drawn as single plain shapes here even when the
  // list is empty.
  append_set(svg, layout, set, 0, &links);
  return svg + "</svg>\n";
}

std::string vram_map_text(const vram_layout& layout)
{
  const unsigned width = margin + vram_width * map_scale + margin;
  // The sections stand one under the other, each with its own heading and gap, so the heights
  // simply add up; the loop below places set i at i times the same height.
  const unsigned height =
      static_cast<unsigned>(layout.sets.size()) * section_height(layout);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " +
      number(width) + " " + number(height) +
      "\" font-family=\"monospace\" font-size=\"12\" "
      "shape-rendering=\"crispEdges\">\n"
      "<title>borven-vram: " +
      number(layout.sets.size()) + " resident sets, VRAM 1024x" +
      number(layout.height) + ", " + number(map_scale) +
      " pixels per 16-bit unit</title>\n"
      "<defs>" +
      std::string(vram_map_patterns) +
      "</defs>\n"
      "<rect width=\"" +
      number(width) + "\" height=\"" + number(height) +
      "\" fill=\"#181818\"/>\n";
  for (std::size_t i = 0; i < layout.sets.size(); ++i)
    append_set(svg, layout, layout.sets[i],
               static_cast<unsigned>(i) * section_height(layout));
  return svg + "</svg>\n";
}

std::string vram_json_text(const vram_layout& layout)
{
  std::vector<std::string> sets;
  for (const resident_set& set : layout.sets) {
    // The indent of a set's members. json_list below, called with two spaces, puts each set at
    // four, so its members stand at six and the closing brace goes back to four.
    constexpr char in[] = "      ";
    std::vector<std::string> reserved;
    // The set holds only indices, so areas and TIMs are looked up in the layout; one that is in
    // two sets is written out in both.
    std::transform(set.reserved.begin(), set.reserved.end(),
                   std::back_inserter(reserved), [&](std::size_t index) {
                     const reserved_area& area = layout.reserved[index];
                     return "{\"name\": " + json_string(area.name) + ", " +
                            json_rect(area.area) + "}";
                   });
    std::vector<std::string> tims;
    std::transform(
        set.tims.begin(), set.tims.end(), std::back_inserter(tims),
        [&](std::size_t index) { return json_tim(layout.tims[index]); });
    std::vector<std::string> findings;
    // The findings keep the order that check_vram sorted them into, so the same layout gives the
    // same report.
    std::transform(set.findings.begin(), set.findings.end(),
                   std::back_inserter(findings),
                   [&](const vram_finding& finding) {
                     return json_finding(layout, finding);
                   });
    sets.push_back("{\n" + std::string(in) +
                   "\"name\": " + json_string(set.name) + ",\n" + in +
                   "\"reserved\": " + json_list(reserved, in) + ",\n" + in +
                   "\"tims\": " + json_list(tims, in) + ",\n" + in +
                   "\"findings\": " + json_list(findings, in) + "\n    }");
  }
  return "{\n  \"vram\": {\"width\": " + number(vram_width) +
         ", \"height\": " + number(layout.height) +
         "},\n  \"sets\": " + json_list(sets, "  ") + "\n}\n";
}
