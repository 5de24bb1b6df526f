#include "core/JsonEscapes.hpp"

#include "core/Simd.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct SimpleEscapes {
    // Indexed by the unsigned byte after the backslash. 'u' is left out because its digits need
    // checking as well.
    bool is[256] = {};
    constexpr SimpleEscapes() {
        for (const unsigned char c : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) is[c] = true;
    }
};
constexpr SimpleEscapes kSimple;

// Four hex digits at p, or a value above 0xFFFF.
uint32_t hex4(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return 0x10000;
        v = v << 4 | d;
    }
    return v;
}

// The escape whose backslash is at p[k]; returns the offset just past it, or 0 if invalid.
size_t escapeEnd(const char* p, size_t n, size_t k) {
    if (k + 1 >= n) return 0;
    const auto c = static_cast<unsigned char>(p[k + 1]);
    if (kSimple.is[c]) return k + 2;
    if (c != 'u' || k + 6 > n) return 0;
    const uint32_t cp = hex4(p + k + 2);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return 0; // a low surrogate alone
    if (cp < 0xD800 || cp > 0xDBFF) return cp > 0xFFFF ? 0 : k + 6;
    // A high surrogate: an escaped low one must follow.
    if (k + 12 > n || p[k + 6] != '\\' || p[k + 7] != 'u') return 0;
    const uint32_t low = hex4(p + k + 8);
    return low >= 0xDC00 && low <= 0xDFFF ? k + 12 : 0;
}

#if defined(__x86_64__)
// 64 bytes at a time: which bytes an escape's backslash precedes, found without a branch per
// backslash (an odd run of backslashes escapes the byte after it), and whether each is one of
// the letters an escape allows. Only \u escapes are checked one by one. Each kernel loads and
// classifies its blocks its own way and hands the masks here.
struct Escapes {
    const char* p;
    size_t n;
    uint64_t carry = 0; // the next block's first byte is escaped
    size_t pairEnd = 0; // a surrogate pair checked as a whole ends here

    uint64_t escaped(uint64_t backslash) {
        constexpr uint64_t kEven = 0x5555555555555555ull;
        backslash &= ~carry;
        const uint64_t follows = backslash << 1 | carry;
        const uint64_t oddStarts = backslash & ~kEven & ~follows;
        uint64_t evenRuns;
        carry = __builtin_add_overflow(oddStarts, backslash, &evenRuns);
        return (kEven ^ (evenRuns << 1)) & follows;
    }
    // `letters`: the bytes that may follow a backslash ("\/bfnrtu); `u`: the u's.
    bool check(size_t block, uint64_t escaped, uint64_t letters, uint64_t u) {
        if (escaped & ~letters) return false;
        for (uint64_t m = escaped & u; m; m &= m - 1) {
            const size_t k = block + static_cast<size_t>(__builtin_ctzll(m)) - 1; // the backslash
            if (k < pairEnd) continue; // the low half of a pair already checked
            pairEnd = escapeEnd(p, n, k);
            if (pairEnd == 0) return false;
        }
        return true;
    }
};

// The letters an escape allows, told by their two nibbles: each high nibble has a bit, and
// each low nibble the bits of the high nibbles it goes with.
//   2: " /   5: \   6: b f n   7: r t u
// Both repeated for every 16-byte lane of a 64-byte register.
struct Nibbles {
    alignas(64) uint8_t high[64] = {};
    alignas(64) uint8_t low[64] = {};
    constexpr Nibbles() {
        constexpr uint8_t h[16] = {0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0};
        constexpr uint8_t l[16] = {0, 0, 1 | 4 | 8, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1};
        for (int i = 0; i < 64; ++i) high[i] = h[i % 16], low[i] = l[i % 16];
    }
};
constexpr Nibbles kNibbles;

// One bit per byte, set when the table entries for its high and low nibble share a bit. The
// shuffle looks up within each 16-byte lane, so the tables must repeat their 16 entries in every
// lane.
__attribute__((target("avx2"))) inline uint32_t lettersAvx2(__m256i v) {
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbles.high));
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbles.low));
    const __m256i nib = _mm256_set1_epi8(0x0F);
    // The shift works on 16-bit units and drags in bits of the neighbouring byte; the mask removes
    // them.
    const __m256i h = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nib));
    const __m256i l = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nib));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(h, l), _mm256_setzero_si256());
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

// Bytes of `a` give bits 0 to 31, those of `b` bits 32 to 63. Without the cast to uint32_t, a hit
// in byte 31 would make the int negative and sign extension would fill the upper half.
__attribute__((target("avx2"))) inline uint64_t equal64(__m256i a, __m256i b, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v))) |
           uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)))) << 32;
}

__attribute__((target("avx2"))) bool validAvx2(const char* p, size_t n) {
    Escapes e{p, n};
    for (size_t block = 0; block < n; block += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block + 32));
        // Marks the bytes that belong to the text: with n = 70 the second block has 6, so 0x3F. A
        // full block is handled apart because shifting by 64 is undefined.
        const uint64_t live = n - block < 64 ? (uint64_t(1) << (n - block)) - 1 : ~uint64_t(0);
        const uint64_t backslash = equal64(a, b, '\\') & live;
        // Even a block without backslashes must be looked at when the one before left something
        // pending.
        if (!backslash && !e.carry) continue;
        const uint64_t escaped = e.escaped(backslash);
        if (escaped & ~live) return false; // a backslash at the very end
        const uint64_t letters = lettersAvx2(a) | uint64_t(lettersAvx2(b)) << 32;
        if (!e.check(block, escaped, letters, equal64(a, b, 'u'))) return false;
    }
    // When n is a multiple of 64, a final backslash escapes a byte in a block that is never read,
    // so it shows only in the carry.
    return e.carry == 0;
}

// The same steps as validAvx2, except that the comparisons yield 64-bit masks directly.
__attribute__((target("avx512f,avx512bw"))) bool validAvx512(const char* p, size_t n) {
    const __m512i high = _mm512_load_si512(kNibbles.high);
    const __m512i low = _mm512_load_si512(kNibbles.low);
    const __m512i nib = _mm512_set1_epi8(0x0F);
    Escapes e{p, n};
    for (size_t block = 0; block < n; block += 64) {
        const __m512i v = _mm512_loadu_si512(p + block);
        const uint64_t live = n - block < 64 ? (uint64_t(1) << (n - block)) - 1 : ~uint64_t(0);
        const uint64_t backslash = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\')) & live;
        if (!backslash && !e.carry) continue;
        const uint64_t escaped = e.escaped(backslash);
        if (escaped & ~live) return false; // a backslash at the very end
        const __m512i h = _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4), nib));
        const __m512i l = _mm512_shuffle_epi8(low, _mm512_and_si512(v, nib));
        const uint64_t letters = _mm512_test_epi8_mask(h, l);
        if (!e.check(block, escaped, letters, _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('u'))))
            return false;
    }
    return e.carry == 0;
}
#endif

bool validPortable(const char* p, size_t n) {
    for (size_t k = 0; k < n;) {
        const auto* s = static_cast<const char*>(std::memchr(p + k, '\\', n - k));
        if (!s) return true;
        k = escapeEnd(p, n, static_cast<size_t>(s - p));
        if (k == 0) return false;
    }
    return true;
}

} // namespace

namespace JsonEscapes {

// The caller must name a kernel this processor can run; nothing is checked here.
bool validWith(Simd::Kernel k, const char* p, size_t n) {
#if defined(__x86_64__)
    if (k == Simd::Kernel::avx512) return validAvx512(p, n);
    if (k == Simd::Kernel::avx2) return validAvx2(p, n);
#else
    (void)k;
#endif
    return validPortable(p, n);
}

bool valid(const char* p, size_t n) {
    // Chosen on the first call and kept for the life of the process.
    static const Simd::Kernel k = Simd::best();
    return validWith(k, p, n);
}

} // namespace JsonEscapes
