/*
 * Checks the backslash escapes of a JSON text, by 64-byte blocks where AVX2 or AVX-512 is chosen
 * and one escape at a time otherwise. valid picks the kernel once and validWith dispatches to it.
 * The block versions turn each block into bit masks, one bit per byte, and carry over to the next
 * block whether its first byte is escaped; the portable one hops from backslash to backslash
 * through escapeEnd.
 */
#include "core/usage/JsonEscapes.hpp"

#include "core/usage/EscapeBlocks.hpp"
#include "core/usage/Simd.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Indexed by the byte after a backslash. 'u' is left out because its digits need checking too.
struct SimpleEscapes {
    bool is[256] = {};
    constexpr SimpleEscapes() {
        for (const unsigned char c : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) is[c] = true;
    }
};
constexpr SimpleEscapes kSimple;

// Four hex digits at p, or a value above 0xFFFF.
uint32_t hex4(const char* p) {
    // The caller makes sure four bytes are there. "00e9" builds up 0, 0, 14, then 14 * 16 + 9 =
    // 233.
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

#if defined(__x86_64__)
using EscapeBlocks::Escapes;
using EscapeBlocks::kNibbles;

// One bit per byte, set where the entries looked up by its high and low nibbles share a bit. The
// shuffle looks up within each 16-byte lane, so the tables must repeat every 16 bytes.
__attribute__((target("avx2"))) inline uint32_t lettersAvx2(__m256i v) {
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbles.high));
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbles.low));
    const __m256i nib = _mm256_set1_epi8(0x0F);
    // There is no shift by single bytes: the 16-bit one drags in bits of the neighbouring byte,
    // which the mask removes.
    const __m256i h = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nib));
    const __m256i l = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nib));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(h, l), _mm256_setzero_si256());
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) inline uint64_t equal64(__m256i a, __m256i b, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    // The cast to unsigned comes before widening; a negative int would otherwise fill the upper 32
    // bits with ones.
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v))) |
           uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)))) << 32;
}

__attribute__((target("avx2"))) bool validAvx2(const char* p, size_t n) {
    Escapes e{p, n};
    for (size_t block = 0; block < n; block += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block + 32));
        // Bits of the bytes inside the text: with n = 70 the second block has 6, mask 0x3F. A full
        // block is handled apart because shifting a 64-bit value by 64 is undefined.
        const uint64_t live = n - block < 64 ? (uint64_t(1) << (n - block)) - 1 : ~uint64_t(0);
        const uint64_t backslash = equal64(a, b, '\\') & live;
        // A block without backslashes still matters when the one before ended in an open escape.
        if (!backslash && !e.carry) continue;
        const uint64_t escaped = e.escaped(backslash);
        if (escaped & ~live) return false; // a backslash at the very end
        const uint64_t letters = lettersAvx2(a) | uint64_t(lettersAvx2(b)) << 32;
        if (!e.check(block, escaped, letters, equal64(a, b, 'u'))) return false;
    }
    // A text ending exactly at a block's end has no bits past it to test, so a final backslash
    // shows up here as a carry.
    return e.carry == 0;
}

// The same steps as validAvx2, with compares that give 64-bit masks directly.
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
        // Sets the bit where the AND is not zero, so no inversion is needed as in lettersAvx2.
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
        // Resuming past the whole escape keeps the second backslash of a pair from being taken for
        // a new start. A valid end is at least 2, so 0 can stand for failure.
        k = JsonEscapes::escapeEnd(p, n, static_cast<size_t>(s - p));
        if (k == 0) return false;
    }
    return true;
}

} // namespace

namespace JsonEscapes {

size_t escapeEnd(const char* p, size_t n, size_t k) {
    if (k + 1 >= n) return 0;
    const auto c = static_cast<unsigned char>(p[k + 1]);
    if (kSimple.is[c]) return k + 2;
    if (c != 'u' || k + 6 > n) return 0;
    const uint32_t cp = hex4(p + k + 2);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return 0; // a low surrogate alone
    // hex4's 0x10000 for bad digits passes the surrogate tests and is turned down here.
    if (cp < 0xD800 || cp > 0xDBFF) return cp > 0xFFFF ? 0 : k + 6;
    // A high surrogate: an escaped low one must follow.
    if (k + 12 > n || p[k + 6] != '\\' || p[k + 7] != 'u') return 0;
    const uint32_t low = hex4(p + k + 8);
    return low >= 0xDC00 && low <= 0xDFFF ? k + 12 : 0;
}

// The processor must support the kernel passed in; nothing here checks it.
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
    // Chosen on the first call and kept; initialising a local static is thread-safe.
    static const Simd::Kernel k = Simd::best();
    return validWith(k, p, n);
}

} // namespace JsonEscapes
