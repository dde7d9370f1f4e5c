// Seeded random TIMs, whole and damaged, run through the built tool: each run
// ends at once with an exact result, and a failed one leaves the old output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "text_sink.h"
#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int shard_count = 4;  // one CTest entry each, so they run in parallel
constexpr int cases_per_shard = 1000;

struct tim_case {
  bytes input;
  std::string label;
  bytes without_reserved;  // when reserved flag bits were set: the file before
};

std::uint64_t env_number(const char* name, std::uint64_t fallback)
{
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

// splitmix64, so neighbouring case numbers get unrelated seeds.
std::uint64_t mix(std::uint64_t value)
{
  value += 0x9e3779b97f4a7c15u;
  value = (value ^ value >> 30) * 0xbf58476d1ce4e5b9u;
  value = (value ^ value >> 27) * 0x94d049bb133111ebu;
  return value ^ value >> 31;
}

tim_case make_case(std::uint64_t seed)
{
  std::mt19937_64 random(seed);
  const auto below = [&random](std::uint64_t bound) {
    return random() % bound;
  };

  tim_fields tim;
  tim.flags = below(2) == 0 ? clut_4bit : clut_8bit;
  tim.x = static_cast<std::uint16_t>(random());
  tim.y = static_cast<std::uint16_t>(random());
  switch (below(16)) {
    case 0:  // more than one block read and one buffer of text written
      tim.w = 256;
      tim.h = static_cast<std::uint16_t>(
          std::max<std::size_t>(rows_for_text_over(text_buffer_bytes),
                                read_bytes_limit / (256 * 2) + 1) +
          below(160));
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:  // rows as the depth has them
      tim.w = tim.flags == clut_4bit ? 16 : 256;
      tim.h = static_cast<std::uint16_t>(1 + below(8));
      break;
    default:  // any shape: odd entry counts and short last lines
      tim.w = static_cast<std::uint16_t>(1 + below(300));
      tim.h = static_cast<std::uint16_t>(1 + below(12));
  }
  tim.entries.resize(std::size_t{tim.w} * tim.h);
  for (auto& entry : tim.entries) entry = static_cast<std::uint16_t>(random());
  tim.size = static_cast<std::uint32_t>(12 + 2 * tim.entries.size());
  tim.tail.resize(below(48));
  for (auto& byte : tim.tail) byte = static_cast<unsigned char>(random());

  tim_case made;
  made.input = tim_bytes(tim);
  // '%' and '\' would show a label that reached a format string.
  static const std::string alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_%\\ .-";
  const std::size_t label_length = 1 + below(12);
  for (std::size_t i = 0; i < label_length; ++i)
    made.label += alphabet[below(below(4) == 0 ? alphabet.size() : 63)];

  const std::uint64_t mutations = below(3);  // a third of the cases stay whole
  if (mutations == 0 && below(2) == 0) {
    // Reserved flag bits, as tools in the field leave them: half of the
    // whole files carry some, and must convert as if they did not.
    made.without_reserved = made.input;
    const std::uint32_t reserved =
        (static_cast<std::uint32_t>(random()) | 1u << (4 + below(28))) & ~0xfu;
    set_le32(made.input, 4, tim.flags | reserved);
  }
  for (std::uint64_t m = 0; m < mutations; ++m) {
    bytes& input = made.input;
    switch (below(4)) {
      case 0:
        if (!input.empty()) input.resize(below(input.size()));
        break;
      case 1:
        if (input.size() >= 20)
          input[below(20)] = static_cast<unsigned char>(random());
        break;
      case 2: {
        if (input.size() < 12) break;
        const std::uint32_t sizes[] = {
            static_cast<std::uint32_t>(random()) | 0x80000000u,  // negative
            tim.size + 1 + 2 * static_cast<std::uint32_t>(below(8)),  // odd
            static_cast<std::uint32_t>(below(2 * input.size() + 24)),
            0,
            11,
            12,
            13,
            14,
            0x7fffffff,
            0x80000000,
            0xffffffff};
        set_le32(input, 8, sizes[below(sizeof sizes / sizeof sizes[0])]);
        break;
      }
      default: {
        // A pixel mode or CLUT bit the tool must refuse: any low four bits
        // but 8 and 9, the reserved bits left as they are.
        if (input.size() < 8) break;
        std::uint32_t low_bits = static_cast<std::uint32_t>(below(14));
        if (low_bits >= 8) low_bits += 2;
        set_le32(input, 4, (le32(input, 4) & ~0xfu) | low_bits);
      }
    }
  }
  return made;
}

// True when the input was one the tool converts.
bool check_case(const fs::path& dir, std::uint64_t seed)
{
  const tim_case made = make_case(seed);
  // Reserved flag bits decide nothing: the file without them gives the same
  // console text and output.
  run_result run;
  const bool converted =
      check_run_on(dir, made.input, made.label,
                   "previous output " + std::to_string(seed) + "\r\n", &run);
  if (!made.without_reserved.empty()) {
    const std::string text = as_text(read_file(dir / "out.h"));
    write_file(dir / "in.tim", made.without_reserved);
    child_setup within_a_second;
    within_a_second.seconds = 1;
    const run_result plain =
        run_borven({"in.tim", "out.h", made.label}, dir, within_a_second);
    EXPECT_EQ(run.status, 0) << "reserved flag bits refused";
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(text, as_text(read_file(dir / "out.h")))
        << "reserved flag bits changed the output";
  }
  return converted;
}

class PropertyTest : public scratch_test,
                     public testing::WithParamInterface<int> {};

TEST_P(PropertyTest, EveryInputEndsCleanly)
{
  // BORVEN_PROPERTY_REPLAY=<case seed> runs the one case a failure named.
  const std::uint64_t replay = env_number("BORVEN_PROPERTY_REPLAY", 0);
  if (replay != 0) {
    if (GetParam() != 0) GTEST_SKIP() << "replaying in shard 0";
    SCOPED_TRACE("case seed " + std::to_string(replay));
    check_case(dir, replay);
    return;
  }
  const std::uint64_t base =
      env_number("BORVEN_PROPERTY_SEED", std::random_device{}() | 1);
  int tried = 0;
  int converted = 0;
  for (; tried < cases_per_shard && !HasFailure(); ++tried) {
    const std::uint64_t seed =
        mix(base + static_cast<std::uint64_t>(GetParam()) * cases_per_shard +
            static_cast<std::uint64_t>(tried)) |
        1;
    SCOPED_TRACE(
        "case seed " + std::to_string(seed) +
        "; replay with BORVEN_PROPERTY_REPLAY=" + std::to_string(seed));
    converted += check_case(dir, seed) ? 1 : 0;
  }
  std::cout << "property run: base seed " << base << ", " << tried
            << " inputs, " << converted << " converted, " << tried - converted
            << " rejected\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, PropertyTest, testing::Range(0, shard_count));

}  // namespace
