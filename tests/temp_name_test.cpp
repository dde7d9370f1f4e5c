// The temporary names both hosts make: their shape, and the generator's 64
// bits reaching every digit, on 32-bit hosts too.
#include "temp_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::uint64_t step_multiplier = 6364136223846793005ULL;
constexpr std::uint64_t step_increment = 1442695040888963407ULL;

TEST(TempNameTest, NamesShowTheStateAfterEachStep)
{
  // Each start is worked out backwards from the state its step lands on.
  struct row {
    const char* name;
    std::uint64_t start;
    std::uint64_t after;
    const char* expected;
  };
  const row rows[] = {
      {"from zero", 0, step_increment, ".borven-14057b7ef767.tmp"},
      {"from the first name", step_increment,
       step_increment * step_multiplier + step_increment,
       ".borven-1a08ee1184ba.tmp"},
      {"every bit set", 0xd8fdc62eeeb52770ULL, 0xffffffffffffffffULL,
       ".borven-ffffffffffff.tmp"},
      {"leading zeros kept", 0x2520fc7e948a5015ULL, 0x0123456789ab0000ULL,
       ".borven-0123456789ab.tmp"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::uint64_t state = r.start;
    char name[temp_name_size];
    next_temp_name(state, name);
    EXPECT_EQ(state, r.after);
    EXPECT_EQ(std::string(name), r.expected);
  }
}

}  // namespace
