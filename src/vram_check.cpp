// The TIMs that are in VRAM together, checked against each other, VRAM's
// edges and the reserved areas.
#include "vram_check.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

#include "vram_sweep.h"

// Reads the rectangles and CLUT entries of TIMs from the first bytes of their files, then finds,
// set by set, where they overlap, pass VRAM's edge or have an odd size, and puts each finding into
// words. vram_tim_bytes tells how much of a file read_vram_tim needs, and what that fills in is
// what check_vram works from. For each set a set_checker cuts the rectangles into boxes that do
// not wrap, lets a sweep pair up those that meet, and works out the shared areas from the uncut
// rectangles. finding_text needs the layout that a finding came from, as the finding names its
// parties only by index.
bool operator==(const vram_rect& a, const vram_rect& b)
{
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The index alone names nothing: 0 is the first TIM for a CLUT or an image, but the first reserved
// area for a reserved part.
bool operator==(const vram_party& a, const vram_party& b)
{
  return a.part == b.part && a.index == b.index;
}

std::string rect_text(const vram_rect& rect)
{
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
         std::to_string(rect.w) + "x" + std::to_string(rect.h);
}

namespace {

std::string hex_word(std::uint32_t word)
{
  // Room for "0x", eight digits and the closing null. The cast below fits the argument to %lx,
  // since uint32_t need not be unsigned long.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(word));
  return text;
}

// FNV-1a over the row's 16-bit words.
std::uint64_t row_hash(const std::uint16_t* words, std::size_t count)
{
  // Each word goes in as two bytes, low byte first, so the hash does not depend on the machine's
  // byte order.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < count; ++i) {
    hash = (hash ^ (words[i] & 0xffu)) * 0x100000001b3u;
    hash = (hash ^ (words[i] >> 8)) * 0x100000001b3u;
  }
  return hash;
}

// Tells which piece the file breaks off in, for a front found cut short. The tests follow the
// order of the pieces in the file, so the first that holds names the earliest break and the last
// return needs no test.
std::string cut_short_cause(const tim_front& front, std::size_t size)
{
  if (!front.has(tim_stage::flags))
    return "the file ends inside the TIM header";
  if (front.has_clut() && !front.has(tim_stage::clut_rectangle))
    return "the file ends inside the CLUT block's header";
  if (size < image_offset(front)) return "the file ends inside the CLUT";
  return "the file ends inside the pixel block's header";
}

}  // namespace

std::uint64_t vram_tim_bytes(std::string_view front)
{
  const tim_front parsed = parse_tim_front(front);
  // A front with a fault asks for no more than is at hand; read_vram_tim then turns the fault into
  // a cause.
  if (parsed.fault != tim_fault::none) return front.size();
  return image_offset(parsed) + tim_block_header_bytes;
}

std::string read_vram_tim(std::string_view bytes, vram_tim& tim)
{
  const tim_front front = parse_tim_front(bytes, true);
  // Each fault returns from here, before `tim` is first written, so a failed read leaves it as it
  // was.
  switch (front.fault) {
    case tim_fault::none:
      break;
    case tim_fault::cut_short:
      return cut_short_cause(front, bytes.size());
    case tim_fault::not_tim:
      return "the first word is " + hex_word(front.identifier) +
             ", where a TIM has 0x00000010";
    case tim_fault::unknown_mode:
      return "the flag word " + hex_word(front.flags) + " gives pixel mode " +
             std::to_string(front.flags & pixel_mode_mask) +
             ", which no TIM has";
    case tim_fault::clut_length:
      // The byte count tells the two causes apart: a length of 12 leaves 0 bytes for entries, one
      // of 45 leaves 33, which is 16 entries and half of another.
      return "the CLUT block's length " + std::to_string(front.clut.size) +
             (clut_entry_bytes(front.clut) <= 0
                  ? " leaves no room for entries after its 12-byte header"
                  : " ends inside a 16-bit entry");
  }
  tim.mode = front.mode();
  // Drops what an earlier read may have left, since a TIM without a CLUT skips the block below.
  tim.clut.reset();
  tim.clut_entries.clear();
  tim.clut_row_hashes.clear();
  if (front.has_clut()) {
    const tim_block& block = front.clut;
    tim.clut = vram_rect{block.x, block.y, block.w, block.h};
    tim.clut_size = block.size;
    const std::uint64_t held =
        static_cast<std::uint64_t>(clut_entry_bytes(block)) / 2;
    // The block's length and its rectangle are stored apart and may disagree, so the smaller count
    // wins. A 16x2 CLUT in a block of 44 bytes holds (44 - 12) / 2 = 16 entries: the rectangle's
    // 32 are cut to 16, and its second row has no words.
    const std::uint64_t count =
        std::min<std::uint64_t>(held, std::uint64_t{block.w} * block.h);
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) +
                     tim_clut_front_bytes;
    tim.clut_entries.resize(static_cast<std::size_t>(count));
    for (std::uint16_t& entry : tim.clut_entries) {
      entry = le16_at(at);
      at += 2;
    }
    // With a width of 0 the loop's condition would hold for every row and the loop would not end.
    // For 16 entries of a 16x2 CLUT only row 0 passes, as 2 * 16 is more than 16, so one hash is
    // kept.
    if (block.w != 0)
      for (std::size_t row = 0; (row + 1) * block.w <= count; ++row)
        tim.clut_row_hashes.push_back(
            row_hash(tim.clut_entries.data() + row * block.w, block.w));
  }
  const tim_block& image = front.image;
  tim.image = vram_rect{image.x, image.y, image.w, image.h};
  return std::string();
}

namespace {

// A stretch of columns or rows on VRAM's circle of `size`: what a TIM's
// x and w (or y and h) cover once wrapped. Never longer than the circle.
struct arc {
  // Below the circle's size; where start + length is more than the size, the arc wraps.
  unsigned start = 0;
  unsigned length = 0;
};

arc arc_of(unsigned at, unsigned length, unsigned size)
{
  // A span that goes all the way round covers the same units wherever it starts. A length equal to
  // the size is also what common_arcs takes as the mark of a full circle.
  if (length >= size) return {0, size};
  return {at % size, length};
}

// The stretches two arcs share: one, or two where together they are longer
// than the circle and meet at both ends.
std::vector<arc> common_arcs(const arc& a, const arc& b, unsigned size)
{
  // A full circle shares the whole of the other arc. The turns below would cut that arc in two
  // where it crosses the edge.
  if (a.length == size) return {b};
  if (b.length == size) return {a};
  std::vector<arc> common;
  const long circle = static_cast<long>(size);
  // The arcs may meet only across the edge, so b is tried one turn back, in place and one turn on.
  // On a circle of 1024, a from 0 and b from 500, both 600 long, share 500 to 600 in place and,
  // with b turned back to -524, 0 to 76.
  for (const long turn : {-circle, 0L, circle}) {
    const long low = std::max<long>(a.start, b.start + turn);
    const long high =
        std::min<long>(a.start + a.length, b.start + b.length + turn);
    if (low < high)
      common.push_back({static_cast<unsigned>((low + circle) % circle),
                        static_cast<unsigned>(high - low)});
  }
  // When a is the arc that wraps, the turns find the stretch at the circle's end before the one at
  // 0, so the order is put right here.
  std::sort(common.begin(), common.end(),
            [](const arc& p, const arc& q) { return p.start < q.start; });
  return common;
}

// An arc as stretches that do not wrap: [first, second).
std::vector<std::pair<unsigned, unsigned>> unwrapped(const arc& a,
                                                     unsigned size)
{
  // On a circle of 1024, an arc from 1000 of length 100 ends at 1100 and becomes [1000, 1024) and
  // [0, 76).
  const unsigned end = a.start + a.length;
  if (end <= size) return {{a.start, end}};
  return {{a.start, size}, {0, end - size}};
}

// One CLUT, one image or one reserved area of a set.
struct item {
  vram_party party;
  vram_rect rect;
  std::size_t place = 0;  // the TIM's place in its set; reserved areas last
};

// Checks one set. The constructor turns its TIMs and areas into items and boxes, and findings()
// does the checks over them. It keeps a reference to the layout, which has to outlive it.
class set_checker {
 public:
  set_checker(const vram_layout& layout, const resident_set& set)
      : layout_(layout), tim_place_(layout.tims.size(), 0)
  {
    // The loop's `place` is the position in the set and `index` the position in the layout:
    // findings carry the index, while the sort goes by place.
    for (std::size_t place = 0; place < set.tims.size(); ++place) {
      const std::size_t index = set.tims[place];
      tim_place_[index] = place;
      const vram_tim& tim = layout.tims[index];
      if (tim.clut) add({{vram_part::clut, index}, *tim.clut, place});
      add({{vram_part::image, index}, tim.image, place});
    }
    for (const std::size_t index : set.reserved)
      add({{vram_part::reserved, index},
           layout.reserved[index].area,
           set.tims.size() + index});
  }

  // Adds to found_ without emptying it first, so it is to be called once per checker.
  std::vector<vram_finding> findings()
  {
    for (const item& each : items_) check_alone(each);
    std::vector<std::pair<std::size_t, std::size_t>> pairs =
        overlapping_boxes(boxes_);
    // The sweep answers in box numbers, but the checks are between items, so each box is replaced
    // by the item it was cut from.
    std::transform(pairs.begin(), pairs.end(), pairs.begin(),
                   [&](const std::pair<std::size_t, std::size_t>& boxes) {
                     return std::make_pair(box_item_[boxes.first],
                                           box_item_[boxes.second]);
                   });
    // Two items that both wrap can meet in more than one pair of boxes. Without this each such
    // meeting would be reported again; unique drops only neighbours, hence the sort before it.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& pair : pairs)
      check_pair(items_[pair.first], items_[pair.second]);
    std::sort(found_.begin(), found_.end(),
              [&](const vram_finding& a, const vram_finding& b) {
                return order_of(a) < order_of(b);
              });
    return found_;
  }

 private:
  void add(const item& each)
  {
    const std::size_t id = items_.size();
    items_.push_back(each);
    // An empty rectangle stays an item, so check_alone still sees it, but it gets no box and so
    // overlaps nothing.
    if (each.rect.w == 0 || each.rect.h == 0) return;
    const arc columns = arc_of(each.rect.x, each.rect.w, vram_width);
    const arc rows = arc_of(each.rect.y, each.rect.h, layout_.height);
    // One to four boxes: with 512 rows, 1000,500 100x20 gives columns [1000, 1024) and [0, 76),
    // each with rows [500, 512) and [0, 8).
    for (const auto& x : unwrapped(columns, vram_width))
      for (const auto& y : unwrapped(rows, layout_.height)) {
        boxes_.push_back({x.first, y.first, x.second, y.second});
        box_item_.push_back(id);
      }
  }

  void check_alone(const item& each)
  {
    if (each.party.part == vram_part::reserved) return;
    const vram_rect& r = each.rect;
    // Only an image gets this finding; a CLUT that wraps adds none.
    if (each.party.part == vram_part::image &&
        (r.x + r.w > vram_width || r.y + r.h > layout_.height))
      found_.push_back({finding_kind::past_edge, each.party, {}, r, true});
    // The product is taken in 32 unsigned bits, which hold even 65535 * 65535; as plain 16-bit
    // operands it would be an int and could overflow.
    if ((std::uint32_t{r.w} * r.h) % 2 != 0)
      found_.push_back({finding_kind::odd_units, each.party, {}, r, true});
  }

  void check_pair(const item& a, const item& b)
  {
    const vram_part pa = a.party.part;
    const vram_part pb = b.party.part;
    if (pa == vram_part::reserved && pb == vram_part::reserved) return;
    // The TIM named first on the command line, whichever set: a pair in two
    // sets is then told in the same words.
    const bool a_first =
        pb == vram_part::reserved ||
        (pa != vram_part::reserved &&
         (a.party.index < b.party.index ||
          (a.party.index == b.party.index && pa == vram_part::clut)));
    // A reserved area is second here in any pair, the lower layout index is first otherwise, and
    // within one TIM its CLUT comes before its image.
    const item& first = a_first ? a : b;
    const item& second = a_first ? b : a;
    const vram_part p1 = first.party.part;
    const vram_part p2 = second.party.part;
    if (p2 == vram_part::reserved)
      return report(finding_kind::over_reserved, first, second);
    if (p1 == vram_part::clut && p2 == vram_part::clut)
      return report(finding_kind::clut_over_clut, first, second);
    if (p1 == vram_part::image && p2 == vram_part::image)
      return report(finding_kind::image_over_image, first, second);
    // The CLUT's TIM is the subject, whichever came first.
    if (p1 == vram_part::clut)
      return report(finding_kind::clut_over_image, first, second);
    // Left over is an image first and a CLUT second, as with TIM 0's image and TIM 1's CLUT, so
    // the two are swapped.
    report(finding_kind::clut_over_image, second, first);
  }

  void report(finding_kind kind, const item& subject, const item& other)
  {
    const unsigned height = layout_.height;
    // Worked out from the whole rectangles and not from the boxes, so a shared area that crosses
    // VRAM's edge stays one finding instead of one for each box.
    const std::vector<arc> columns =
        common_arcs(arc_of(subject.rect.x, subject.rect.w, vram_width),
                    arc_of(other.rect.x, other.rect.w, vram_width), vram_width);
    const std::vector<arc> rows =
        common_arcs(arc_of(subject.rect.y, subject.rect.h, height),
                    arc_of(other.rect.y, other.rect.h, height), height);
    for (const arc& x : columns)
      for (const arc& y : rows) {
        const vram_rect shared{static_cast<std::uint16_t>(x.start),
                               static_cast<std::uint16_t>(y.start),
                               static_cast<std::uint16_t>(x.length),
                               static_cast<std::uint16_t>(y.length)};
        // Words are compared only for two CLUTs; the other kinds are warnings without a look at
        // the contents.
        const bool warning = kind != finding_kind::clut_over_clut ||
                             !same_words(subject, other, x, y);
        found_.push_back({kind, subject.party, other.party, shared, warning});
      }
  }

  // The CLUT word at VRAM's (x, y), which `clut` covers: the first time
  // round for a CLUT larger than VRAM. None past the block's entries.
  std::optional<std::uint16_t> word_at(const item& clut, unsigned x,
                                       unsigned y) const
  {
    const vram_tim& tim = layout_.tims[clut.party.index];
    // The steps to the right from the CLUT's first column to x. The added width keeps the unsigned
    // difference from going below 0: for a CLUT at x 1020, VRAM's x 3 is column (3 + 1024 - 1020)
    // % 1024 = 7.
    const unsigned column =
        (x + vram_width - clut.rect.x % vram_width) % vram_width;
    const unsigned row =
        (y + layout_.height - clut.rect.y % layout_.height) % layout_.height;
    const std::size_t at = std::size_t{row} * clut.rect.w + column;
    if (at >= tim.clut_entries.size()) return std::nullopt;
    return tim.clut_entries[at];
  }

  const std::uint64_t* row_hash_of(const item& clut, unsigned y) const
  {
    const vram_tim& tim = layout_.tims[clut.party.index];
    const unsigned row =
        (y + layout_.height - clut.rect.y % layout_.height) % layout_.height;
    // Null for a row that the block does not hold whole, which has no hash.
    return row < tim.clut_row_hashes.size() ? &tim.clut_row_hashes[row]
                                            : nullptr;
  }

  // Whether every word the two CLUTs put in the shared rectangle is one.
  // Rows both CLUTs hold whole are told apart by their hashes first.
  bool same_words(const item& a, const item& b, const arc& x,
                  const arc& y) const
  {
    const bool whole_rows = x.length == a.rect.w && x.length == b.rect.w;
    for (unsigned r = 0; r < y.length; ++r) {
      const unsigned row_y = (y.start + r) % layout_.height;
      if (whole_rows) {
        const std::uint64_t* ha = row_hash_of(a, row_y);
        const std::uint64_t* hb = row_hash_of(b, row_y);
        if (ha != nullptr && hb != nullptr && *ha != *hb) return false;
      }
      for (unsigned c = 0; c < x.length; ++c) {
        const unsigned column = (x.start + c) % vram_width;
        const std::optional<std::uint16_t> wa = word_at(a, column, row_y);
        const std::optional<std::uint16_t> wb = word_at(b, column, row_y);
        // A unit with no known word counts as different, so a CLUT whose block is too short for
        // the shared area keeps its warning.
        if (!wa || !wb || *wa != *wb) return false;
      }
    }
    return true;
  }

  // Where a finding sorts: its subject's place, CLUT first, its kind, the
  // other party's place, then the shared rectangle.
  std::tuple<std::size_t, int, int, std::size_t, int, unsigned, unsigned>
  order_of(const vram_finding& finding) const
  {
    const std::size_t other =
        finding.other ? place_of(*finding.other) : std::size_t{0};
    return {place_of(finding.subject),
            static_cast<int>(finding.subject.part),
            static_cast<int>(finding.kind),
            other,
            finding.other ? static_cast<int>(finding.other->part) : -1,
            finding.area.y,
            finding.area.x};
  }

  std::size_t place_of(const vram_party& party) const
  {
    // Counting on from the number of all the layout's TIMs puts each reserved area behind any TIM
    // of the set.
    return party.part == vram_part::reserved ? tim_place_.size() + party.index
                                             : tim_place_[party.index];
  }

  const vram_layout& layout_;
  // A TIM outside the set keeps 0 here, which is not read, because the findings name only the
  // set's own.
  std::vector<std::size_t> tim_place_;  // by the TIM's index in the layout
  std::vector<item> items_;
  std::vector<sweep_box> boxes_;
  // Runs beside boxes_: the entry for a box is the index in items_ of the item it was cut from, so
  // both grow together in add().
  std::vector<std::size_t> box_item_;
  std::vector<vram_finding> found_;
};

}  // namespace

vram_layout check_vram(vram_layout layout)
{
  // The checker reads the layout's height, TIMs and areas but no findings, so filling in one set
  // does not affect the next.
  for (resident_set& set : layout.sets)
    set.findings = set_checker(layout, set).findings();
  return layout;
}

namespace {

std::string part_word(vram_part part)
{
  // Callers keep reserved parties away, since those would come out as "image".
  return part == vram_part::clut ? "CLUT" : "image";
}

std::string rect_of(const vram_layout& layout, const vram_party& party)
{
  if (party.part == vram_part::reserved)
    return rect_text(layout.reserved[party.index].area);
  // A CLUT party is made only for a TIM that has a CLUT, so the optional holds a value here.
  const vram_tim& tim = layout.tims[party.index];
  return rect_text(party.part == vram_part::clut ? *tim.clut : tim.image);
}

std::string past_edge_text(const vram_layout& layout, const vram_rect& r)
{
  // The same two tests that check_alone made, so at least one holds and the last return needs no
  // test of its own.
  const bool right = r.x + r.w > vram_width;
  const bool bottom = r.y + r.h > layout.height;
  const std::string height = std::to_string(layout.height);
  const std::string columns =
      "the columns past x " + std::to_string(vram_width - 1) + " to x 0 on";
  const std::string rows =
      "the rows past y " + std::to_string(layout.height - 1) + " to y 0 on";
  if (right && bottom)
    return " ends past VRAM's width of 1024 and height of " + height +
           ": the upload wraps " + columns + " and " + rows;
  if (right)
    return " ends past VRAM's width of 1024: the upload wraps " + columns;
  return " ends past VRAM's height of " + height + ": the upload wraps " + rows;
}

}  // namespace

std::string finding_text(const vram_layout& layout, const vram_finding& finding)
{
  const std::string subject =
      part_word(finding.subject.part) + " " + rect_of(layout, finding.subject);
  switch (finding.kind) {
    case finding_kind::past_edge:
      return subject + past_edge_text(layout, finding.area);
    case finding_kind::odd_units:
      return subject + " is an odd number of 16-bit units (" +
             std::to_string(std::uint32_t{finding.area.w} * finding.area.h) +
             "): the SDKs' uploads move 32-bit words by DMA and fail on it";
    default:
      break;
  }
  // The two kinds without another party have returned above, so there is one to read.
  const vram_party& other = *finding.other;
  // The reserved case has to be tested first: its index counts in another list, and reserved area
  // 0 would otherwise pass for part of TIM 0 itself.
  std::string whom;
  if (other.part == vram_part::reserved)
    whom = "the reserved area " + layout.reserved[other.index].name;
  else if (other.index == finding.subject.index)
    whom = "its own " + part_word(other.part);
  else
    whom =
        "the " + part_word(other.part) + " of " + layout.tims[other.index].name;
  return subject + " overlaps " + whom + " at " + rect_text(finding.area);
}
