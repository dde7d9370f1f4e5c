// The named temporary file a POSIX output may be written to, and the
// cleanup signals whose handler removes it.
#pragma once

#include <signal.h>
#include <sys/types.h>

/// Blocks every cleanup signal; `saved`, when not null, gets the mask before.
void block_cleanup_signals(sigset_t* saved);
/// Puts back a mask that block_cleanup_signals saved.
void restore_signal_mask(const sigset_t& saved);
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
