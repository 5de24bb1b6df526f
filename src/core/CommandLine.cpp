#include "core/CommandLine.hpp"

#include <algorithm>

namespace CommandLine {

Choice choose(const std::vector<std::string>& args) {
    auto has = [&](const char* s) { return std::find(args.begin(), args.end(), s) != args.end(); };
    Choice c;
    if (has("--render")) {
        c.mode = Mode::Render;
        return c;
    }
    const auto icon = std::find(args.begin(), args.end(), "--icon");
    if (icon != args.end()) {
        const size_t k = static_cast<size_t>(icon - args.begin());
        if (k + 2 < args.size()) {
            c.mode = Mode::Icon;
            c.iconPath = args[k + 1];
            c.iconFractions = args[k + 2];
            return c;
        }
    }
    if (has("--live-test"))
        c.mode = Mode::LiveTest;
    else if (has("--dump"))
        c.mode = Mode::Dump;
    return c;
}

} // namespace CommandLine
