#include "core/system/DisplayScale.hpp"

#include <charconv>
#include <regex>
#include <string>

namespace DisplayScale {

bool x11ScaledUp(std::string_view currentState) {
    const std::string text(currentState);
    // 1 is the logical layout, 2 the physical one.
    static const std::regex layout(R"('layout-mode': <uint32 (\d+)>)");
    std::smatch m;
    if (!std::regex_search(text, m, layout) || m[1] != "1") return false;
    // Each logical monitor: (x, y, scale, transform, primary, [monitors], properties).
    static const std::regex monitor(
        R"(\((-?\d+), (-?\d+), ([0-9.]+), uint32 \d+, (?:true|false), \[)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), monitor);
         it != std::sregex_iterator(); ++it) {
        const std::string scale = (*it)[3].str();
        double v = 1;
        std::from_chars(scale.data(), scale.data() + scale.size(), v); // whatever the locale
        if (v > 1.0) return true;
    }
    return false;
}

} // namespace DisplayScale
