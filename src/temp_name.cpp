// One generator for the temporary names of both hosts.
#include "temp_name.h"

#include <cstring>

namespace {

constexpr char name_prefix[] = ".borven-";
constexpr char name_suffix[] = ".tmp";
constexpr int hex_digits = 12;

}  // namespace

void next_temp_name(std::uint64_t& state, char (&name)[temp_name_size])
{
  // Knuth's 64-bit linear congruential step. The names only make a clash
  // rare: an exclusive create settles any that happens.
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  const std::uint64_t bits = state >> 16;  // the low bits cycle fastest
  constexpr char digits[] = "0123456789abcdef";
  char* at = name;
  std::memcpy(at, name_prefix, sizeof name_prefix - 1);
  at += sizeof name_prefix - 1;
  for (int digit = hex_digits - 1; digit >= 0; --digit)
    *at++ = digits[bits >> (4 * digit) & 0xfu];
  std::memcpy(at, name_suffix, sizeof name_suffix);
}
