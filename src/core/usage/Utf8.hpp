#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8, written once: validation, character boundaries, encoding and lenient decoding.
namespace Utf8 {

inline bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Strictly valid UTF-8 (no over-long forms, surrogates or code points above U+10FFFF).
bool valid(const char* p, size_t n);

// Start of the character at or before pos (at most three continuation bytes back).
size_t charStart(const char* p, size_t pos);

// Length of a trailing, valid but unfinished multi-byte sequence at the end of [p, p+n):
// 1 to 3 bytes, or 0 when the text does not end inside a character.
size_t cutTailLength(const char* p, size_t n);

// Characters of s (its bytes that are no continuation bytes), as a column counts them.
size_t chars(std::string_view s);

// Bytes taken by the first `chars` characters of s (a lead byte and its continuations each).
size_t prefixBytes(std::string_view s, size_t chars);

// Appends the encoding of a code point.
void append(std::string& out, uint32_t cp);

// Text fit for a terminal: control characters (C0, DEL, C1), which could move its cursor or
// start an escape sequence, written as "\x1b" or "\u0085"; the rest as it stands.
std::string shown(std::string_view s);

// Code points of text; a broken sequence counts as one character, U+FFFD.
std::u32string decode(std::string_view s);

} // namespace Utf8
