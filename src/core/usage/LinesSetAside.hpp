#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Usage lines that count as nothing, however they are read: one with a figure no response has
// (below 0, over kMaxCount tokens), or one longer than any response's line (kLongest), which is
// not parsed at all so that no line can take more memory than that.
struct LinesSetAside {
    static constexpr int64_t kMaxCount = 1'000'000'000;
    static constexpr uint64_t kLongest = uint64_t(16) << 20;

    size_t absurd = 0, tooLong = 0;

    bool any() const { return absurd || tooLong; }
    LinesSetAside& operator+=(const LinesSetAside& o) {
        absurd += o.absurd;
        tooLong += o.tooLong;
        return *this;
    }
    // "3 usage lines count as nothing: 2 with a figure below 0 or over 1000000000 tokens, 1
    // longer than 16 MiB"
    std::string describe() const;
};
