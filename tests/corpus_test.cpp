// Replays the inputs kept in tests/corpus/ (the fuzzer's minimised queue, and
// every input that ever crashed or hung the tool) through the built tool.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

class CorpusTest : public scratch_test {};

TEST_F(CorpusTest, EveryKeptInputEndsCleanly)
{
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(BORVEN_CORPUS_DIR))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << BORVEN_CORPUS_DIR;
  int converted = 0;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    converted += check_run_on(dir, read_file(input), "pal", previous_text);
  }
  std::cout << "corpus: " << inputs.size() << " inputs, " << converted
            << " converted\n";
}

}  // namespace
