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
__attribute__((target("avx2"))) uint64_t bytesEqual(__m256i a, __m256i b, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v))) |
           uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)))) << 32;
}

// 64 bytes at a time: which bytes an escape's backslash precedes, found without a branch per
// backslash (an odd run of backslashes escapes the byte after it), and whether each is one of
// the simple escapes. Only \u escapes are checked one by one.
__attribute__((target("avx2"))) bool validAvx2(const char* p, size_t n) {
    constexpr uint64_t kEven = 0x5555555555555555ull;
    uint64_t carry = 0; // the next block's first byte is escaped
    size_t pairEnd = 0; // a surrogate pair checked as a whole ends here
    for (size_t block = 0; block < n; block += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block + 32));
        const uint64_t live = n - block < 64 ? (uint64_t(1) << (n - block)) - 1 : ~uint64_t(0);
        uint64_t backslash = bytesEqual(a, b, '\\') & live;
        if (!backslash && !carry) continue;
        backslash &= ~carry;
        const uint64_t follows = backslash << 1 | carry;
        const uint64_t oddStarts = backslash & ~kEven & ~follows;
        uint64_t evenRuns;
        carry = __builtin_add_overflow(oddStarts, backslash, &evenRuns);
        const uint64_t escaped = (kEven ^ (evenRuns << 1)) & follows;
        if (escaped & ~live) return false; // a backslash at the very end
        const uint64_t simple = bytesEqual(a, b, '"') | bytesEqual(a, b, '\\') |
                                bytesEqual(a, b, '/') | bytesEqual(a, b, 'b') |
                                bytesEqual(a, b, 'f') | bytesEqual(a, b, 'n') |
                                bytesEqual(a, b, 'r') | bytesEqual(a, b, 't');
        const uint64_t u = escaped & bytesEqual(a, b, 'u');
        if (escaped & ~(simple | u)) return false;
        for (uint64_t m = u; m; m &= m - 1) {
            const size_t k = block + static_cast<size_t>(__builtin_ctzll(m)) - 1; // the backslash
            if (k < pairEnd) continue; // the low half of a pair already checked
            pairEnd = escapeEnd(p, n, k);
            if (pairEnd == 0) return false;
        }
    }
    return carry == 0;
}
#endif

} // namespace

namespace JsonEscapes {

bool validPortable(const char* p, size_t n) {
    for (size_t k = 0; k < n;) {
        const auto* s = static_cast<const char*>(std::memchr(p + k, '\\', n - k));
        if (!s) return true;
        k = escapeEnd(p, n, static_cast<size_t>(s - p));
        if (k == 0) return false;
    }
    return true;
}

bool valid(const char* p, size_t n) {
#if defined(__x86_64__)
    if (Simd::avx2()) return validAvx2(p, n);
#endif
    return validPortable(p, n);
}

} // namespace JsonEscapes
