#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

// What the user's terminal settings ask of the program's output.
namespace Terminal {

// NO_COLOR set to anything but the empty text: no colour, wherever the output goes.
inline bool noColor() {
    const char* no = std::getenv("NO_COLOR");
    return no && *no;
}

// TERM=dumb: a terminal that takes no escape sequences.
inline bool dumb() {
    const char* term = std::getenv("TERM");
    return term && std::string_view(term) == "dumb";
}

// The width to write for: COLUMNS where it is wider than `least`, else `least`.
inline size_t width(size_t least) {
    const char* columns = std::getenv("COLUMNS");
    if (!columns || !*columns) return least;
    char* end = nullptr;
    const unsigned long n = std::strtoul(columns, &end, 10);
    return *end == '\0' && n > least && n < 10000 ? n : least;
}

} // namespace Terminal
