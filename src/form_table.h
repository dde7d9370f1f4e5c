// The forms the output can take, one row each: everything that tells one
// form from another is here, and the option parser, --help, the end-of-run
// TIM check and the tests' loops over the forms all read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

/// What the one output holds, in the order of the rows below.
enum class output_format { c, svg, json, raw };

struct form_facts;

/// One form of the output.
struct output_form {
  const char* name;  ///< as --format= takes it
  output_format format;
  bool takes_c_options;  ///< whether --type, --const and the like apply
  /// Whether the TIM's name is shown in it, so that --name applies.
  bool shows_name;
  /// Whether the output's own first bytes may be a TIM's (judged by
  /// tim_rule::kind); the old file is then looked at once the output is whole.
  bool may_start_as_tim;
  const char* help;  ///< its --help line, after the option
  /// Length of the whole output for these facts; an upper bound where the
  /// exact one would cost a pass over the entries.
  std::uint64_t (*text_bytes)(const form_facts& facts);
  /// Writes the output for the CLUT whose entries stand next in in_file, all
  /// of it through the text sink; a failed read or write ends the run.
  void (*write)(const form_facts& facts);
};

// Each form's two functions, in a file of its own (form_<name>.cpp).
std::uint64_t c_text_bytes(const form_facts& facts);
void write_c_text(const form_facts& facts);
std::uint64_t svg_text_bytes(const form_facts& facts);
void write_svg_text(const form_facts& facts);
std::uint64_t json_text_bytes(const form_facts& facts);
void write_json_text(const form_facts& facts);
std::uint64_t raw_text_bytes(const form_facts& facts);
void write_raw_text(const form_facts& facts);

/// Every form, the default first.
inline constexpr output_form output_forms[] = {
    // name, value, C options apply, shows the name, may start as a TIM,
    // help, size, writer
    {"c", output_format::c, true, false, false, "C source text (the default)",
     &c_text_bytes, &write_c_text},
    {"svg", output_format::svg, false, true, false,
     "a picture of the CLUT, a square for each entry", &svg_text_bytes,
     &write_svg_text},
    {"json", output_format::json, false, true, false,
     "the CLUT's fields and entries, row by row", &json_text_bytes,
     &write_json_text},
    // Raw entries may begin 10 00 00 00 and a pixel mode's flag word.
    {"raw", output_format::raw, false, false, true,
     "the entries' bytes as the TIM stores them", &raw_text_bytes,
     &write_raw_text},
};

constexpr bool rows_in_enum_order()
{
  for (std::size_t i = 0; i < std::size(output_forms); ++i)
    if (static_cast<std::size_t>(output_forms[i].format) != i) return false;
  return true;
}
static_assert(rows_in_enum_order(), "form_for indexes the rows by format");

/// The row of `format`.
inline const output_form& form_for(output_format format)
{
  return output_forms[static_cast<std::size_t>(format)];
}

/// A row without its functions: what a program that only runs the tool (the
/// black-box tests) reads of the forms. Made at compile time, so using it
/// links none of the forms' code.
struct form_outline {
  const char* name;
  bool takes_c_options;
  bool shows_name;
  bool may_start_as_tim;
};
constexpr std::array<form_outline, std::size(output_forms)> outlines_of_forms()
{
  std::array<form_outline, std::size(output_forms)> outlines{};
  for (std::size_t i = 0; i < outlines.size(); ++i)
    outlines[i] = {output_forms[i].name, output_forms[i].takes_c_options,
                   output_forms[i].shows_name,
                   output_forms[i].may_start_as_tim};
  return outlines;
}
inline constexpr auto form_outlines = outlines_of_forms();
