#pragma once

#if defined(__x86_64__)
#include <cstdint>
#include <immintrin.h>

// UTF-8 checked 64 bytes at a time, for a SIMD pass that already holds the bytes for its own
// work (the lookup method of Keiser and Lemire: each byte and the one before it are classified
// by three 16-entry tables whose common bits name an error, and the bytes two and three after a
// 3- or 4-byte lead must be continuations).
namespace Utf8Blocks {

// Error classes, one bit each, as the tables give them.
constexpr uint8_t kTooShort = 1 << 0;     // a lead or ASCII byte where a continuation must be
constexpr uint8_t kTooLong = 1 << 1;      // a continuation after ASCII
constexpr uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;     // F4 90.., F5..
constexpr uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;    // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6; // F5.. 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;    // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;     // a continuation after a continuation
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

struct Tables {
    alignas(64) uint8_t firstHigh[64] = {};  // the byte before, by its high nibble
    alignas(64) uint8_t firstLow[64] = {};   // the byte before, by its low nibble
    alignas(64) uint8_t secondHigh[64] = {}; // the byte itself, by its high nibble
    alignas(64) uint8_t incomplete[64] = {}; // above these, the block's last bytes end inside a
                                             // character
    constexpr Tables() {
        constexpr uint8_t fh[16] = {kTooLong,
                                    kTooLong,
                                    kTooLong,
                                    kTooLong,
                                    kTooLong,
                                    kTooLong,
                                    kTooLong,
                                    kTooLong,
                                    kTwoConts,
                                    kTwoConts,
                                    kTwoConts,
                                    kTwoConts,
                                    kTooShort | kOverlong2,
                                    kTooShort,
                                    kTooShort | kOverlong3 | kSurrogate,
                                    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
        constexpr uint8_t big = kCarry | kTooLarge | kTooLarge1000;
        constexpr uint8_t fl[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                    kCarry | kOverlong2,
                                    kCarry,
                                    kCarry,
                                    kCarry | kTooLarge,
                                    big,
                                    big,
                                    big,
                                    big,
                                    big,
                                    big,
                                    big,
                                    big,
                                    big | kSurrogate,
                                    big,
                                    big};
        constexpr uint8_t cont = kTooLong | kOverlong2 | kTwoConts;
        constexpr uint8_t sh[16] = {kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    cont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                    cont | kOverlong3 | kTooLarge,
                                    cont | kSurrogate | kTooLarge,
                                    cont | kSurrogate | kTooLarge,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort,
                                    kTooShort};
        for (int i = 0; i < 64; ++i) {
            firstHigh[i] = fh[i % 16];
            firstLow[i] = fl[i % 16];
            secondHigh[i] = sh[i % 16];
            incomplete[i] = 0xFF;
        }
        incomplete[61] = 0xF0 - 1; // a 4-byte lead three from the end
        incomplete[62] = 0xE0 - 1; // a 3- or 4-byte lead two from the end
        incomplete[63] = 0xC0 - 1; // any lead last
    }
};
inline constexpr Tables kTables;

// Blocks given in order from a character boundary; ok() once the last is given.
struct Avx512 {
    __m512i error, prev, prevIncomplete;

    __attribute__((target("avx512f,avx512bw"))) static Avx512 start() {
        const __m512i zero = _mm512_setzero_si512();
        return {zero, zero, zero};
    }

    // The 64 bytes before v's, shifted in from the block before.
    template <int N> __attribute__((target("avx512f,avx512bw"))) __m512i before(__m512i v) const {
        const __m512i lanes =
            _mm512_permutex2var_epi64(prev, _mm512_set_epi64(13, 12, 11, 10, 9, 8, 7, 6), v);
        return _mm512_alignr_epi8(v, lanes, 16 - N);
    }

    __attribute__((target("avx512f,avx512bw"))) void add(__m512i v) {
        const __m512i nib = _mm512_set1_epi8(0x0F);
        const __m512i p1 = before<1>(v);
        const __m512i fh = _mm512_shuffle_epi8(_mm512_load_si512(kTables.firstHigh),
                                               _mm512_and_si512(_mm512_srli_epi16(p1, 4), nib));
        const __m512i fl =
            _mm512_shuffle_epi8(_mm512_load_si512(kTables.firstLow), _mm512_and_si512(p1, nib));
        const __m512i sh = _mm512_shuffle_epi8(_mm512_load_si512(kTables.secondHigh),
                                               _mm512_and_si512(_mm512_srli_epi16(v, 4), nib));
        const __m512i special = _mm512_and_si512(_mm512_and_si512(fh, fl), sh);
        // Two and three bytes after a 3- or 4-byte lead, the high bit says a continuation is due.
        const __m512i third = _mm512_subs_epu8(before<2>(v), _mm512_set1_epi8(char(0xE0 - 0x80)));
        const __m512i fourth = _mm512_subs_epu8(before<3>(v), _mm512_set1_epi8(char(0xF0 - 0x80)));
        const __m512i due =
            _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(char(0x80)));
        error = _mm512_or_si512(error, _mm512_xor_si512(due, special));
        prevIncomplete = _mm512_subs_epu8(v, _mm512_load_si512(kTables.incomplete));
        prev = v;
    }

    // No error in the blocks given, and none of them ends inside a character.
    __attribute__((target("avx512f,avx512bw"))) bool ok() const {
        const __m512i all = _mm512_or_si512(error, prevIncomplete);
        return _mm512_test_epi8_mask(all, all) == 0;
    }
    // No error so far, a character still open at the end allowed.
    __attribute__((target("avx512f,avx512bw"))) bool okSoFar() const {
        return _mm512_test_epi8_mask(error, error) == 0;
    }
};

} // namespace Utf8Blocks
#endif
