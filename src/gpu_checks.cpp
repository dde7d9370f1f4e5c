// What the console's GPU would do wrong with a CLUT where its header puts
// it.
#include "gpu_checks.h"

#include <cstdint>

namespace {

// VRAM is 1024 entries wide (512 or 1024 rows high), and the GPU addresses
// a CLUT's x in units of 16 entries.
constexpr unsigned vram_width = 1024;
constexpr unsigned clut_x_unit = 16;

// Holds 512 until use_vram_height changes it. Only the one-argument gpu_placement_problems reads
// it, so a caller that passes a height is unaffected.
unsigned run_vram_height = 512;

// "1 entry", "16 entries".
std::string entries_text(std::int64_t n)
{
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

void use_vram_height(unsigned vram_height) { run_vram_height = vram_height; }

std::vector<std::string> gpu_placement_problems(const clut_header& header)
{
  return gpu_placement_problems(header, run_vram_height);
}

// The checks add their sentences in a fixed order, and one header can collect several. vram_height
// must not be 0, since the y check divides by it.
std::vector<std::string> gpu_placement_problems(const clut_header& header,
                                                unsigned vram_height)
{
  const std::string height = std::to_string(vram_height);
  std::vector<std::string> problems;
  const unsigned x = header.x;
  const unsigned y = header.y;
  const unsigned w = header.w;
  const unsigned h = header.h;
  // x 20 leaves a remainder of 4, so the sentence names x 16 as the place read.
  if (x % clut_x_unit != 0)
    problems.push_back(
        "CLUT x " + std::to_string(x) +
        " is not a multiple of 16: the GPU will read it from x " +
        std::to_string(x - x % clut_x_unit));
  // Ending exactly at the edge is fine: x 1008 with w 16 makes 1024 and passes, while w 32 makes
  // 1040 and is reported.
  if (x + w > vram_width)
    problems.push_back("CLUT x " + std::to_string(x) + " + w " +
                       std::to_string(w) +
                       " ends past VRAM's width of 1024: the GPU will read "
                       "the entries past x 1023 from x 0 on");
  // With 512 rows, y 600 is reported as read from y 88. The bottom edge is checked only for a CLUT
  // that starts inside, so one starting outside gets a single sentence about y.
  if (y >= vram_height)
    problems.push_back("CLUT y " + std::to_string(y) +
                       " is outside VRAM's height of " + height +
                       ": the GPU will read it from y " +
                       std::to_string(y % vram_height));
  else if (y + h > vram_height)
    problems.push_back("CLUT y " + std::to_string(y) + " + h " +
                       std::to_string(h) + " ends past VRAM's height of " +
                       height + ": the GPU will read the rows past y " +
                       std::to_string(vram_height - 1) + " from y 0 on");
  // An entry is a half word, hence the division by 2.
  const std::int64_t entries = clut_entry_bytes(header) / 2;
  if (entries != static_cast<std::int64_t>(w) * h)
    problems.push_back("the CLUT block holds " + entries_text(entries) +
                       " where w " + std::to_string(w) + " x h " +
                       std::to_string(h) + " makes " + std::to_string(w * h) +
                       ": the array and the rectangle an upload takes "
                       "disagree");
  // A pixel_bits of 0 also gets 256 here, but the next condition skips it.
  const unsigned palette = header.pixel_bits == 4 ? 16 : 256;
  // For 8-bit pixels, w 16 names entries 16 to 255, and w 255 just entry 255.
  if (header.pixel_bits != 0 && w < palette)
    problems.push_back(
        "a CLUT row of " + entries_text(w) + " is narrower than the " +
        std::to_string(palette) + " that " + std::to_string(header.pixel_bits) +
        "-bit pixels index: the GPU will read " +
        (w + 1 == palette ? "entry " + std::to_string(w)
                          : "entries " + std::to_string(w) + " to " +
                                std::to_string(palette - 1)) +
        " from whatever lies beside the row in VRAM");
  return problems;
}
