#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// A quick 64-bit checksum of many bytes (a file of megabytes read at every start): it tells a
// damaged or cut file from a whole one, never a forged one. Eight bytes at a time on four
// independent lanes, so that it runs at memory speed.
namespace Checksum {

inline uint64_t of(std::string_view bytes) {
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    const auto rotl = [](uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
    const auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    const auto mix = [&](uint64_t h, uint64_t w) { return rotl(h ^ (w * k1), 31) * k2; };
    uint64_t lane[4] = {k1, k2, ~k1, ~k2};
    const char* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 32; p += 32, n -= 32)
        for (int i = 0; i < 4; ++i) lane[i] = mix(lane[i], word(p + 8 * i));
    uint64_t h = bytes.size();
    for (const uint64_t l : lane) h = mix(h, l);
    for (; n >= 8; p += 8, n -= 8) h = mix(h, word(p));
    if (n) {
        char last[8] = {};
        std::memcpy(last, p, n);
        h = mix(h, word(last) ^ n);
    }
    h ^= h >> 33;
    h *= k1;
    return h ^ (h >> 29);
}

} // namespace Checksum
