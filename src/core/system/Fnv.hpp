#pragma once

#include <cstdint>
#include <string_view>

// FNV-1a, 64 bits: a quick hash of short byte strings (fingerprints, keys), never a secure one.
namespace Fnv {
constexpr uint64_t kBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

inline uint64_t add(uint64_t h, std::string_view bytes) {
    for (const unsigned char c : bytes) h = (h ^ c) * kPrime;
    return h;
}
} // namespace Fnv
