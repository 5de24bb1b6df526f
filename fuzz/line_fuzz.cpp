// One log line read quickly and by the full parser: both must find the same entry, or none.
// The bytes after the line stand for whatever the scanner read before, not padding. The
// escape check's SIMD kernels are held to their portable one on the same bytes.
#include "FuzzCheck.hpp"
#include "core/usage/JsonEscapes.hpp"
#include "core/usage/LogScanner.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool cacheReads = data[0] & 1;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The line, then its own bytes again: a cut literal or escape may look complete there.
    std::string held = line + line;
    held.resize(line.size() + 64, 'e');

    LogScanner scanner(cacheReads);
    UsageEntry quick, strict;
    const bool q = scanner.parseLine(held.data(), line.size(), held.size(), quick);
    const bool s = scanner.parseLineStrict(held.data(), line.size(), held.size(), strict);
    FUZZ_CHECK(q == s);
    if (q) FUZZ_CHECK(quick == strict);
    const bool escapes = JsonEscapes::validWith(Simd::Kernel::portable, held.data(), line.size());
    for (const auto k : {Simd::Kernel::avx2, Simd::Kernel::avx512})
        if (Simd::runs(k))
            FUZZ_CHECK(JsonEscapes::validWith(k, held.data(), line.size()) == escapes);
    return 0;
}
