#pragma once

#include "core/usage/Simd.hpp"

#include <cstddef>
#include <cstdint>

// The index the line walk reads (where each bracket, colon, comma, string and scalar starts),
// made the way simdjson's first stage makes it but without its UTF-8 check, for a line whose
// UTF-8 is already known good, and with the escapes checked on the same pass. One pass over
// the line instead of two; AVX-512 only (elsewhere the first stage and the escape check run).
namespace LineIndex {

bool runs(Simd::Kernel k); // whether this kernel has an index of its own

// False if a string is left open, holds a control character, or an escape is invalid.
// `at` has room for len + 64 offsets (it is written 16 at a time).
bool build(Simd::Kernel k, const char* line, size_t len, uint32_t* at, uint32_t& n);

} // namespace LineIndex
