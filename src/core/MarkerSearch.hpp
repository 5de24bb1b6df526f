#pragma once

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

enum class Kernel { portable, avx2, avx512 };

// The fastest kernel this CPU runs, unless DRAMWELL_PORTABLE_SEARCH is set.
Kernel best();
const char* name(Kernel k);
// Whether this CPU can run k.
bool runs(Kernel k);

// The first marker in [from, end) with the best kernel. Up to 64 bytes past `end` may be read.
Found find(const char* from, const char* end);
Found findWith(Kernel k, const char* from, const char* end);

} // namespace MarkerSearch
