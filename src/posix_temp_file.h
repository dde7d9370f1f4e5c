// The named temporary file a POSIX output may be written to, and the
// cleanup signals whose handler removes it.
#pragma once

#include <sys/types.h>

/// Blocks every cleanup signal until the process ends: from then on no
/// signal decides how the run ends.
void block_cleanup_signals_for_good();
/// Creates a fresh named temporary in `directory`, open for reading and
/// writing, and has the cleanup signals remove it; -1 on failure.
int create_named_temp(int directory, mode_t mode);
/// Links the open file at `fd_path` into `directory` under a fresh temporary
/// name; the caller blocks the cleanup signals for good first.
bool link_named_temp(const char* fd_path, int directory);
/// Renames the named temporary over `target` beside it; true once done. As
/// for link_named_temp, the caller blocks the cleanup signals for good first.
bool rename_named_temp(const char* target);
/// Removes the named temporary, if there is one.
void remove_named_temp();
