#pragma once

#include "core/usage/Simd.hpp"

// The search for the "usage" key that marks a log line worth parsing, and for the start of the
// line it stands in, in one pass over the bytes.
namespace MarkerSearch {

constexpr char kMarker[] = "\"usage\"";
constexpr long kMarkerLen = sizeof kMarker - 1;

struct Found {
    const char* marker = nullptr; // null: none in the range
    // Just past the last LF or CR before the marker, or the range's start when there is none.
    const char* lineStart = nullptr;
    bool operator==(const Found&) const = default;
};

// The first marker in [from, end), with the kernel Simd::best() names, or the one given. Up to
// 64 bytes past `end` may be read.
Found find(const char* from, const char* end);
Found findWith(Simd::Kernel k, const char* from, const char* end);

// The next line holding a marker in [from, end), which starts at a character boundary, with the
// bytes before it checked for UTF-8 on the way. The check may reach past the line's start into
// bytes that are all real, so an error it finds there is one too.
struct Line {
    Found found;               // no marker: the whole range was checked
    const char* end = nullptr; // the first LF or CR after the marker, or `end` if none
    bool utf8 = true;          // false: the file holds invalid UTF-8
    bool lineChecked = false;  // the line's own bytes were checked too
};
Line next(const char* from, const char* end);
Line nextWith(Simd::Kernel k, const char* from, const char* end);

} // namespace MarkerSearch
