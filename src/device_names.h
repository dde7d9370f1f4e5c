// Windows' reserved device names by the tool's own table, the same on every
// Windows and on every host, so a name is judged alike wherever it is made.
#pragma once

#include <string>
#include <string_view>

/// What a reserved name makes of a path.
enum class device_use {
  none,     // a file's name
  discard,  // NUL itself: the place for a header nobody keeps
  console,  // CON or CONOUT$ itself: the console, as a shell's > makes it
  refused,  // any other name some Windows maps to a device
};

/// The device a path would name, and what the tool makes of it.
struct reserved_device {
  device_use use = device_use::none;
  /// As Windows spells the device: "AUX", "COM1", "LPT\u00b9", "CONIN$";
  /// empty for none.
  std::string name;
};

/// What `path` (WTF-8) names on the Windows that maps the most names to
/// devices: a last component that is CON, PRN, AUX, NUL, COM0-9, LPT0-9 (the
/// digit also as \u00b9, \u00b2 or \u00b3), CONIN$ or CONOUT$, in any case,
/// before any extension, stream or trailing dots and spaces. Exactly NUL,
/// CON or CONOUT$ (alone or after \\.\) discard or reach the console; a path
/// under \\?\ names a file, never a device.
reserved_device reserved_device_of(std::string_view path);

/// The cause for a path that names `device`: "names the device AUX (a
/// reserved name on Windows)".
std::string device_cause(const reserved_device& device);
