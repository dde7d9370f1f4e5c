// Hands borven-vram its command line.
#include <string>
#include <vector>

#include "vram_program.h"

int main(int argc, char** argv)
{
  return run_vram(std::vector<std::string>(argv + 1, argv + argc));
}
