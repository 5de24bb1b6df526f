/*
 * Packs scanned usage entries into 12-byte records and reads them back. pack swaps each model name
 * for its number from the process-wide ModelTable, lets packOne choose the inline or the wide
 * form, then sorts by date. A wide record carries just an index, so it must be read against the
 * same `wide` list it was packed into; the member accessors use the object's own.
 */
#include "core/usage/HeldEntries.hpp"

#include <algorithm>

namespace {

constexpr uint32_t kWide = HeldEntries::kWide;
constexpr int64_t kMsLimit = int64_t(1) << 47;
constexpr uint32_t kModelLimit = HeldEntries::kModelLimit;

int64_t inlineMs(const CompactEntry& c) {
    return int64_t(c.msHigh) * 4294967296 + c.msLow;
}

// An entry's date, from `wide` when it did not fit.
int64_t msIn(const CompactEntry& c, const std::vector<WideEntry>& wide) {
    // With the top bit cleared, the rest is the index: tokens 0x80000002 reads wide[2].
    return c.tokens & kWide ? wide[c.tokens & ~kWide].ms : inlineMs(c);
}

} // namespace

int64_t HeldEntries::ms(const CompactEntry& c) const {
    return msIn(c, wide);
}

int64_t HeldEntries::tokens(const CompactEntry& c) const {
    return c.tokens & kWide ? wide[c.tokens & ~kWide].tokens : static_cast<int64_t>(c.tokens);
}

uint32_t HeldEntries::model(const CompactEntry& c) const {
    return c.tokens & kWide ? wide[c.tokens & ~kWide].model : c.model;
}

// A binary search, so `entries` must already be sorted by date. Gives entries.size() when every
// entry is earlier.
size_t HeldEntries::firstFrom(int64_t from) const {
    return static_cast<size_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [&](const CompactEntry& c) { return ms(c) < from; }) -
        entries.begin());
}

CompactEntry HeldEntries::packOne(int64_t ms, int64_t tokens, uint32_t model,
                                  std::vector<WideEntry>& wide) {
    CompactEntry c{};
    if (tokens >= 0 && tokens < int64_t(kWide) && ms >= -kMsLimit && ms < kMsLimit &&
        model < kModelLimit) {
        c.msLow = static_cast<uint32_t>(static_cast<uint64_t>(ms));
        // Subtracting the low half first makes the division exact, also for dates before 1970: ms
        // = -1 gives msLow 4294967295 and msHigh -1, and inlineMs adds them back to -1.
        c.msHigh = static_cast<int16_t>((ms - int64_t(c.msLow)) / 4294967296);
        c.model = static_cast<uint16_t>(model);
        c.tokens = static_cast<uint32_t>(tokens);
    } else {
        // The size before the push is the index of the slot about to be filled.
        c.tokens = kWide | static_cast<uint32_t>(wide.size());
        wide.push_back({ms, tokens, model});
    }
    return c;
}

std::vector<CompactEntry> HeldEntries::pack(std::vector<UsageEntry>&& scanned,
                                            std::vector<WideEntry>& wide) {
    std::vector<CompactEntry> out;
    out.reserve(scanned.size());
    // Numbers never change once given: each scanning thread remembers those it has seen.
    thread_local std::unordered_map<const std::string*, uint32_t> seen;
    for (const UsageEntry& e : scanned) {
        // Looked up by the interned string's address; a hit avoids taking the table's lock.
        auto it = seen.find(&e.model.str());
        if (it == seen.end())
            it = seen.emplace(&e.model.str(), ModelTable::shared().number(e.model)).first;
        out.push_back(packOne(Time::toMillis(e.date), e.tokens, it->second, wide));
    }
    // Frees the scanned entries' memory before the sort; clear() would keep the capacity.
    std::vector<UsageEntry>().swap(scanned);
    // Sorted here, on the scanning thread, so the merge that follows alone need not. Equal
    // dates keep their line order.
    std::stable_sort(out.begin(), out.end(), [&](const CompactEntry& a, const CompactEntry& b) {
        return msIn(a, wide) < msIn(b, wide);
    });
    return out;
}

ModelTable& ModelTable::shared() {
    static ModelTable t;
    return t;
}

uint32_t ModelTable::number(const ModelName& m) {
    std::lock_guard<std::mutex> lock(mu_);
    // A new name's number is its index in names_, so both containers must grow under the same
    // lock.
    const auto [it, added] = numbers_.try_emplace(&m.str(), static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(m);
    return it->second;
}

// n must come from number(), as the index is not checked. Returned by value because a later
// push_back may move the names.
ModelName ModelTable::name(uint32_t n) const {
    std::lock_guard<std::mutex> lock(mu_);
    return names_[n];
}

std::vector<ModelName> ModelTable::all() const {
    std::lock_guard<std::mutex> lock(mu_);
    return names_;
}
