// The tool's table of Windows' reserved device names, on every host: Wine
// maps fewer names than Windows does (no superscript digits, no COM0), so
// only here is every row seen.
#include "device_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct name_row {
  std::string path, use, device;
};

// tests/reserved_names.txt, which the CMake helpers' test reads too.
std::vector<name_row> name_rows()
{
  std::vector<name_row> rows;
  std::ifstream file(BORVEN_RESERVED_NAMES);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) {
      ADD_FAILURE() << "no three fields: " << line;
      continue;
    }
    rows.push_back({line.substr(0, first),
                    line.substr(first + 1, second - first - 1),
                    line.substr(second + 1)});
  }
  return rows;
}

const char* use_word(device_use use)
{
  switch (use) {
    case device_use::none:
      return "none";
    case device_use::discard:
      return "discard";
    case device_use::console:
      return "console";
    case device_use::refused:
      return "refused";
  }
  return "?";
}

TEST(DeviceNamesTest, EveryRowOfTheTable)
{
  const std::vector<name_row> rows = name_rows();
  ASSERT_GE(rows.size(), 50u) << BORVEN_RESERVED_NAMES;
  for (const name_row& row : rows) {
    SCOPED_TRACE("\"" + row.path + "\"");
    const reserved_device device = reserved_device_of(row.path);
    EXPECT_EQ(use_word(device.use), row.use);
    EXPECT_EQ(device.name, row.device);
  }
}

TEST(DeviceNamesTest, TheCauseNamesTheDevice)
{
  EXPECT_EQ(device_cause(reserved_device_of("gfx\\aux.tim")),
            "names the device AUX (a reserved name on Windows)");
  EXPECT_EQ(device_cause(reserved_device_of("lpt\xc2\xb9.h")),
            "names the device LPT\xc2\xb9 (a reserved name on Windows)");
}

}  // namespace
