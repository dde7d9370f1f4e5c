// Names and option texts as standard error shows them: one line, nothing a
// terminal would take as a command.
#pragma once

#include <string>
#include <string_view>

/// How a host holds names: any bytes on POSIX; on Windows UTF-16, which the
/// tool carries as WTF-8, with `\` its path separator.
enum class name_host { posix, windows };

#ifdef _WIN32
inline constexpr name_host this_host = name_host::windows;
#else
inline constexpr name_host this_host = name_host::posix;
#endif

/// `text` with every control character (C0, DEL, C1) escaped: `\n`, `\t`,
/// `\r`, another C0 or DEL as `\x1b`, a C1 as `\u0085`. On POSIX also each
/// byte of no UTF-8 character as `\xff`, and `\` as `\\`, so the bytes can
/// be read back; on Windows `\` stays, and an unpaired surrogate becomes
/// U+FFFD. Printable text, non-ASCII included, is kept as it is.
std::string console_escaped(std::string_view text, name_host host = this_host);
