// borven-vram's outputs, made whole in memory from a checked layout: the
// map (SVG) and the report (JSON), and the names both show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vram_check.h"

/// Pixels per 16-bit VRAM unit in the map, across and down.
inline constexpr unsigned map_scale = 2;

/// Where the names shown in the outputs are taken from: the working
/// directory relative paths start in, and the trees given by --root and
/// --build-root (either may be empty).
struct name_roots {
  std::string working_directory;
  std::string root;
  std::string build_root;
};

/// The name the map and the report show for the TIM at `path`: relative to
/// the build tree under "<build>/" when in it, else relative to the root
/// when under it, else `path` as given. Paths are compared as written (".."
/// and "." taken away, links not followed), with "/" between the parts of
/// a relative name; on Windows "\" separates too.
std::string shown_name(const std::string& path, const name_roots& roots);

/// The map of every set of `layout`, checked and with its TIMs' names as
/// shown: one section per set, stacked, each under its heading, VRAM to
/// map_scale.
std::string vram_map_text(const vram_layout& layout);

/// An entry's colour as the pictures fill with it, "#rrggbb": each 5-bit
/// channel widened so that 31 becomes 255 and 0 stays 0.
std::string entry_colour(std::uint16_t entry);

/// The patterns the map fills with, as the <defs> of a picture hold them.
extern const char vram_map_patterns[];

/// One set's map as the page holds it, inline: no XML declaration, and the
/// patterns it fills with (#hatch) left to the page; each TIM's shapes link
/// to `links[i]` for the layout's TIM i, where that is not empty; each CLUT
/// one light shape, its colours left to the page's palettes.
std::string vram_set_picture(const vram_layout& layout, const resident_set& set,
                             const std::vector<std::string>& links);

/// The report of every set of `layout`, checked and named as for the map,
/// as JSON (doc/reference.md lists its fields).
std::string vram_json_text(const vram_layout& layout);
