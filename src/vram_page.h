// borven-vram's page: every TIM's palette, each set's VRAM map on top, the
// warnings first; one HTML file that works offline, made whole in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vram_check.h"

/// A TIM the page shows: read, or not and why.
struct page_tim {
  std::string name;                  // as shown
  std::optional<std::size_t> index;  // among the layout's TIMs, once read
  std::string cause;                 // why it could not be read
};

/// The build directory a page names when it is not below the source tree,
/// whose path the page never shows.
inline constexpr char outside_sources[] = "outside the source tree";

/// What the page says besides the layout.
struct page_facts {
  std::string project;          // empty when not given
  std::string build_directory;  // as shown, empty when not given
  std::string version;          // BORVEN's
  std::vector<page_tim> tims;   // each once, the sets' and the others
};

/// Entries a palette's picture draws at most, in lines of 16; the rest of
/// a longer CLUT is in its list of values only.
inline constexpr std::size_t page_drawn_entries = 1024;

/// The page of `layout`, checked and with its TIMs' names as shown, and
/// of `facts`: sorted by directory, then name, case aside.
std::string vram_page_text(const vram_layout& layout, const page_facts& facts);
