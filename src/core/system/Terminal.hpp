#pragma once

#include <cstdlib>

// What the user's terminal settings ask of the program's output.
namespace Terminal {

// NO_COLOR set to anything but the empty text: no colour, wherever the output goes.
inline bool noColor() {
    const char* no = std::getenv("NO_COLOR");
    return no && *no;
}

} // namespace Terminal
