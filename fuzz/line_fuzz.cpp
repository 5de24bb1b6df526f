// One log line read quickly and by the full parser: both must find the same entry, or none,
// and, read for a report, the same ids, session, working folder, cost and what is priced apart.
// The bytes after the line stand for whatever the scanner read before, not padding. The
// escape check's SIMD kernels are held to their portable one on the same bytes.
#include "FuzzCheck.hpp"
#include "core/usage/JsonEscapes.hpp"
#include "core/usage/LogScanner.hpp"

#include <algorithm>
#include <string>

namespace {

// What a report takes from a counted line.
struct Detail {
    std::string messageId, requestId, sessionId, cwd;
    bool costNumber = false;
    double cost = 0;
    int64_t counts[4] = {}, creation1h = 0, webSearches = 0;
    bool fast = false;
    bool operator==(const Detail& o) const {
        return messageId == o.messageId && requestId == o.requestId && sessionId == o.sessionId &&
               cwd == o.cwd && costNumber == o.costNumber && (!costNumber || cost == o.cost) &&
               std::equal(counts, counts + 4, o.counts) && creation1h == o.creation1h &&
               webSearches == o.webSearches && fast == o.fast;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool cacheReads = data[0] & 1;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The line, then its own bytes again: a cut literal or escape may look complete there.
    std::string held = line + line;
    held.resize(line.size() + 64, 'e');

    LogScanner scanner(cacheReads);
    const bool detail = data[0] & 2;
    Detail seen;
    if (detail)
        scanner.setLineSink([&](const UsageFields& f, const UsageEntry&) {
            seen = {std::string(f.messageId),
                    std::string(f.requestId),
                    std::string(f.sessionId),
                    std::string(f.cwd),
                    f.costNumber,
                    f.cost,
                    {f.input, f.output, f.creation, f.cacheRead},
                    f.creation1h,
                    f.webSearches,
                    f.fast};
            // A report counts none below zero.
            for (const int64_t c :
                 {f.input, f.output, f.creation, f.cacheRead, f.creation1h, f.webSearches})
                FUZZ_CHECK(c >= 0);
        });
    UsageEntry quick, strict;
    const bool q = scanner.parseLine(held.data(), line.size(), held.size(), quick);
    const Detail quickDetail = seen;
    seen = {};
    const bool s = scanner.parseLineStrict(held.data(), line.size(), held.size(), strict);
    FUZZ_CHECK(q == s);
    if (q) FUZZ_CHECK(quick == strict);
    if (q && detail) FUZZ_CHECK(quickDetail == seen);
    const bool escapes = JsonEscapes::validWith(Simd::Kernel::portable, held.data(), line.size());
    for (const auto k : {Simd::Kernel::avx2, Simd::Kernel::avx512})
        if (Simd::runs(k))
            FUZZ_CHECK(JsonEscapes::validWith(k, held.data(), line.size()) == escapes);
    return 0;
}
