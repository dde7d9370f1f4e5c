// Windows' reserved device names by the tool's own table. Windows 11 maps
// fewer names than Windows 10 (a reserved name with an extension or in a
// folder is mostly a file there), Wine fewer still; one rule for all keeps a
// header name that works on one machine from hanging or vanishing on
// another.
#include "device_names.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// ASCII only: Windows folds no other letter in these names.
char upper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_letters(std::string_view text, std::string_view name)
{
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != name[i]) return false;
  return true;
}

bool starts_with(std::string_view text, std::string_view start)
{
  return text.substr(0, start.size()) == start;
}

// The device `base` spells, as Windows spells it, or "".
std::string device_spelled(std::string_view base)
{
  static constexpr const char* whole_names[] = {"CON", "PRN",    "AUX",
                                                "NUL", "CONIN$", "CONOUT$"};
  const auto* const whole = std::find_if(
      std::begin(whole_names), std::end(whole_names),
      [base](const char* name) { return same_letters(base, name); });
  if (whole != std::end(whole_names)) return *whole;
  if (base.size() < 4) return std::string();
  const std::string_view kind = base.substr(0, 3);
  if (!same_letters(kind, "COM") && !same_letters(kind, "LPT"))
    return std::string();
  const std::string_view digit = base.substr(3);
  // ISO 8859-1's superscripts one to three count as digits: U+00B9, U+00B2
  // and U+00B3, spelled as UTF-8 bytes whatever the compiler's charset.
  const bool plain = digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9';
  const bool superscript =
      digit == "\xc2\xb9" || digit == "\xc2\xb2" || digit == "\xc2\xb3";
  if (!plain && !superscript) return std::string();
  std::string name(1, upper(kind[0]));
  name += upper(kind[1]);
  name += upper(kind[2]);
  return name.append(digit);
}

}  // namespace

reserved_device reserved_device_of(std::string_view path)
{
  // The long-path prefix hands the name to the file system as it is.
  if (starts_with(path, "\\\\?\\") || starts_with(path, "\\??\\")) return {};
  // The device namespace names an object, not a file: only the whole name.
  const bool device_namespace =
      starts_with(path, "\\\\.\\") || starts_with(path, "//./");
  std::string_view last = device_namespace ? path.substr(4) : path;
  if (!device_namespace) {
    const std::size_t slash = last.find_last_of("\\/");
    if (slash != std::string_view::npos)
      last = last.substr(slash + 1);
    else if (last.size() >= 2 && last[1] == ':')
      last = last.substr(2);  // C:aux is AUX too
  }
  std::string_view base = last;
  if (!device_namespace) {
    base = base.substr(0, base.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  }
  reserved_device device;
  device.name = device_spelled(base);
  if (device.name.empty()) return {};
  const bool alone = device_namespace || last.size() == path.size();
  const bool exact = alone && base.size() == last.size();
  if (exact && device.name == "NUL")
    device.use = device_use::discard;
  else if (exact && (device.name == "CON" || device.name == "CONOUT$"))
    device.use = device_use::console;
  else
    device.use = device_use::refused;
  return device;
}

std::string device_cause(const reserved_device& device)
{
  return "names the device " + device.name + " (a reserved name on Windows)";
}
