// Which of many rectangles share a unit: a sweep over x that keeps the
// rectangles the sweep line crosses by their rows, so n rectangles with k
// overlapping pairs cost O((n + k) log n), not a look at every pair.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

/// A rectangle that does not wrap: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct sweep_box {
  unsigned x0 = 0;
  unsigned y0 = 0;
  unsigned x1 = 0;
  unsigned y1 = 0;
};

/// Every pair of `boxes` that share at least one unit, as indices (the
/// smaller first), each pair once, sorted; boxes that only touch share none,
/// and an empty box shares nothing.
std::vector<std::pair<std::size_t, std::size_t>> overlapping_boxes(
    const std::vector<sweep_box>& boxes);
