// Seeded random TIMs, whole and damaged, run through the built tool: each run
// ends at once with an exact result, and a failed one leaves the old output.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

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

void put_le32(bytes& data, std::size_t at, std::uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    data[at + i] = static_cast<unsigned char>(value >> 8 * i & 0xff);
}

std::uint32_t le32(const bytes& data, std::size_t at)
{
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(data[at + i]) << 8 * i;
  return value;
}

unsigned le16(const bytes& data, std::size_t at)
{
  return data[at] | static_cast<unsigned>(data[at + 1]) << 8;
}

tim_case make_case(std::uint64_t seed)
{
  std::mt19937_64 random(seed);
  const auto below = [&random](std::uint64_t bound) {
    return random() % bound;
  };

  tim_fields tim;
  tim.flags = below(2) == 0 ? 8 : 9;
  tim.x = static_cast<std::uint16_t>(random());
  tim.y = static_cast<std::uint16_t>(random());
  switch (below(16)) {
    case 0:  // more than one 64 KiB read of entries
      tim.w = 256;
      tim.h = static_cast<std::uint16_t>(128 + below(160));
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:  // rows as the depth has them
      tim.w = tim.flags == 8 ? 16 : 256;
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
    put_le32(made.input, 4, tim.flags | reserved);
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
        put_le32(input, 8, sizes[below(sizeof sizes / sizeof sizes[0])]);
        break;
      }
      default: {
        // A pixel mode or CLUT bit the tool must refuse: any low four bits
        // but 8 and 9, the reserved bits left as they are.
        if (input.size() < 8) break;
        std::uint32_t low_bits = static_cast<std::uint32_t>(below(14));
        if (low_bits >= 8) low_bits += 2;
        put_le32(input, 4, (le32(input, 4) & ~0xfu) | low_bits);
      }
    }
  }
  return made;
}

// What the tool must do with an input, worked out from the format alone.
struct expected_run {
  int status = 1;
  std::string out = banner_text;
  bytes clut;  // on success: the block's entry bytes
};

expected_run expect_for(const bytes& in)
{
  expected_run run;
  const auto failing_with = [&run](const std::string& text) {
    run.out += text;
    return run;
  };
  if (in.size() < 4) return failing_with(corrupt_line);
  if (le32(in, 0) != 16) return failing_with(not_tim_line);
  if (in.size() < 8) return failing_with(corrupt_line);
  // Pixel mode 0 or 1 (bits 0-2) with the CLUT bit (bit 3); bits 4-31 are
  // reserved and ignored.
  const std::uint32_t flags = le32(in, 4);
  if ((flags & 0x8) == 0 || (flags & 0x7) > 1)
    return failing_with(not_clut_line);
  if (in.size() < 12) return failing_with(corrupt_line);
  const auto size = static_cast<std::int32_t>(le32(in, 8));
  if (in.size() < 20)
    return failing_with("\nClut size: " + std::to_string(size) + "\n" +
                        corrupt_line);
  run.out +=
      report_text(size, le16(in, 12), le16(in, 14), le16(in, 16), le16(in, 18));
  const std::int64_t entry_bytes = std::int64_t{size} - 12;
  if (entry_bytes <= 0 || entry_bytes % 2 != 0 ||
      static_cast<std::uint64_t>(entry_bytes) > in.size() - 20)
    return failing_with(corrupt_line);
  run.status = 0;
  run.clut.assign(in.begin() + 20, in.begin() + 20 + entry_bytes);
  return run;
}

bool take(const std::string& text, std::size_t& at, const std::string& part)
{
  if (text.compare(at, part.size(), part) != 0) return false;
  at += part.size();
  return true;
}

// Reads the output back, held to the exact layout; `why` names the first
// place that breaks it. The words come back as the bytes they were read from.
bool parse_output(const std::string& text, const std::string& label,
                  const unsigned (&fields)[4], bytes& clut, std::string& why)
{
  std::size_t at = 0;
  const char names[] = {'x', 'y', 'w', 'h'};
  for (int i = 0; i < 4; ++i) {
    if (!take(text, at,
              "#define " + label + "_" + names[i] + " " +
                  std::to_string(fields[i]) + "\r\n"))
      return why = "definition of " + std::string(1, names[i]), false;
  }
  if (!take(text, at, "unsigned long " + label + "[]={"))
    return why = "array opener", false;
  for (std::size_t word = 1;; ++word) {
    if (!take(text, at, "0x"))
      return why = "word " + std::to_string(word), false;
    std::uint32_t value = 0;
    for (int digit = 0; digit < 8; ++digit, ++at) {
      const char c = at < text.size() ? text[at] : '\0';
      if (c >= '0' && c <= '9')
        value = value << 4 | static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value = value << 4 | static_cast<std::uint32_t>(c - 'a' + 10);
      else
        return why = "digits of word " + std::to_string(word), false;
    }
    for (int i = 0; i < 4; ++i)
      clut.push_back(static_cast<unsigned char>(value >> 8 * i & 0xff));
    if (take(text, at, "};\r\n\t")) {
      if (at != text.size()) return why = "text after the array", false;
      return true;
    }
    if (!take(text, at, ","))
      return why = "separator after word " + std::to_string(word), false;
    if (word % 4 == 0 && !take(text, at, "\r\n\t"))
      return why = "line end after word " + std::to_string(word), false;
  }
}

// True when the input was one the tool converts.
bool check_case(const fs::path& dir, std::uint64_t seed)
{
  const tim_case made = make_case(seed);
  const expected_run expected = expect_for(made.input);
  const bool reserved_bits_set = !made.without_reserved.empty();
  run_result plain;
  std::string plain_text;
  if (reserved_bits_set) {
    write_file(dir / "in.tim", made.without_reserved);
    plain = run_borven_within(1, {"in.tim", "out.h", made.label}, dir);
    EXPECT_EQ(plain.status, 0);
    plain_text = as_text(read_file(dir / "out.h"));
  }
  const std::string previous =
      "previous output " + std::to_string(seed) + "\r\n";
  write_file(dir / "in.tim", made.input);
  write_file(dir / "out.h", previous);

  const run_result run =
      run_borven_within(1, {"in.tim", "out.h", made.label}, dir);
  EXPECT_TRUE(run.status == 0 || run.status == 1)
      << "status " << run.status << " (142: still running after a second)";
  EXPECT_EQ(run.status, expected.status);
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"in.tim", "out.h"}));
  const std::string text = as_text(read_file(dir / "out.h"));
  if (reserved_bits_set) {
    EXPECT_EQ(run.status, 0) << "reserved flag bits refused";
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(text, plain_text) << "reserved flag bits changed the output";
  }
  if (expected.status != 0) {
    EXPECT_EQ(text, previous) << "a failed run changed the old output";
    return false;
  }
  const bytes& in = made.input;
  const unsigned fields[4] = {le16(in, 12), le16(in, 14), le16(in, 16),
                              le16(in, 18)};
  bytes decoded;
  std::string why;
  if (!parse_output(text, made.label, fields, decoded, why)) {
    ADD_FAILURE() << "output breaks the layout at the " << why << ":\n"
                  << text.substr(0, 400);
    return true;
  }
  bytes clut = expected.clut;
  if (clut.size() % 4 != 0)
    clut.insert(clut.end(), 2, 0);  // the zero high half
  EXPECT_EQ(decoded, clut);
  return true;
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
