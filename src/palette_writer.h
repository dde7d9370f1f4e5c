// Writes a CLUT to out_file as C source text.
#pragma once

#include "tim_reader.h"

/// Writes the four definitions and the word array for the CLUT whose entries
/// stand next in in_file; a failed write ends the run.
void write_palette_source(const clut_header& header, const char* label);
