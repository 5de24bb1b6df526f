#pragma once

#include "core/usage/UsageReader.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// One entry as held, in 12 bytes: the date in milliseconds (48 bits), the model's number and
// the tokens. With the tokens' top bit set, the entry is in its file's `wide` list instead (a
// count beyond 31 bits, a date beyond 4,000 years from 1970, a model numbered past 65,534).
struct CompactEntry {
    uint32_t msLow;
    int16_t msHigh;
    uint16_t model;
    uint32_t tokens;
};
static_assert(sizeof(CompactEntry) == 12);
struct WideEntry {
    int64_t ms;
    int64_t tokens;
    uint32_t model;
};

// What one file's complete lines gave, sorted by date (equal dates in line order), and its
// unterminated last line's entry, which goes when the line is completed.
struct HeldEntries {
    static constexpr uint32_t kWide = 0x80000000u;  // in `tokens`: the entry is in `wide`
    static constexpr uint32_t kModelLimit = 0xFFFF; // model numbers held inline are below it

    std::vector<CompactEntry> entries;
    std::vector<WideEntry> wide; // entries that do not fit
    std::unique_ptr<UsageEntry> tail;
    uint64_t sum = 0; // of all its tokens, wrapping

    int64_t ms(const CompactEntry& c) const;
    int64_t tokens(const CompactEntry& c) const;
    uint32_t model(const CompactEntry& c) const;
    // Orders by date; equal dates stay in the order they came (sorts are stable).
    auto earlier() const {
        return [this](const CompactEntry& a, const CompactEntry& b) { return ms(a) < ms(b); };
    }
    // The first entry dated `ms` or later.
    size_t firstFrom(int64_t ms) const;

    // One entry as held; when it does not fit, it goes to `wide` and the entry points there.
    static CompactEntry packOne(int64_t ms, int64_t tokens, uint32_t model,
                                std::vector<WideEntry>& wide);
    // Scanned entries as held, sorted by date; what does not fit goes to `wide`.
    static std::vector<CompactEntry> pack(std::vector<UsageEntry>&& scanned,
                                          std::vector<WideEntry>& wide);
};

// Model names by number, for entries that hold a number instead of a name. Names are few and
// live as long as the program (they are interned). Safe from any thread.
class ModelTable {
public:
    static ModelTable& shared();
    uint32_t number(const ModelName& m);
    ModelName name(uint32_t n) const;
    std::vector<ModelName> all() const;

private:
    mutable std::mutex mu_;
    std::unordered_map<const std::string*, uint32_t> numbers_;
    std::vector<ModelName> names_;
};
