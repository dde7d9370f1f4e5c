// Writes a complete 4-bit or 8-bit TIM image with a CLUT, from a seed, so
// samples and test inputs can be made rather than copied from elsewhere.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Linear congruential generator whose state wraps modulo 2^64, so a seed fixes the sequence of
// draws.
struct lcg {
  std::uint64_t state;
  std::uint32_t next()
  {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a power-of-two modulus repeat quickly, so the top 31 are returned instead.
    return static_cast<std::uint32_t>(state >> 33);
  }
};

// Appends the low 16 bits, low byte first, whatever the host's byte order: 480 becomes e0 01.
void put16(std::vector<unsigned char>& out, std::uint32_t value)
{
  out.push_back(static_cast<unsigned char>(value & 0xff));
  out.push_back(static_cast<unsigned char>(value >> 8 & 0xff));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value)
{
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// Empties the buffer even when the write fails, so the result is the only trace of an error.
bool flush(std::vector<unsigned char>& out, std::FILE* file)
{
  const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  out.clear();
  return ok;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 5) {
    std::fputs("usage: make_tim <4|8> <clut-w> <clut-h> <out.tim> [seed]\n",
               stderr);
    return 2;
  }
  const int bpp = std::atoi(argv[1]);
  const unsigned long clut_w = std::strtoul(argv[2], nullptr, 10);
  const unsigned long clut_h = std::strtoul(argv[3], nullptr, 10);
  lcg random{argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1};
  // Text that is not a number parses as 0 and is rejected here too.
  if ((bpp != 4 && bpp != 8) || clut_w == 0 || clut_w > 0xffff || clut_h == 0 ||
      clut_h > 0xffff) {
    std::fputs("make_tim: bad depth or CLUT size\n", stderr);
    return 2;
  }
  const std::uint64_t entries = static_cast<std::uint64_t>(clut_w) * clut_h;
  // The block length counts itself (4 bytes) and four 16-bit fields (8), then 2 bytes per entry:
  // 16 by 1 gives 44.
  const std::uint64_t clut_block = 12 + 2 * entries;
  if (clut_block > 0x7fffffff) {
    std::fputs("make_tim: CLUT too large\n", stderr);
    return 2;
  }

  std::FILE* file = std::fopen(argv[4], "wb");
  if (file == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  std::vector<unsigned char> out;
  bool ok = true;
  put32(out, 16);
  // Bit 3 says a CLUT is present; the low bits give the depth, 0 for 4-bit and 1 for 8-bit.
  put32(out, bpp == 4 ? 8 : 9);
  put32(out, static_cast<std::uint32_t>(clut_block));
  put16(out, 0);    // x
  put16(out, 480);  // y: below a 480-line display buffer
  put16(out, clut_w);
  put16(out, clut_h);
  for (std::uint64_t i = 0; i < entries; ++i) {
    put16(out, random.next() & 0xffff);
    // Writing in 64 KiB pieces bounds memory for large CLUTs. An earlier failure stays recorded in
    // ok.
    if (out.size() >= (1u << 16)) ok = flush(out, file) && ok;
  }

  // A 16 by 16 pixel image; its width is stored in 16-bit units.
  const unsigned pixels = 16;
  // 4-bit gives 4 units and 128 bytes in all, 8-bit gives 8 units and 256 bytes.
  const unsigned width_units = pixels * static_cast<unsigned>(bpp) / 16;
  const unsigned bytes = width_units * 2 * pixels;
  const unsigned colours = bpp == 4 ? 16 : 256;
  put32(out, 12 + bytes);
  put16(out, 320);
  put16(out, 0);
  put16(out, width_units);
  put16(out, pixels);
  for (unsigned i = 0; i < bytes; ++i) {
    // Two 4-bit pixels share a byte.
    if (bpp == 4)
      out.push_back(static_cast<unsigned char>(random.next() % colours |
                                               (random.next() % colours) << 4));
    else
      out.push_back(static_cast<unsigned char>(random.next() % colours));
  }
  ok = flush(out, file) && ok;
  // Closing comes first because it must happen even after a failed write, and it can itself report
  // buffered data that did not reach the file.
  if (std::fclose(file) != 0 || !ok) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
