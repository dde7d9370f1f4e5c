// Names for the temporary file an output is written to before it is
// published, the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>

/// Room for one temporary name and its terminating null.
inline constexpr std::size_t temp_name_size = sizeof ".borven-000000000000.tmp";

/// Steps `state` and writes the name it gives: ".borven-", twelve lower-case
/// hex digits of the state's upper 48 bits, ".tmp".
void next_temp_name(std::uint64_t& state, char (&name)[temp_name_size]);
