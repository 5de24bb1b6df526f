#include "core/usage/LineIndex.hpp"

#include "core/usage/EscapeBlocks.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
// Operators and blanks, told by their two nibbles: a byte is one when the bits its high and
// low nibbles give have one in common.
//   bit 0 ,   1 :   2 [ {   3 ] }   4 space   5 \t   6 \n   7 \r
struct Classes {
    alignas(64) uint8_t high[64] = {};
    alignas(64) uint8_t low[64] = {};
    constexpr Classes() {
        constexpr uint8_t h[16] = {0xE0, 0, 0x11, 0x02, 0, 0x0C, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0};
        constexpr uint8_t l[16] = {0x10, 0,    0,    0,    0,    0,    0, 0,
                                   0,    0x20, 0x42, 0x04, 0x01, 0x88, 0, 0};
        for (int i = 0; i < 64; ++i) high[i] = h[i % 16], low[i] = l[i % 16];
    }
};
constexpr Classes kClasses;
constexpr uint8_t kOperator = 0x0F;
constexpr uint8_t kBlank = 0xF0;

__attribute__((target("pclmul"))) inline uint64_t prefixXor(uint64_t m) {
    const __m128i all = _mm_set1_epi8(char(0xFF));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(m)), all, 0)));
}

// The line's blocks, each read by `block`; the last one, if short, with the bytes past the
// line read as zeros.
struct IndexAvx512 {
    const char* p;
    uint32_t* at;
    uint64_t carry = 0;          // the next block's first byte is escaped
    uint64_t inStringBefore = 0; // all ones when the block before ended inside a string
    uint64_t scalarBefore = 0;   // 1 when it ended inside a number or literal
    uint32_t k = 0;
    // Byte by byte over the blocks so far, the least of: each escaped byte's letter bits (0: no
    // letter an escape allows), and each byte inside a string (below 0x20: a control character);
    // and all letter bits of escaped bytes (kU: a \u escape, checked by itself at the end).
    // Kept as vectors, so the block's checks need no masks of their own.
    __m512i letterLeast, stringLeast, letterAny;

    __attribute__((target("avx512f,avx512bw,pclmul"))) inline void block(size_t at0,
                                                                         uint64_t live) {
        const __m512i nib = _mm512_set1_epi8(0x0F);
        const __m512i v = live == ~uint64_t(0) ? _mm512_loadu_si512(p + at0)
                                               : _mm512_maskz_loadu_epi8(live, p + at0);
        const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nib);
        const __m512i low = _mm512_and_si512(v, nib);

        // Every block goes through the escape check: whether it holds a backslash is too hard
        // to guess for a branch to pay. A backslash last escapes a zero past the line, which
        // no escape allows.
        const uint64_t escaped =
            EscapeBlocks::escapedBy(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\')), carry);
        const __m512i letters = _mm512_and_si512(
            _mm512_shuffle_epi8(_mm512_load_si512(EscapeBlocks::kNibbles.high), high),
            _mm512_shuffle_epi8(_mm512_load_si512(EscapeBlocks::kNibbles.low), low));
        const __m512i none = _mm512_set1_epi8(char(0xFF));
        letterLeast = _mm512_min_epu8(letterLeast, _mm512_mask_blend_epi8(escaped, none, letters));
        letterAny = _mm512_or_si512(letterAny, _mm512_maskz_mov_epi8(escaped, letters));

        const uint64_t quote = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')) & ~escaped;
        // Inside a string: from its opening quote up to, not including, its closing one.
        const uint64_t inString = prefixXor(quote) ^ inStringBefore;
        inStringBefore = static_cast<uint64_t>(static_cast<int64_t>(inString) >> 63);
        stringLeast =
            _mm512_min_epu8(stringLeast, _mm512_mask_blend_epi8(live & inString, none, v));

        const __m512i cls =
            _mm512_and_si512(_mm512_shuffle_epi8(_mm512_load_si512(kClasses.high), high),
                             _mm512_shuffle_epi8(_mm512_load_si512(kClasses.low), low));
        const uint64_t op = _mm512_test_epi8_mask(cls, _mm512_set1_epi8(char(kOperator)));
        const uint64_t blank = _mm512_test_epi8_mask(cls, _mm512_set1_epi8(char(kBlank)));
        const uint64_t scalar = ~(op | blank) & live;
        const uint64_t bare = scalar & ~quote; // in a number or literal (or a string's inside)
        const uint64_t followsBare = bare << 1 | scalarBefore;
        scalarBefore = bare >> 63;
        // Operators and the first byte of each scalar, outside strings: a string's opening quote
        // counts, its inside and closing quote do not.
        const uint64_t starts = (op | (scalar & ~followsBare)) & ~(inString ^ quote);
        if (starts) { // their offsets, 16 at a time, packed without a branch per offset
            __m512i offsets = _mm512_add_epi32(
                _mm512_set1_epi32(static_cast<int>(at0)),
                _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
            for (int part = 0; part < 4; ++part) {
                const auto m = static_cast<__mmask16>(starts >> (16 * part));
                _mm512_storeu_si512(at + k, _mm512_maskz_compress_epi32(m, offsets));
                k += static_cast<uint32_t>(__builtin_popcount(m));
                offsets = _mm512_add_epi32(offsets, _mm512_set1_epi32(16));
            }
        }
    }
};

__attribute__((target("avx512f,avx512bw,pclmul"))) bool buildAvx512(const char* p, size_t n,
                                                                    uint32_t* at, uint32_t& count) {
    const __m512i none = _mm512_set1_epi8(char(0xFF));
    IndexAvx512 ix{p, at, 0, 0, 0, 0, none, none, _mm512_setzero_si512()};
    size_t b = 0;
    for (; n - b >= 64; b += 64) ix.block(b, ~uint64_t(0));
    if (b < n) ix.block(b, (uint64_t(1) << (n - b)) - 1);
    if (ix.inStringBefore || ix.carry) return false;
    if (_mm512_cmpeq_epi8_mask(ix.letterLeast, _mm512_setzero_si512()) ||
        _mm512_cmplt_epu8_mask(ix.stringLeast, _mm512_set1_epi8(0x20)))
        return false;
    // The rare \u escapes: their digits and surrogate pairs.
    if (_mm512_test_epi8_mask(ix.letterAny, _mm512_set1_epi8(char(EscapeBlocks::kU))) &&
        !JsonEscapes::validWith(Simd::Kernel::portable, p, n))
        return false;
    count = ix.k;
    return true;
}
#endif

} // namespace

namespace LineIndex {

bool runs(Simd::Kernel k) {
#if defined(__x86_64__)
    return k == Simd::Kernel::avx512 && __builtin_cpu_supports("pclmul");
#else
    (void)k;
    return false;
#endif
}

bool build(Simd::Kernel k, const char* line, size_t len, uint32_t* at, uint32_t& n) {
#if defined(__x86_64__)
    if (k == Simd::Kernel::avx512) return buildAvx512(line, len, at, n);
#else
    (void)k;
#endif
    (void)line, (void)len, (void)at, (void)n;
    return false;
}

} // namespace LineIndex
