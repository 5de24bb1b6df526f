/*
 * Words the two counts as one sentence, leaving out a zero one; with both zero it stops at the
 * colon, so check any() first.
 */
#include "core/usage/LinesSetAside.hpp"

std::string LinesSetAside::describe() const {
    // An overlong line is never parsed, so none is counted twice.
    const size_t n = absurd + tooLong;
    std::string out = std::to_string(n);
    out.append(n == 1 ? " usage line counts as nothing:" : " usage lines count as nothing:");
    if (absurd) {
        out.append(" ").append(std::to_string(absurd));
        out.append(" with a figure below 0 or over ").append(std::to_string(kMaxCount));
        out.append(" tokens");
    }
    if (absurd && tooLong) out.append(",");
    if (tooLong) {
        out.append(" ").append(std::to_string(tooLong)).append(" longer than ");
        // Bytes to MiB: 16777216 >> 20 is 16.
        out.append(std::to_string(kLongest >> 20)).append(" MiB");
    }
    return out;
}
