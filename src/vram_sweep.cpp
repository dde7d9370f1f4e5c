// Which of many rectangles share a unit, by a sweep over x.
#include "vram_sweep.h"

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Two row ranges overlap exactly when one holds the other's first row, so
// the boxes the sweep line crosses are kept twice: by the rows they cover,
// in a segment tree that answers "which hold row y", and by their first
// row, in an ordered set that answers "which start inside these rows". A
// new box meets each overlapping one through exactly one of the two.
class crossing_boxes {
 public:
  explicit crossing_boxes(unsigned rows)
  {
    while (leaves_ < rows) leaves_ *= 2;
    cover_.resize(2 * leaves_);
  }

  void add(std::size_t id, const sweep_box& box)
  {
    for_each_cover(box,
                   [&](std::vector<std::size_t>& node) { node.push_back(id); });
    starts_.insert({box.y0, id});
  }

  // Leaves the box in the tree's nodes, marked gone: the next look at a
  // node drops it, so each box costs its removal once.
  void remove(std::size_t id, const sweep_box& box, std::vector<bool>& gone)
  {
    gone[id] = true;
    starts_.erase({box.y0, id});
  }

  template <typename report>
  void meet(const sweep_box& box, const std::vector<bool>& gone, report found)
  {
    for (std::size_t node = leaves_ + box.y0; node >= 1; node /= 2) {
      std::vector<std::size_t>& ids = cover_[node];
      for (std::size_t i = 0; i < ids.size();) {
        if (gone[ids[i]]) {
          ids[i] = ids.back();
          ids.pop_back();
          continue;
        }
        found(ids[i]);
        ++i;
      }
    }
    constexpr std::size_t last_id = std::numeric_limits<std::size_t>::max();
    for (auto at = starts_.upper_bound({box.y0, last_id});
         at != starts_.end() && at->first < box.y1; ++at)
      found(at->second);
  }

 private:
  template <typename visit>
  void for_each_cover(const sweep_box& box, visit each)
  {
    for (std::size_t low = leaves_ + box.y0, high = leaves_ + box.y1;
         low < high; low /= 2, high /= 2) {
      if (low % 2 == 1) each(cover_[low++]);
      if (high % 2 == 1) each(cover_[--high]);
    }
  }

  std::size_t leaves_ = 1;
  std::vector<std::vector<std::size_t>> cover_;
  std::set<std::pair<unsigned, std::size_t>> starts_;
};

struct sweep_event {
  unsigned x;
  bool starts;
  std::size_t id;
};

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> overlapping_boxes(
    const std::vector<sweep_box>& boxes)
{
  std::vector<sweep_event> events;
  unsigned rows = 1;
  for (std::size_t id = 0; id < boxes.size(); ++id) {
    const sweep_box& box = boxes[id];
    if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
    events.push_back({box.x0, true, id});
    events.push_back({box.x1, false, id});
    rows = std::max(rows, box.y1);
  }
  // At one x, the boxes that end there go first: boxes that only touch
  // never cross the line together.
  std::sort(events.begin(), events.end(),
            [](const sweep_event& a, const sweep_event& b) {
              if (a.x != b.x) return a.x < b.x;
              if (a.starts != b.starts) return !a.starts;
              return a.id < b.id;
            });
  crossing_boxes crossing(rows);
  std::vector<bool> gone(boxes.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const sweep_event& event : events) {
    const sweep_box& box = boxes[event.id];
    if (!event.starts) {
      crossing.remove(event.id, box, gone);
      continue;
    }
    crossing.meet(box, gone, [&](std::size_t other) {
      pairs.emplace_back(std::min(other, event.id), std::max(other, event.id));
    });
    crossing.add(event.id, box);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}
