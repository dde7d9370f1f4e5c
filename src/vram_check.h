// The TIMs that are in VRAM together, checked against each other, against
// VRAM's edges and against the areas a game keeps for itself: plain data in,
// the same data with its findings out, and no file, stream or exit, so the
// console's lines and any later map or report come from one result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tim_front.h"

/// VRAM's width in 16-bit units, whatever its height.
inline constexpr unsigned vram_width = 1024;

/// A rectangle in 16-bit VRAM units, as a TIM stores it: one that passes
/// VRAM's edge wraps, as VRAM transfers do.
struct vram_rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
};
bool operator==(const vram_rect& a, const vram_rect& b);

/// What one TIM uploads: its CLUT, if it has one, and its pixels.
struct vram_tim {
  std::string name;  // as given, so the build can open it
  pixel_mode mode = pixel_mode::bits4;
  std::optional<vram_rect> clut;
  std::int32_t clut_size = 0;  // the CLUT block's length, as stored
  /// The CLUT's entries in file order: as many as the block holds, at most
  /// w x h; a unit of the rectangle past them has no known word.
  std::vector<std::uint16_t> clut_entries;
  /// A hash of each CLUT row whose entries the block holds whole, from the
  /// top: two rows with different hashes differ, equal ones are compared
  /// word by word.
  std::vector<std::uint64_t> clut_row_hashes;
  vram_rect image;
};

/// Bytes from a file's start that read_vram_tim needs, once its first
/// `front` bytes are known (tim_clut_front_bytes of them, or all it has):
/// through the pixel block's header, which lies behind the CLUT block.
std::uint64_t vram_tim_bytes(std::string_view front);
/// Reads a TIM from the first `bytes` of its file into `tim` (its name
/// aside): empty, or why the file is no TIM that can be checked, as a cause
/// line words it. Pixels are not read: a file shorter than its pixel block
/// declares is taken at its header's word.
std::string read_vram_tim(std::string_view bytes, vram_tim& tim);

/// An area a game keeps for itself: a frame buffer, a font its SDK loads, a
/// region its allocator owns. Never past VRAM's edge.
struct reserved_area {
  std::string name;
  vram_rect area;
};

/// What a finding is about: a TIM's CLUT or image (by its index among the
/// layout's TIMs), or a reserved area (by its index among those).
enum class vram_part { clut, image, reserved };
struct vram_party {
  vram_part part = vram_part::clut;
  std::size_t index = 0;
};
bool operator==(const vram_party& a, const vram_party& b);

/// The checks, one kind each.
enum class finding_kind {
  clut_over_clut,    // one TIM's CLUT over another's
  clut_over_image,   // a CLUT over any TIM's image, its own included
  image_over_image,  // one TIM's image over another's
  over_reserved,     // a CLUT or an image over a reserved area
  past_edge,         // an image past VRAM's right or bottom edge
  odd_units,         // a CLUT or an image of an odd number of 16-bit units
};

/// One finding. The subject is the TIM a line names first: the CLUT's TIM
/// over an image or a reserved area; for two CLUTs or two images, the TIM
/// first among the layout's (named first), in every set alike.
struct vram_finding {
  finding_kind kind = finding_kind::clut_over_clut;
  vram_party subject;
  std::optional<vram_party> other;  // none for past_edge and odd_units
  /// The rectangle the parties share, which may wrap; for past_edge and
  /// odd_units, the subject's own. Two rectangles that together are wider
  /// or higher than VRAM can share two, each a finding of its own.
  vram_rect area;
  /// False for two CLUTs whose every shared word is equal: a palette, or a
  /// prefix of one, shared on purpose, which is noted and not warned about.
  bool warning = true;
};

/// A resident set: TIMs that are in VRAM at one time. Checks run within a
/// set, never across sets.
struct resident_set {
  std::string name;
  std::vector<std::size_t> tims;       // indices into the layout's, each once
  std::vector<std::size_t> reserved;   // the layout's areas kept in this set
  std::vector<vram_finding> findings;  // what check_vram found
};

/// The whole question and, once checked, its answer.
struct vram_layout {
  unsigned height = 512;                // rows of VRAM: 512, or 1024
  std::vector<reserved_area> reserved;  // each in the sets that list it
  std::vector<vram_tim> tims;
  std::vector<resident_set> sets;
};

/// `layout` with every set's findings, ordered by the subject's place in
/// its set, CLUT before image, then by kind, the other party and the shared
/// rectangle's row and column.
vram_layout check_vram(vram_layout layout);

/// A warning's text, as standard error shows it under the subject's name,
/// e.g. "CLUT 0,480 16x1 overlaps the CLUT of gfx/hud.tim at 0,480 16x1".
std::string finding_text(const vram_layout& layout,
                         const vram_finding& finding);

/// "X,Y WxH", as the texts write a rectangle.
std::string rect_text(const vram_rect& rect);
