// Hands the command line to the tool.
#include "run_control.h"

int main(int argc, char** argv) { run_tool(argc, argv); }
