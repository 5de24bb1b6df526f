/*
 * Finds the first marker in a byte range and the start of its line in one forward pass. The AVX2
 * and AVX-512 kernels test 32 or 64 positions per step, then hand the rest to findPortable
 * together with the last terminator seen, so a line that began in an earlier block still gets its
 * right start. find uses the kernel picked at startup, while findWith takes the caller's choice.
 */
#include "core/MarkerSearch.hpp"

#include "core/LineEnds.hpp"
#include "core/Simd.hpp"

#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace MarkerSearch {
namespace {

// From p on, knowing the last terminator between `from` and p.
Found findPortable(const char* from, const char* end, const char* p, const char* lastTerm) {
    if (end - p < kMarkerLen) return {};
    const auto* m =
        static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), kMarker, kMarkerLen));
    if (!m) return {};
    // With no terminator between p and the marker, the one carried over from earlier blocks
    // stands.
    if (const char* t = LineEnds::last(p, m)) lastTerm = t;
    return {m, lastTerm ? lastTerm + 1 : from};
}

#if defined(__x86_64__)
// Both kernels test the quote, 'u', 'e' and closing quote of the marker at every position of a
// block at once, and note the last terminator on the way, so a line's start is known without
// reading it backwards. The rare candidates are confirmed byte by byte.
__attribute__((target("avx2"))) Found findAvx2(const char* from, const char* end) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i u = _mm256_set1_epi8('u');
    const __m256i e = _mm256_set1_epi8('e');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const char* p = from;
    const char* lastTerm = nullptr;
    // The furthest load starts at p + 6 and ends at p + 37, so 38 bytes must remain: 32 + 7 - 1.
    while (end - p >= 32 + kMarkerLen - 1) {
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i b5 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 5));
        const __m256i b6 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 6));
        // Bit i is set when bytes i, i + 1, i + 5 and i + 6 all match; the three letters between
        // are compared below.
        const __m256i m = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(b0, quote), _mm256_cmpeq_epi8(b6, quote)),
            _mm256_and_si256(_mm256_cmpeq_epi8(b1, u), _mm256_cmpeq_epi8(b5, e)));
        const auto terms = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b0, lf), _mm256_cmpeq_epi8(b0, cr))));
        // Clearing the lowest set bit each time visits candidates in address order, so the first
        // one confirmed is the first marker.
        for (auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(m)); mask; mask &= mask - 1) {
            const int at = __builtin_ctz(mask);
            if (std::memcmp(p + at + 2, "sag", 3) != 0) continue;
            // Keeps only terminators in front of the marker: at = 5 gives the mask 31, bits 0 to
            // 4. With at = 0 nothing is left and the earlier lastTerm holds.
            const uint32_t before = terms & ((uint32_t(1) << at) - 1);
            // The highest set bit is the nearest terminator: for before = 18 (bits 1 and 4) clz is
            // 27, which gives p + 4.
            if (before) lastTerm = p + 31 - __builtin_clz(before);
            return {p + at, lastTerm ? lastTerm + 1 : from};
        }
        if (terms) lastTerm = p + 31 - __builtin_clz(terms);
        // A marker that starts in this block but ends in the next was already tested through the
        // shifted loads.
        p += 32;
    }
    return findPortable(from, end, p, lastTerm);
}

__attribute__((target("avx512f,avx512bw"))) Found findAvx512(const char* from, const char* end) {
    const __m512i quote = _mm512_set1_epi8('"');
    const __m512i u = _mm512_set1_epi8('u');
    const __m512i e = _mm512_set1_epi8('e');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cr = _mm512_set1_epi8('\r');
    const char* p = from;
    const char* lastTerm = nullptr;
    while (end - p >= 64 + kMarkerLen - 1) {
        const __m512i b0 = _mm512_loadu_si512(p);
        __mmask64 m = _mm512_cmpeq_epi8_mask(b0, quote);
        // Each masked compare can only clear bits of m, so after the last one m holds the
        // positions where all four bytes match.
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(p + 6), quote);
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(p + 1), u);
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(p + 5), e);
        const uint64_t terms = _mm512_cmpeq_epi8_mask(b0, lf) | _mm512_cmpeq_epi8_mask(b0, cr);
        for (uint64_t mask = m; mask; mask &= mask - 1) {
            const int at = __builtin_ctzll(mask);
            if (std::memcmp(p + at + 2, "sag", 3) != 0) continue;
            const uint64_t before = terms & ((uint64_t(1) << at) - 1);
            if (before) lastTerm = p + 63 - __builtin_clzll(before);
            return {p + at, lastTerm ? lastTerm + 1 : from};
        }
        if (terms) lastTerm = p + 63 - __builtin_clzll(terms);
        p += 64;
    }
    return findPortable(from, end, p, lastTerm);
}
#endif

Kernel choose() {
#if defined(__x86_64__)
    if (Simd::avx512()) return Kernel::avx512;
    if (Simd::avx2()) return Kernel::avx2;
#endif
    return Kernel::portable;
}

// Set during static initialisation; a search run by an earlier static constructor would see the
// zero value, which is portable.
const Kernel kBest = choose();

} // namespace

Kernel best() {
    return kBest;
}

const char* name(Kernel k) {
    switch (k) {
    case Kernel::avx512:
        return "avx512";
    case Kernel::avx2:
        return "avx2";
    case Kernel::portable:
        break;
    }
    return "portable";
}

bool runs(Kernel k) {
#if defined(__x86_64__)
    // Both features are needed, as findAvx512 is compiled for both.
    if (k == Kernel::avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    if (k == Kernel::avx2) return __builtin_cpu_supports("avx2");
#endif
    return k == Kernel::portable;
}

// On x86-64 the caller must pass a kernel for which runs(k) is true, or the CPU meets instructions
// it does not have.
Found findWith(Kernel k, const char* from, const char* end) {
#if defined(__x86_64__)
    if (k == Kernel::avx512) return findAvx512(from, end);
    if (k == Kernel::avx2) return findAvx2(from, end);
#else
    (void)k;
#endif
    return findPortable(from, end, from, nullptr);
}

Found find(const char* from, const char* end) {
    return findWith(kBest, from, end);
}

} // namespace MarkerSearch
