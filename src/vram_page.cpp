// borven-vram's page. Plain HTML with its pictures inline, so each square's
// title shows on hover and the page needs nothing beside it; the few lines
// of script only add the filter, and the page shows everything without them.
#include "vram_page.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gpu_checks.h"
#include "row_forms.h"
#include "text_escape.h"
#include "tim_reader.h"
#include "vram_forms.h"

namespace {

constexpr char hex_digit[] = "0123456789ABCDEF";

std::string number(std::uint64_t value) { return std::to_string(value); }

// Writes the low `digits` nibbles, highest first, padding with zeros and dropping anything above
// them: hex(0x1F, 4) gives "001F", hex(0x123, 2) gives "23". Sixteen digits is the limit, as a
// 64-bit value must not be shifted by 64 or more.
std::string hex(std::uint64_t value, unsigned digits)
{
  std::string text;
  for (unsigned d = digits; d-- > 0;) text += hex_digit[value >> 4 * d & 0xf];
  return text;
}

// Zero still takes one digit, so an index of 0 prints as "0"; 15 gives 1, 16 gives 2 and 256 gives
// 3.
unsigned hex_digits(std::uint64_t value)
{
  unsigned digits = 1;
  for (; value >= 16; value /= 16) ++digits;
  return digits;
}

// "1 TIM", "2 TIMs": every count the page prints.
std::string count(std::uint64_t n, const char* one, const char* many)
{
  return number(n) + " " + (n == 1 ? one : many);
}

// Names, causes and findings pass through here both as element text and inside double-quoted
// attributes, so the escaping has to hold for both places.
std::string html(const std::string& text) { return xml_text(text); }

// Case aside for ASCII letters: the order and the filter's key.
std::string folded(std::string text)
{
  // Bytes outside A to Z pass unchanged, so multi-byte characters in a name stay whole and the
  // result does not depend on the locale.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

std::string directory_of(const std::string& name)
{
  const std::size_t slash = name.rfind('/');
  // "gfx/ui/a.tim" gives "gfx/ui", while a name with no slash is grouped under ".". Only "/"
  // separates here, the form relative shown names have.
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

std::string file_of(const std::string& name)
{
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// 5-bit channels widened so that 31 becomes 255 and 0 stays 0.
unsigned channel(std::uint16_t entry, unsigned shift)
{
  // Shifts of 0, 5 and 10 pick red, green and blue. The top bits are repeated at the bottom to
  // fill eight: 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
  const unsigned c = entry >> shift & 0x1fu;
  return c << 3 | c >> 2;
}

// --- A palette's picture ---------------------------------------------------

constexpr unsigned cell = 16;  // a square's side
// The column labels index hex_digit by column, so this must not go above 16.
constexpr auto per_line = static_cast<unsigned>(entries_per_line);
constexpr unsigned label_char = 7;  // of an 11px monospace digit, a little over
constexpr unsigned top_labels = 14;  // the column labels' line
constexpr unsigned row_gap = 6;      // between a CLUT's rows of many lines

entry_counts counts_of(const std::vector<std::uint16_t>& entries)
{
  entry_counts counts;
  for (const std::uint16_t entry : entries) counts.add(entry);
  return counts;
}

// The square of entry `index`: its colour, or the transparent marker, its
// outline from the page's style, and a title with all a reader asks of it.
// The title is the group's: Chromium lays out a page of many thousands of
// titled squares ten times slower when each title is a rect's own child.
void append_square(std::string& svg, std::size_t index, std::uint16_t entry,
                   unsigned x, unsigned y)
{
  // The rects carry only their corner: the page's style gives those under .squares their 16px
  // sides, which must stay equal to `cell` or the squares overlap or leave gaps.
  const std::string at = "x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
  svg += "<g><title>entry " + number(index) + " (0x" +
         hex(index, hex_digits(index)) + "): 0x" + hex(entry, 4);
  // Each branch closes the title and the group opened above. The fill names a pattern that
  // shared_patterns puts on the page once, so the picture depends on that block.
  if (entry == transparent_entry) {
    svg += ", transparent</title><rect " + at +
           " fill=\"url(#transparent)\"/></g>\n";
    return;
  }
  const bool stp = (entry & stp_bit) != 0;
  svg += ", rgb " + number(channel(entry, 0)) + " " +
         number(channel(entry, 5)) + " " + number(channel(entry, 10)) +
         (stp ? ", STP" : "") + "</title><rect " + at + " fill=\"" +
         entry_colour(entry) + "\"/>";
  // STP shows as a small mark in the top right corner, 11 to 16 pixels from the square's left. The
  // weights add up to 1000, so 128000 stands for a brightness of 128 out of 255: full red gives
  // 76245 and a white mark, full green 149685 and a black one.
  if (stp) {
    // Light on dark colours, dark on light ones.
    const unsigned luma = channel(entry, 0) * 299 + channel(entry, 5) * 587 +
                          channel(entry, 10) * 114;
    svg += "<rect class=\"stp\" x=\"" + number(x + cell - 5) + "\" y=\"" +
           number(y) + "\" fill=\"" + (luma < 128000 ? "#ffffff" : "#000000") +
           "\"/>";
  }
  svg += "</g>\n";
}

// Lines of 16 squares, each CLUT row starting a line of its own, each line
// labelled with its first entry's index; over them the columns' 0 to F.
std::string palette_picture(const std::string& name, const vram_tim& tim,
                            const entry_counts& counts)
{
  const std::vector<std::uint16_t>& entries = tim.clut_entries;
  // A width of 0 would make the remainder below divide by zero, hence at least 1. The TIM must
  // have a CLUT, which tim_article checks before it calls.
  const std::size_t clut_row = std::max<std::size_t>(tim.clut->w, 1);
  // Only the squares are cut off at this limit; the label and the counts still speak of the whole
  // palette.
  const std::size_t drawn = std::min(entries.size(), page_drawn_entries);
  const bool labelled_lines = entries.size() > per_line;
  // Wide enough for the largest index drawn: with 256 squares the last is FF, two digits, so 2 * 7
  // + 6 = 20 pixels. A palette of one line needs no row labels and gets no margin.
  const unsigned label_width =
      labelled_lines ? hex_digits(drawn - 1) * label_char + 6 : 0;
  // When a CLUT row fits in one line, each line is already a row and a gap would mark nothing.
  const bool row_gaps = clut_row > per_line;
  // Each entry's place first: the picture's height follows from the last.
  std::vector<std::pair<unsigned, unsigned>> places(drawn);
  std::vector<std::pair<unsigned, std::size_t>> line_labels;
  unsigned y = top_labels;
  // k is the entry's column in its CLUT row, so a new line starts every 16 entries and also
  // wherever a row ends. With rows of 256, entry 16 moves y from 14 to 30, and entry 256 moves it
  // by 22, the gap included. With rows of 20, a line of 16 is followed by one of 4, and entry 20
  // starts afresh.
  for (std::size_t i = 0; i < drawn; ++i) {
    const std::size_t k = i % clut_row;
    if (i != 0 && k % per_line == 0)
      y += cell + (row_gaps && k == 0 ? row_gap : 0);
    // Must come after y has moved, so the label belongs to the line that this entry opens.
    if (k % per_line == 0) line_labels.emplace_back(y, i);
    places[i] = {label_width + static_cast<unsigned>(k % per_line) * cell, y};
  }
  // The extra pixel holds the outlines: a 1px stroke reaches half a pixel outside its square on
  // each side, which is also why the viewBox starts at -0.5. Sixteen entries make a picture 257
  // wide and 31 high.
  const unsigned width = label_width + per_line * cell + 1;
  const unsigned height = y + cell + 1;
  std::string svg =
      "<svg class=\"clut\" width=\"" + number(width) + "\" height=\"" +
      number(height) + "\" viewBox=\"-0.5 -0.5 " + number(width) + " " +
      number(height) + "\" role=\"img\" aria-label=\"" +
      html(name + ": palette of " + count(entries.size(), "entry", "entries") +
           ", " + number(counts.transparent) + " transparent") +
      "\">\n<g class=\"labels\">";
  // A palette shorter than a line gets labels only over the squares it has: 4 entries are labelled
  // 0 to 3.
  const std::size_t columns = std::min<std::size_t>(per_line, drawn);
  for (std::size_t c = 0; c < columns; ++c)
    svg += "<text x=\"" + number(label_width + c * cell + cell / 2) +
           "\" y=\"10\">" + hex_digit[c] + "</text>";
  // All labels take the digit count of the last drawn index, so they line up. They end 5 pixels
  // before the squares, as the style anchors row text at its end.
  if (labelled_lines)
    for (const auto& [top, first] : line_labels)
      svg += "<text class=\"row\" x=\"" + number(label_width - 5) + "\" y=\"" +
             number(top + 12) + "\">" + hex(first, hex_digits(drawn - 1)) +
             "</text>";
  svg += "</g>\n<g class=\"squares\">\n";
  for (std::size_t i = 0; i < drawn; ++i)
    append_square(svg, i, entries[i], places[i].first, places[i].second);
  return svg + "</g></svg>\n";
}

// The values as text to copy: 16 to a line, each line after its first
// entry's index.
std::string values_text(const std::vector<std::uint16_t>& entries)
{
  // The empty case is taken apart because size() - 1 would wrap round to a huge number. With 20
  // entries the last index is 0x13, so the two lines begin "00:" and "10:".
  const unsigned digits = hex_digits(entries.empty() ? 0 : entries.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Lines are cut every 16 entries from the start of the palette, whatever the CLUT's width,
    // unlike the picture's lines, which also break at each CLUT row.
    if (i % per_line == 0) text += (i == 0 ? "" : "\n") + hex(i, digits) + ":";
    text += " " + hex(entries[i], 4);
  }
  return text;
}

// --- The page's parts -------------------------------------------------------

constexpr char style[] =
    ":root{color-scheme:light dark;--bg:#ffffff;--panel:#f3f3f3;"
    "--fg:#1b1b1b;--muted:#595959;--link:#0b57d0;--warn:#8a4a00;"
    "--bad:#b3261e;--line:#c4c4c4}\n"
    "@media (prefers-color-scheme:dark){:root{--bg:#141414;--panel:#222222;"
    "--fg:#e6e6e6;--muted:#a6a6a6;--link:#8ab4f8;--warn:#f2b045;"
    "--bad:#ff8c82;--line:#4a4a4a}}\n"
    "body{margin:0 auto;max-width:2120px;padding:0 12px 40px;"
    "background:var(--bg);color:var(--fg);"
    "font:15px/1.45 system-ui,sans-serif;overflow-wrap:anywhere}\n"
    "a{color:var(--link)}a:focus-visible{outline:2px solid var(--link);"
    "outline-offset:2px}\n"
    "h1{font-size:1.45em;margin:14px 0 2px}h2{font-size:1.2em;"
    "margin:18px 0 6px}h3{font-size:1.05em;margin:14px 0 6px}"
    "h4{font-size:1em;margin:0 0 2px}\n"
    ".facts,.caption,.counts,.more{color:var(--muted)}"
    ".caption,.counts,.more{margin:0 0 4px;font-size:.9em}\n"
    ".warn{color:var(--warn)}.bad{color:var(--bad)}\n"
    "ul{margin:4px 0;padding-left:20px}\n"
    ".tims{display:grid;gap:8px;"
    "grid-template-columns:repeat(auto-fill,minmax(300px,1fr))}\n"
    "article{background:var(--panel);border:1px solid var(--line);"
    "border-radius:4px;padding:6px 8px;min-width:0}\n"
    "article[hidden],section[hidden],li[hidden]{display:none}\n"
    "svg{max-width:100%;height:auto}svg.clut{display:block;margin:2px 0}\n"
    "svg.clut text{fill:var(--muted);font:11px ui-monospace,monospace;"
    "text-anchor:middle}svg.clut text.row{text-anchor:end}\n"
    "svg.clut .squares rect{width:16px;height:16px;stroke:#000000;"
    "stroke-width:1px}svg.clut rect.stp{width:5px;height:5px;stroke:none}\n"
    "figure{margin:8px 0;overflow-x:auto}figcaption{color:var(--muted)}\n"
    // A map shrunk to a phone's width is too small to read: it keeps half
    // its size and scrolls within its figure, the page does not.
    "svg.vram{min-width:1040px}\n"
    "code,pre,summary{font-size:.9em}pre{overflow-x:auto;margin:4px 0;"
    "font:12px/1.35 ui-monospace,monospace}\n"
    "input{font:inherit;color:var(--fg);background:var(--bg);"
    "border:1px solid var(--muted);padding:2px 6px;max-width:100%}\n";

// Hides the TIMs whose names do not hold the filter's text, and the
// directories left with none.
constexpr char filter_script[] =
    "<script>\n"
    "(function(){var f=document.getElementById('filter');"
    "f.parentNode.hidden=false;\n"
    "f.addEventListener('input',function(){"
    "var q=f.value.toLowerCase();\n"
    "document.querySelectorAll('section.dir').forEach(function(d){"
    "var any=false;\n"
    "d.querySelectorAll('article.tim').forEach(function(t){"
    "var show=t.dataset.name.toLowerCase().indexOf(q)>=0;t.hidden=!show;"
    "any=any||show;});d.hidden=!any;});\n"
    "document.querySelectorAll('#contents li[data-name]').forEach("
    "function(l){l.hidden=l.dataset.name.toLowerCase().indexOf(q)<0;});"
    "});})();\n"
    "</script>\n";

// The pictures' patterns, once for the page: the transparent marker (a
// checker crossed by a red diagonal, unlike any flat colour) and the map's.
std::string shared_patterns()
{
  // The svg has no size and is taken out of the flow, so it only holds the definitions. The
  // palettes' squares and the inline maps refer to these patterns by id, so the ids must stay as
  // they are and appear once.
  return "<svg width=\"0\" height=\"0\" style=\"position:absolute\" "
         "aria-hidden=\"true\"><defs>"
         "<pattern id=\"transparent\" width=\"16\" height=\"16\" "
         "patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"16\" height=\"16\" fill=\"#ffffff\"/>"
         "<rect width=\"8\" height=\"8\" fill=\"#c0c0c0\"/>"
         "<rect x=\"8\" y=\"8\" width=\"8\" height=\"8\" fill=\"#c0c0c0\"/>"
         "<path d=\"M0 16L16 0\" stroke=\"#e00000\" stroke-width=\"2\"/>"
         "</pattern>" +
         std::string(vram_map_patterns) + "</defs></svg>\n";
}

// One line of the warnings: about a TIM, linked to it.
struct page_warning {
  std::size_t tim;  // its place on the page
  std::string text;
  // True only for a TIM that could not be read; it picks the "bad" class over "warn".
  bool error;
};

// Works with three numberings: a TIM's index in the facts, its index in the layout (only if it was
// read) and its place on the page. The constructor sorts the facts into places, maps layout
// indexes back to places, then gathers the warnings; text() writes the sections from those
// results. The layout and the facts are held by reference and must outlive the object.
class page_maker {
 public:
  page_maker(const vram_layout& layout, const page_facts& facts)
      : layout_(layout), facts_(facts)
  {
    // The page's order, and the place of each of the layout's TIMs in it.
    order_.resize(facts.tims.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Directory and file are compared apart, so a directory's own files are not mixed with those
    // of its subdirectories. The name as written comes last and gives names that differ only in
    // case a fixed order.
    const auto key = [&](std::size_t i) {
      const std::string& name = facts.tims[i].name;
      return std::make_tuple(folded(directory_of(name)), folded(file_of(name)),
                             name);
    };
    // Two TIMs with the very same name keep the order in which the facts list them, so the same
    // input gives the same page.
    std::stable_sort(
        order_.begin(), order_.end(),
        [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    // A layout TIM that no page TIM points to keeps npos: it gets no link in the maps, and
    // findings about it are skipped.
    place_of_index_.assign(layout.tims.size(), npos);
    for (std::size_t place = 0; place < order_.size(); ++place) {
      const page_tim& tim = facts.tims[order_[place]];
      if (tim.index) place_of_index_[*tim.index] = place;
    }
    // Has to come last, as it reads both order_ and place_of_index_.
    gather_warnings();
  }

  std::string text()
  {
    // The filter's paragraph starts hidden and the script reveals it, so a reader without script
    // sees no dead input.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
        "charset=\"utf-8\">\n<meta name=\"viewport\" "
        "content=\"width=device-width, initial-scale=1\">\n<meta "
        "name=\"color-scheme\" content=\"light dark\">\n<title>" +
        html(title()) + "</title>\n<style>\n" + style +
        "</style>\n</head>\n<body>\n" + shared_patterns() + "<header>\n<h1>" +
        html(title()) + "</h1>\n<p class=\"facts\">" + facts_line() +
        "</p>\n<p class=\"filter\" hidden><label for=\"filter\">Filter by "
        "name</label> <input id=\"filter\" type=\"search\" "
        "autocomplete=\"off\"></p>\n</header>\n";
    page += warnings_section();
    page += maps_section();
    page += contents_section();
    page += palettes_section();
    // The script runs as soon as it is parsed and looks the filter up by id, so it has to follow
    // the header.
    return page + filter_script + "</body>\n</html>\n";
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The article's id and the links from the warnings, the maps and the contents all come from
  // here, which keeps them in step. The first place gives "tim-1".
  static std::string anchor(std::size_t place)
  {
    return "tim-" + number(place + 1);
  }

  const page_tim& at(std::size_t place) const
  {
    return facts_.tims[order_[place]];
  }

  std::string title() const
  {
    return facts_.project.empty() ? "Palettes and VRAM of the build"
                                  : "Palettes and VRAM of " + facts_.project;
  }

  std::string broken_count() const
  {
    return count(broken_, "TIM that cannot be read",
                 "TIMs that cannot be read");
  }

  std::string facts_line() const
  {
    // Counts the TIMs that were read and have a CLUT. The index must be tested first, since an
    // unread TIM has no entry in the layout to look at.
    const auto cluts = static_cast<std::size_t>(std::count_if(
        facts_.tims.begin(), facts_.tims.end(), [&](const page_tim& tim) {
          return tim.index && layout_.tims[*tim.index].clut;
        }));
    std::string line;
    // outside_sources is a marker and not a path, so it is told in words instead of being shown;
    // an empty directory is left out altogether.
    if (facts_.build_directory == outside_sources)
      line += "Build directory outside the source tree; ";
    else if (!facts_.build_directory.empty())
      line +=
          "Build directory <code>" + html(facts_.build_directory) + "</code>; ";
    line += "BORVEN " + html(facts_.version) + "; " +
            count(facts_.tims.size(), "TIM", "TIMs") + ", " +
            count(cluts, "CLUT", "CLUTs") + ", " +
            count(warnings_, "warning", "warnings");
    if (broken_ != 0)
      line += ", <span class=\"bad\">" + broken_count() + "</span>";
    return line + ".";
  }

  // Each TIM's warnings: its cause, the GPU's and the sets' findings about
  // it, a finding that two sets share once.
  void gather_warnings()
  {
    per_tim_.resize(order_.size());
    for (std::size_t place = 0; place < order_.size(); ++place) {
      const page_tim& tim = at(place);
      // An unread TIM gets its cause and nothing more, exactly one line; the subtraction at the
      // end of this method relies on that.
      if (!tim.index) {
        per_tim_[place].push_back(
            {place, "cannot be read: " + tim.cause, true});
        ++broken_;
        continue;
      }
      const vram_tim& read = layout_.tims[*tim.index];
      // The checks below are of the CLUT's placement, so a TIM without one has nothing to ask.
      if (!read.clut) continue;
      // Modes other than 4 and 8 bits pass 0 as their depth.
      const unsigned bits = read.mode == pixel_mode::bits4   ? 4
                            : read.mode == pixel_mode::bits8 ? 8
                                                             : 0;
      const clut_header header{read.clut_size, read.clut->x, read.clut->y,
                               read.clut->w,   read.clut->h, bits};
      for (const std::string& problem :
           gpu_placement_problems(header, layout_.height))
        per_tim_[place].push_back({place, problem, false});
    }
    // Keyed by place and text, so the same words about two different TIMs are both kept, while a
    // finding repeated by a second set is dropped.
    std::set<std::pair<std::size_t, std::string>> told;
    for (const resident_set& set : layout_.sets)
      for (const vram_finding& finding : set.findings) {
        // The other findings are palettes shared, which are no fault; maps_section counts them in
        // each set's caption.
        if (!finding.warning) continue;
        const std::size_t place = place_of_index_[finding.subject.index];
        if (place == npos) continue;
        std::string said = finding_text(layout_, finding);
        // emplace copies the text, so moving it into the list on the next line leaves the key
        // intact.
        if (!told.emplace(place, said).second) continue;
        per_tim_[place].push_back({place, std::move(said), false});
      }
    // The lists hold the causes too, one for each broken TIM, so these are taken off: 5 lines with
    // 2 unreadable TIMs are 3 warnings.
    warnings_ = std::accumulate(
                    per_tim_.begin(), per_tim_.end(), std::size_t{0},
                    [](std::size_t sum, const std::vector<page_warning>& list) {
                      return sum + list.size();
                    }) -
                broken_;
  }

  std::string warnings_section() const
  {
    std::string items;
    for (const std::vector<page_warning>& list : per_tim_)
      for (const page_warning& warning : list)
        items += "<li class=\"" + std::string(warning.error ? "bad" : "warn") +
                 "\"><a href=\"#" + anchor(warning.tim) + "\">" +
                 html(at(warning.tim).name) + "</a>: " + html(warning.text) +
                 "</li>\n";
    std::string section = "<section id=\"warnings\">\n<h2>Warnings</h2>\n";
    // No line at all also means no unreadable TIM, as each of those adds its cause; that is what
    // lets the text say every TIM was read.
    if (items.empty())
      return section +
             "<p>None: every TIM was read and every CLUT is where "
             "the GPU can use it.</p>\n</section>\n";
    std::string summary = count(warnings_, "warning", "warnings");
    if (broken_ != 0) summary += ", " + broken_count();
    // Up to 20 lines are shown at once; a longer list starts folded, with its counts in the
    // summary.
    return section + "<details" + (warnings_ + broken_ <= 20 ? " open" : "") +
           "><summary>" + summary + "</summary>\n<ul>\n" + items +
           "</ul>\n</details>\n</section>\n";
  }

  std::string maps_section() const
  {
    std::string section = "<section id=\"vram\">\n<h2>VRAM</h2>\n";
    if (layout_.sets.empty())
      return section +
             "<p>No set is checked in this build, so there is no map. Add a "
             "check of the TIMs resident together, "
             "<code>borven_vram_check(&lt;name&gt; TARGETS "
             "&lt;target&gt;)</code> in CMake or "
             "<code>borven-vram --set=&lt;name&gt; &lt;tim&gt;...</code>, and "
             "its map is drawn here.</p>\n</section>\n";
    // Indexed like the layout's TIMs, as vram_set_picture expects. An empty string leaves a TIM's
    // shapes without a link, so no link leads to an article that is not there.
    std::vector<std::string> links(layout_.tims.size());
    for (std::size_t i = 0; i < links.size(); ++i)
      if (place_of_index_[i] != npos)
        links[i] = "#" + anchor(place_of_index_[i]);
    for (std::size_t s = 0; s < layout_.sets.size(); ++s) {
      const resident_set& set = layout_.sets[s];
      std::size_t warnings = 0;
      std::size_t shared = 0;
      // The conditional yields one of the two counters itself, so each finding adds to exactly one
      // of them.
      for (const vram_finding& finding : set.findings)
        ++(finding.warning ? warnings : shared);
      section += "<figure id=\"set-" + number(s + 1) + "\">\n<h3>Set " +
                 html(set.name) + "</h3>\n<figcaption>" +
                 count(set.tims.size(), "TIM", "TIMs") + ", " +
                 count(set.reserved.size(), "reserved area", "reserved areas") +
                 ", " + count(warnings, "warning", "warnings") + ", " +
                 count(shared, "palette shared", "palettes shared") +
                 "; VRAM 1024x" + number(layout_.height) +
                 ", each shape links to its TIM.</figcaption>\n" +
                 vram_set_picture(layout_, set, links) + "</figure>\n";
    }
    return section + "</section>\n";
  }

  // Walks the places just as palettes_section does and numbers the directories by the same rule,
  // so "#dir-2" here leads to the second section there. Change how one of them groups and the
  // other must follow.
  std::string contents_section() const
  {
    std::string list;
    std::string directory;
    std::size_t d = 0;
    for (std::size_t place = 0; place < order_.size(); ++place) {
      const std::string& name = at(place).name;
      const std::string here = directory_of(name);
      // The test for the first place is needed because a name such as "/a.tim" has an empty
      // directory, equal to the starting value, and its group would otherwise not be opened.
      if (place == 0 || here != directory) {
        if (place != 0) list += "</ul></li>\n";
        directory = here;
        ++d;
        list += "<li><a href=\"#dir-" + number(d) + "\">" + html(directory) +
                "</a><ul>\n";
      }
      list += "<li data-name=\"" + html(name) + "\"><a href=\"#" +
              anchor(place) + "\">" + html(file_of(name)) + "</a></li>\n";
    }
    // The loop closes a group only when the next one opens, so the last is closed here, and with
    // no TIMs there is none to close.
    if (!order_.empty()) list += "</ul></li>\n";
    return "<nav id=\"contents\" aria-labelledby=\"contents-heading\">\n"
           "<h2 id=\"contents-heading\">Contents</h2>\n<details" +
           std::string(order_.size() <= 40 ? " open" : "") + "><summary>" +
           count(d, "directory", "directories") + ", " +
           count(order_.size(), "TIM", "TIMs") + "</summary>\n<ul>\n" + list +
           "</ul>\n</details>\n</nav>\n";
  }

  // Ends early at three depths: an unread TIM or one without a CLUT stops after its warnings, and
  // an empty palette after its counts. Past that point there is at least one entry, so the picture
  // and the values have something to show. The filter script reads data-name and hides the article
  // by it.
  std::string tim_article(std::size_t place) const
  {
    const page_tim& tim = at(place);
    std::string article = "<article class=\"tim" +
                          std::string(tim.index ? "" : " broken") + "\" id=\"" +
                          anchor(place) + "\" data-name=\"" + html(tim.name) +
                          "\">\n<h4>" + html(tim.name) + "</h4>\n";
    if (tim.index) {
      const vram_tim& read = layout_.tims[*tim.index];
      article += "<p class=\"caption\">" +
                 std::string(pixel_mode_name(read.mode)) +
                 (read.clut ? "; CLUT " + rect_text(*read.clut) : "; no CLUT") +
                 "; image " + rect_text(read.image) + "</p>\n";
    }
    std::string warnings;
    for (const page_warning& warning : per_tim_[place])
      warnings += "<li class=\"" + std::string(warning.error ? "bad" : "warn") +
                  "\">" + html(warning.text) + "</li>\n";
    if (!warnings.empty()) article += "<ul>\n" + warnings + "</ul>\n";
    if (!tim.index || !layout_.tims[*tim.index].clut)
      return article + "</article>\n";
    const vram_tim& read = layout_.tims[*tim.index];
    const std::vector<std::uint16_t>& entries = read.clut_entries;
    const entry_counts counts = counts_of(entries);
    article += "<p class=\"counts\">" +
               count(entries.size(), "entry", "entries") + ": " +
               number(counts.transparent) + " transparent, " +
               number(counts.stp) + " STP, " + number(counts.opaque_black) +
               " opaque black</p>\n";
    if (entries.empty()) return article + "</article>\n";
    article += palette_picture(tim.name, read, counts);
    if (entries.size() > page_drawn_entries) {
      // Rounded up to whole lines: 40 entries left over are (40 + 15) / 16 = 3 lines.
      const std::size_t more = entries.size() - page_drawn_entries;
      article += "<p class=\"more\">" +
                 count(more, "more entry", "more entries") + " (" +
                 count((more + per_line - 1) / per_line, "line", "lines") +
                 " of 16) not drawn; every value is in the list below.</p>\n";
    }
    // The list holds all entries, also those beyond the drawing limit, and starts folded.
    return article + "<details class=\"values\"><summary>Values of the " +
           count(entries.size(), "entry", "entries") +
           ", in hex</summary>\n<pre>" + values_text(entries) +
           "</pre>\n</details>\n</article>\n";
  }

  // Each directory's section wraps its articles, which lets the filter hide the heading along with
  // them once none is left showing.
  std::string palettes_section() const
  {
    std::string section = "<main id=\"palettes\">\n<h2>Palettes</h2>\n";
    std::string directory;
    std::size_t d = 0;
    for (std::size_t place = 0; place < order_.size(); ++place) {
      const std::string here = directory_of(at(place).name);
      if (place == 0 || here != directory) {
        if (place != 0) section += "</div>\n</section>\n";
        directory = here;
        ++d;
        section += "<section class=\"dir\" id=\"dir-" + number(d) +
                   "\">\n<h3>" + html(directory) +
                   "</h3>\n<div class=\"tims\">\n";
      }
      section += tim_article(place);
    }
    // Closes the last directory's grid and section, which the loop leaves open.
    if (!order_.empty()) section += "</div>\n</section>\n";
    if (order_.empty()) section += "<p>No TIM was given.</p>\n";
    return section + "</main>\n";
  }

  const vram_layout& layout_;
  const page_facts& facts_;
  std::vector<std::size_t> order_;           // page place -> facts index
  std::vector<std::size_t> place_of_index_;  // layout index -> page place
  // By page place, filled once in gather_warnings; both the warnings section and the articles read
  // it, so the two tell the same things.
  std::vector<std::vector<page_warning>> per_tim_;
  std::size_t warnings_ = 0;  // the causes left out
  std::size_t broken_ = 0;    // TIMs that cannot be read
};

}  // namespace

// The maker lives only for this call, and the string returned holds no reference to the layout or
// the facts.
std::string vram_page_text(const vram_layout& layout, const page_facts& facts)
{
  return page_maker(layout, facts).text();
}
