// The summary of the logs as read at a start: any bytes, their checksum made right so that the
// fuzzer reaches past it. Nothing it says may be read out of bounds, and what is taken must be
// what a summary can hold: entries in date order, and written again it reads the same.
#include "FuzzCheck.hpp"
#include "core/usage/LogSummary.hpp"

#include <cstring>
#include <string>

namespace {

const LogSummary::For kWho{"machine-id fuzz", {"/logs"}, true};

void writeAll(const LogSummary::Read& read, LogSummary::Writer& w) {
    for (const LogSummary::File& f : read.files)
        w.add(f.key, f.stamp, f.completeEnd, f.print, f.racy, f.setAside, f.held);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 8) {
        const uint64_t sum = LogSummary::checksumOf(bytes);
        std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
    }
    LogSummary::Refusal refusal;
    const auto read = LogSummary::decode(bytes, kWho, refusal);
    if (!read) {
        FUZZ_CHECK(!refusal.why.empty());
        return 0;
    }
    for (const LogSummary::File& f : read->files) {
        FUZZ_CHECK(!f.key.empty());
        for (size_t i = 1; i < f.held.entries.size(); ++i)
            FUZZ_CHECK(f.held.ms(f.held.entries[i - 1]) <= f.held.ms(f.held.entries[i]));
    }
    LogSummary::Writer w(kWho, read->writtenAtMs);
    writeAll(*read, w);
    const std::string again = w.finish();
    const auto reread = LogSummary::decode(again, kWho, refusal);
    FUZZ_CHECK(reread && reread->files.size() == read->files.size());
    for (size_t i = 0; i < read->files.size(); ++i) {
        const LogSummary::File &a = read->files[i], &b = reread->files[i];
        FUZZ_CHECK(a.key == b.key && a.stamp == b.stamp && a.completeEnd == b.completeEnd &&
                   a.print == b.print && a.held.entries.size() == b.held.entries.size() &&
                   a.held.sum == b.held.sum &&
                   (a.held.tail == nullptr) == (b.held.tail == nullptr));
        for (size_t e = 0; e < a.held.entries.size(); ++e)
            FUZZ_CHECK(a.held.ms(a.held.entries[e]) == b.held.ms(b.held.entries[e]) &&
                       a.held.tokens(a.held.entries[e]) == b.held.tokens(b.held.entries[e]) &&
                       a.held.model(a.held.entries[e]) == b.held.model(b.held.entries[e]));
    }
    return 0;
}
