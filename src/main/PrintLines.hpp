#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A report's lines on stdout, flushed before the mode says anything else.
inline void printLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}
