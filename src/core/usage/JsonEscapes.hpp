#pragma once

#include "core/usage/Simd.hpp"

#include <cstddef>

// Whether every backslash in a JSON text starts a valid escape: one of \" \\ \/ \b \f \n \r
// \t, or \u with four hex digits, where a high surrogate is followed by an escaped low one
// and a low one never stands alone. Backslashes pair from the first byte, as they do inside
// strings; a valid text has none outside them.
//
// Up to 64 bytes past p + n are read and ignored (the padding the JSON parser needs anyway).
namespace JsonEscapes {
bool valid(const char* p, size_t n); // with Simd::best()
bool validWith(Simd::Kernel k, const char* p, size_t n);
// The escape whose backslash is at p[k]: the offset just past it, or 0 if it is invalid.
size_t escapeEnd(const char* p, size_t n, size_t k);
} // namespace JsonEscapes
