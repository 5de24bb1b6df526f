/*
 * Works on raw bytes to find character boundaries, count, encode, decode and escape UTF-8. The
 * boundary functions tell only continuation bytes from the rest, so they give characters as such
 * on text that is already valid. cutTailLength() looks closer, so a reader of chunks can tell a
 * character cut by the chunk's end from a broken one.
 */
#include "core/usage/Utf8.hpp"

#include <cstdio>

#include <simdjson.h>

namespace Utf8 {

bool valid(const char* p, size_t n) {
    return n == 0 || simdjson::validate_utf8(p, n);
}

size_t charStart(const char* p, size_t pos) {
    for (int i = 0; i < 3 && pos > 0 && isContinuation(static_cast<unsigned char>(p[pos])); ++i)
        --pos;
    return pos;
}

size_t cutTailLength(const char* p, size_t n) {
    // Walk back over at most three continuation bytes to a lead byte.
    size_t cont = 0;
    while (cont < 3 && cont < n && isContinuation(static_cast<unsigned char>(p[n - 1 - cont])))
        ++cont;
    // Covers empty input and text of continuation bytes alone; past this line the index of the
    // lead byte cannot wrap below zero.
    if (cont == n) return 0;
    const auto lead = static_cast<unsigned char>(p[n - 1 - cont]);
    size_t need;
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        need = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        need = 4;
    else
        return 0;
    // Text ending in E2 82 has a lead that needs 3 bytes and 2 present, so the result is 2; with
    // E2 82 AC all 3 are there and it is 0.
    const size_t have = cont + 1;
    if (have >= need) return 0; // complete (or over-long): not a cut
    if (have >= 2) {
        // The second byte has narrower limits after some lead bytes.
        const auto second = static_cast<unsigned char>(p[n - cont]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
    }
    return have;
}

size_t chars(std::string_view s) {
    size_t n = 0;
    for (const char c : s) n += !isContinuation(static_cast<unsigned char>(c));
    return n;
}

size_t prefixBytes(std::string_view s, size_t chars) {
    size_t bytes = 0;
    for (size_t c = 0; bytes < s.size() && c < chars; ++c) {
        ++bytes;
        while (bytes < s.size() && isContinuation(static_cast<unsigned char>(s[bytes]))) ++bytes;
    }
    return bytes;
}

void append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the lead give the length. Stray continuation bytes and F8 and above
        // fall to 1 and become U+FFFD below, as does a lead whose sequence runs past the end.
        const int n = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 1;
        if (n == 1 || i + size_t(n) > s.size()) {
            out.push_back(b < 0x80 ? b : 0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82
        // AC gives 2, then 0x82, then 0x20AC.
        char32_t c = b & (0x7F >> n);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += size_t(n);
    }
    return out;
}

std::string shown(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char esc[8];
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(s[++i]));
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace Utf8
