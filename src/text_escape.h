// Names and messages as the forms' markup holds them: JSON strings and XML
// text, from bytes that need not be valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// `value` as a JSON string, quotes included: `"` and `\` escaped, control
/// characters as \u00XX, each ill-formed part of the UTF-8 as U+FFFD.
std::string json_string(std::string_view value);
/// `value` as XML content or an attribute's value: markup characters as
/// references, and what XML 1.0 cannot hold at all (control characters,
/// U+FFFE, U+FFFF, ill-formed UTF-8) as U+FFFD.
std::string xml_text(std::string_view value);
/// The characters of `text`, each ill-formed part counted as one.
std::uint64_t code_points(std::string_view text);
