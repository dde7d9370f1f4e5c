// Prints the name of the formatter form a run on this CPU uses.
#include <cstdio>

#include "formatter_forms.h"

int main() { std::puts(chosen_formatter().name); }
