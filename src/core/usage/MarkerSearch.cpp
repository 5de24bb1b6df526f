#include "core/usage/MarkerSearch.hpp"

#include "core/usage/LineEnds.hpp"
#include "core/usage/Simd.hpp"
#include "core/usage/Utf8.hpp"
#include "core/usage/Utf8Blocks.hpp"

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
    if (const char* t = LineEnds::last(p, m)) lastTerm = t;
    return {m, lastTerm ? lastTerm + 1 : from};
}

#if defined(__x86_64__)
// Where in a 64-byte block the bytes the marker is told by stand, one bit per byte.
struct Masks {
    uint64_t quote, u, terms;
};

// LF and CR found with one compare: each byte against the one its low nibble names here (LF
// at 0x0A, CR at 0x0D; no other byte equals its entry, and bytes from 0x80 meet a zero).
// Repeated for every 16-byte lane.
struct TermAt {
    alignas(64) uint8_t at[64] = {};
    constexpr TermAt() {
        for (int i = 0; i < 64; i += 16) at[i] = 0xFF, at[i + 10] = '\n', at[i + 13] = '\r';
    }
};
constexpr TermAt kTermAt;

// Each kernel loads its blocks its own way and walks them alike: the candidates in block `b`
// (with `n` the next one) are a quote with 'u' one byte on and a quote six on. The candidates,
// rare enough, are confirmed byte by byte, and the terminators seen on the way give the line's
// start without reading it backwards.
struct Walk {
    const char* from;
    const char* lastTerm = nullptr;
    Found found;

    // True once the marker is found in the block at p.
    bool block(const char* p, const Masks& b, const Masks& n) {
        const uint64_t cand = b.quote & (b.u >> 1 | n.u << 63) & (b.quote >> 6 | n.quote << 58);
        for (uint64_t m = cand; m; m &= m - 1) {
            const int at = __builtin_ctzll(m);
            if (std::memcmp(p + at + 2, "sage", 4) != 0) continue;
            const uint64_t before = b.terms & ((uint64_t(1) << at) - 1);
            if (before) lastTerm = p + 63 - __builtin_clzll(before);
            found = {p + at, lastTerm ? lastTerm + 1 : from};
            return true;
        }
        if (b.terms) lastTerm = p + 63 - __builtin_clzll(b.terms);
        return false;
    }
};

__attribute__((target("avx2"))) inline uint64_t equal64(__m256i lo, __m256i hi, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, v))) |
           uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, v)))) << 32;
}

__attribute__((target("avx2"))) inline uint32_t terms32(__m256i v) {
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTermAt.at));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(at, v))));
}

__attribute__((target("avx2"))) inline Masks masksAvx2(const char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return {equal64(lo, hi, '"'), equal64(lo, hi, 'u'), terms32(lo) | uint64_t(terms32(hi)) << 32};
}

__attribute__((target("avx2"))) Found findAvx2(const char* from, const char* end) {
    Walk w{from, nullptr, {}};
    const char* p = from;
    if (end - p >= 128) {
        for (Masks b = masksAvx2(p); end - p >= 128; p += 64) {
            const Masks n = masksAvx2(p + 64);
            if (w.block(p, b, n)) return w.found;
            b = n;
        }
    }
    return findPortable(from, end, p, w.lastTerm);
}

__attribute__((target("avx512f,avx512bw"))) inline Masks masksAvx512(__m512i b) {
    const __m512i at = _mm512_load_si512(kTermAt.at);
    return {_mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('"')),
            _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('u')),
            _mm512_cmpeq_epi8_mask(b, _mm512_shuffle_epi8(at, b))};
}

__attribute__((target("avx512f,avx512bw"))) Found findAvx512(const char* from, const char* end) {
    Walk w{from, nullptr, {}};
    const char* p = from;
    if (end - p >= 128) {
        for (Masks b = masksAvx512(_mm512_loadu_si512(p)); end - p >= 128; p += 64) {
            const Masks n = masksAvx512(_mm512_loadu_si512(p + 64));
            if (w.block(p, b, n)) return w.found;
            b = n;
        }
    }
    return findPortable(from, end, p, w.lastTerm);
}

// The block at p, with the bytes from `end` on read as zeros (and not read at all).
__attribute__((target("avx512f,avx512bw"))) inline __m512i loadAvx512(const char* p,
                                                                      const char* end) {
    const long n = end - p;
    return n >= 64 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8((uint64_t(1) << n) - 1, p);
}

// Bits from k on.
inline uint64_t bitsFrom(long k) {
    return k <= 0 ? ~uint64_t(0) : k >= 64 ? 0 : ~uint64_t(0) << k;
}

// The marker search with the UTF-8 check riding along on the same loads.
__attribute__((target("avx512f,avx512bw"))) Line nextAvx512(const char* from, const char* end) {
    Line l;
    if (end <= from) return l;
    Utf8Blocks::Avx512 utf8 = Utf8Blocks::Avx512::start();
    Walk w{from, nullptr, {}};
    const char* p = from;
    __m512i v = loadAvx512(p, end);
    Masks b = masksAvx512(v);
    for (;;) {
        const char* q = p + 64;
        const bool more = q < end;
        const __m512i nv = more ? loadAvx512(q, end) : _mm512_setzero_si512();
        const Masks n = more ? masksAvx512(nv) : Masks{};
        utf8.add(v);
        if (w.block(p, b, n)) {
            // On to the line's end, checking its UTF-8 too.
            l.found = w.found;
            l.lineChecked = true;
            const char* after = w.found.marker + kMarkerLen;
            for (uint64_t t = b.terms & bitsFrom(after - p);; t = b.terms & bitsFrom(after - p)) {
                if (t) {
                    l.end = p + __builtin_ctzll(t);
                    l.utf8 = utf8.okSoFar(); // what follows may end the block's last character
                    return l;
                }
                p += 64;
                if (p >= end) break;
                v = loadAvx512(p, end);
                b = masksAvx512(v);
                utf8.add(v);
            }
            l.end = end;
            l.utf8 = utf8.ok();
            return l;
        }
        if (!more) break;
        p = q;
        v = nv;
        b = n;
    }
    l.utf8 = utf8.ok();
    return l;
}
#endif

// The search, the UTF-8 check and the line end, each a pass of its own.
Line nextApart(Simd::Kernel k, const char* from, const char* end) {
    Line l;
    l.found = findWith(k, from, end);
    const char* checkedTo = l.found.marker ? l.found.lineStart : end;
    l.utf8 = Utf8::valid(from, static_cast<size_t>(checkedTo - from));
    if (l.found.marker) {
        l.end = LineEnds::first(l.found.marker + kMarkerLen, end);
        if (!l.end) l.end = end;
    }
    return l;
}

} // namespace

Found findWith(Simd::Kernel k, const char* from, const char* end) {
#if defined(__x86_64__)
    if (k == Simd::Kernel::avx512) return findAvx512(from, end);
    if (k == Simd::Kernel::avx2) return findAvx2(from, end);
#else
    (void)k;
#endif
    return findPortable(from, end, from, nullptr);
}

Found find(const char* from, const char* end) {
    static const Simd::Kernel k = Simd::best();
    return findWith(k, from, end);
}

Line nextWith(Simd::Kernel k, const char* from, const char* end) {
#if defined(__x86_64__)
    if (k == Simd::Kernel::avx512) return nextAvx512(from, end);
#endif
    return nextApart(k, from, end);
}

Line next(const char* from, const char* end) {
    static const Simd::Kernel k = Simd::best();
    return nextWith(k, from, end);
}

} // namespace MarkerSearch
