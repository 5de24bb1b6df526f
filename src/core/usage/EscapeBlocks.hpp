#pragma once

#if defined(__x86_64__)
#include "core/usage/JsonEscapes.hpp"

#include <cstddef>
#include <cstdint>

// The escape check's block logic, for the SIMD passes that check escapes.
namespace EscapeBlocks {

// Which bytes a backslash escapes: an odd run of backslashes escapes the byte after it.
// `carry` says the block's first byte is escaped, and is set for the next block.
inline uint64_t escapedBy(uint64_t backslash, uint64_t& carry) {
    constexpr uint64_t kEven = 0x5555555555555555ull;
    backslash &= ~carry;
    const uint64_t follows = backslash << 1 | carry;
    const uint64_t oddStarts = backslash & ~kEven & ~follows;
    uint64_t evenRuns;
    carry = __builtin_add_overflow(oddStarts, backslash, &evenRuns);
    return (kEven ^ (evenRuns << 1)) & follows;
}

// 64 bytes at a time: which bytes an escape's backslash precedes, found without a branch per
// backslash (an odd run of backslashes escapes the byte after it), and whether each is one of
// the letters an escape allows. Only \u escapes are checked one by one. Each kernel loads and
// classifies its blocks its own way and hands the masks here.
struct Escapes {
    const char* p;
    size_t n;
    uint64_t carry = 0; // the next block's first byte is escaped
    size_t pairEnd = 0; // a surrogate pair checked as a whole ends here

    uint64_t escaped(uint64_t backslash) { return escapedBy(backslash, carry); }
    // `letters`: the bytes that may follow a backslash ("\/bfnrtu); `u`: the u's.
    bool check(size_t block, uint64_t escaped, uint64_t letters, uint64_t u) {
        if (escaped & ~letters) return false;
        for (uint64_t m = escaped & u; m; m &= m - 1) {
            const size_t k = block + static_cast<size_t>(__builtin_ctzll(m)) - 1; // the backslash
            if (k < pairEnd) continue; // the low half of a pair already checked
            pairEnd = JsonEscapes::escapeEnd(p, n, k);
            if (pairEnd == 0) return false;
        }
        return true;
    }
};

// The letters an escape allows, told by their two nibbles: each high nibble has a bit, and
// each low nibble the bits of the high nibbles it goes with.
//   2: " /   5: \   6: b f n   7: r t u   and kU for u alone
// Both repeated for every 16-byte lane of a 64-byte register.
constexpr uint8_t kU = 16;
struct Nibbles {
    alignas(64) uint8_t high[64] = {};
    alignas(64) uint8_t low[64] = {};
    constexpr Nibbles() {
        constexpr uint8_t h[16] = {0, 0, 1, 0, 0, 2, 4, 8 | kU, 0, 0, 0, 0, 0, 0, 0, 0};
        constexpr uint8_t l[16] = {0, 0, 1 | 4 | 8, 0, 8, 8 | kU, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1};
        for (int i = 0; i < 64; ++i) high[i] = h[i % 16], low[i] = l[i % 16];
    }
};
inline constexpr Nibbles kNibbles;

} // namespace EscapeBlocks
#endif
