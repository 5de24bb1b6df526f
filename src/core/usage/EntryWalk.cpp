#include "core/usage/EntryWalk.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace {

using Files = std::vector<const HeldEntries*>;

// The block's tokens by model number: a flat table, since the walk adds to it for every entry.
class ModelSums {
public:
    int64_t& operator[](uint32_t model) {
        if (model >= sums_.size()) {
            sums_.resize(size_t(model) + 1, 0);
            seen_.resize(size_t(model) + 1, false);
        }
        if (!seen_[model]) {
            seen_[model] = true;
            seenOrder_.push_back(model);
        }
        return sums_[model];
    }
    void clear() {
        for (const uint32_t m : seenOrder_) sums_[m] = 0, seen_[m] = false;
        seenOrder_.clear();
    }
    // Each model added to since the last clear, by number.
    template <class F> void each(F f) {
        std::sort(seenOrder_.begin(), seenOrder_.end());
        for (const uint32_t m : seenOrder_) f(m, sums_[m]);
    }

private:
    std::vector<int64_t> sums_;
    std::vector<bool> seen_;
    std::vector<uint32_t> seenOrder_;
};

// The files' entries lie all over the heap: a walk over them in listing order asks for the
// one a few steps on while it reads file `i`.
void askAhead(const Files& files, size_t i) {
    constexpr size_t kAhead = 8;
    if (i + kAhead < files.size()) __builtin_prefetch(files[i + kAhead]);
}

// Where the walk stands in one file.
struct Cursor {
    const HeldEntries* h;
    uint32_t file;
    size_t pos;
    bool tail; // the tail is still to come
    uint32_t tailModel;
    int64_t ms; // of what comes next
    bool tailFirst() const {
        const bool more = pos < h->entries.size();
        return tail && (!more || Time::toMillis(h->tail->date) < h->ms(h->entries[pos]));
    }
    bool next() {
        if (tailFirst())
            ms = Time::toMillis(h->tail->date);
        else if (pos < h->entries.size())
            ms = h->ms(h->entries[pos]);
        else
            return false;
        return true;
    }
};

bool later(const Cursor& a, const Cursor& b) {
    return a.ms != b.ms ? a.ms > b.ms : a.file > b.file;
}

// A cursor for each file with something dated `fromMs` or later, earliest first.
std::vector<Cursor> startCursors(const Files& files, int64_t fromMs) {
    std::vector<Cursor> waiting;
    for (uint32_t i = 0; i < files.size(); ++i) {
        askAhead(files, i);
        const HeldEntries& h = *files[i];
        Cursor c{&h, i, h.entries.size(), false, 0, 0};
        // Most files ended before the walk's start: one look at their last entry.
        if (!h.entries.empty() && h.ms(h.entries.back()) >= fromMs) c.pos = h.firstFrom(fromMs);
        if (h.tail && Time::toMillis(h.tail->date) >= fromMs) {
            c.tail = true;
            c.tailModel = ModelTable::shared().number(h.tail->model);
        }
        if (c.next()) waiting.push_back(c);
    }
    std::sort(waiting.begin(), waiting.end(),
              [&](const Cursor& a, const Cursor& b) { return later(b, a); });
    return waiting;
}

// Every held entry dated `fromMs` or later, in the order of a fresh read: by date, then file in
// listing order, then line; `visit(ms, tokens, model number)`.
template <class Visit> void walkFrom(const Files& files, int64_t fromMs, Visit visit) {
    // Files wait by where they start; the heap holds only those another file cut into, so a
    // file's entries are mostly walked one after another with a single comparison each.
    const std::vector<Cursor> waiting = startCursors(files, fromMs);
    if (waiting.empty()) return;
    std::vector<Cursor> heap;
    size_t w = 0;
    Cursor c = waiting[w++];
    for (;;) {
        if (c.tailFirst()) {
            visit(c.ms, c.h->tail->tokens, c.tailModel);
            c.tail = false;
        } else {
            const CompactEntry& e = c.h->entries[c.pos++];
            visit(c.h->ms(e), c.h->tokens(e), c.h->model(e));
        }
        if (c.next()) {
            if (!(!heap.empty() && later(c, heap.front())) &&
                !(w < waiting.size() && later(c, waiting[w])))
                continue; // still the earliest
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), later);
        }
        // The earliest of the cut-into files and the next to start.
        if (w < waiting.size() && (heap.empty() || later(heap.front(), waiting[w]))) {
            c = waiting[w++];
            // The file after this one: its entries, while this one's are walked.
            if (w < waiting.size())
                __builtin_prefetch(waiting[w].h->entries.data() + waiting[w].pos);
            if (w + 1 < waiting.size()) __builtin_prefetch(waiting[w + 1].h);
        } else if (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            c = heap.back();
            heap.pop_back();
        } else {
            return;
        }
    }
}

// The span, and today's tokens from each file's sorted entries.
void spanAndToday(const Files& files, TimePoint dayStart, TimePoint dayEnd,
                  EntryWalk::Figures& out) {
    const int64_t todayFrom = Time::toMillis(dayStart), todayTo = Time::toMillis(dayEnd);
    std::optional<int64_t> first, last;
    uint64_t today = 0;
    const auto see = [&](int64_t ms, int64_t tokens) {
        first = first ? std::min(*first, ms) : ms;
        last = last ? std::max(*last, ms) : ms;
        if (ms >= todayFrom && ms < todayTo) today += static_cast<uint64_t>(tokens);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        askAhead(files, i);
        const HeldEntries& h = *files[i];
        if (h.tail) see(Time::toMillis(h.tail->date), h.tail->tokens);
        if (h.entries.empty()) continue;
        const int64_t front = h.ms(h.entries.front()), back = h.ms(h.entries.back());
        see(front, 0);
        see(back, 0);
        if (back < todayFrom || front >= todayTo) continue;
        for (size_t i = h.firstFrom(todayFrom);
             i < h.entries.size() && h.ms(h.entries[i]) < todayTo; ++i)
            today += static_cast<uint64_t>(h.tokens(h.entries[i]));
    }
    out.today = static_cast<int64_t>(today);
    if (first) out.first = Time::fromMillis(*first), out.last = Time::fromMillis(*last);
}

} // namespace

EntryWalk::Figures EntryWalk::figures(const Files& files, double windowHours, TimePoint now,
                                      TimePoint dayStart, TimePoint dayEnd) {
    Figures out;
    spanAndToday(files, dayStart, dayEnd, out);
    const double w = BlockWalk::windowMillis(windowHours);
    // Entries dated too far ahead take no part in the block; they are all after the place
    // the walk resumes from, so they are looked at again each time, as now moves on.
    const int64_t horizon = BlockWalk::horizonMs(now);
    const double back = std::min(4.0e18, std::max(0.0, w) + 2 * 3600000.0);

    // The latest block: walked on from where the last walk stood a little before its end,
    // unless something earlier changed since, or the clock went back past it; that place
    // moved on for the next reload.
    const bool resume = checkpoint_ && checkpoint_->w == w && changedFrom_ >= checkpoint_->ms &&
                        static_cast<double>(checkpoint_->ms) <= static_cast<double>(horizon) - back;
    out.rebuilt = !resume;
    Checkpoint at = resume ? *checkpoint_ : Checkpoint{INT64_MIN, w, {}, {}};
    ModelSums perModel;
    for (size_t m = 0; m < at.perModel.size(); m += 2)
        perModel[static_cast<uint32_t>(at.perModel[m])] = at.perModel[m + 1];
    // A place the next walk can start from: past the longest block before the latest entry
    // that counts.
    const int64_t last = out.last ? std::min(Time::toMillis(*out.last), horizon) : 0;
    const int64_t goal =
        out.last ? std::max(at.ms, static_cast<int64_t>(std::max(-4.0e18, double(last) - back)))
                 : at.ms;
    std::optional<Checkpoint> next;
    BlockWalk::State& st = at.state;
    uint32_t lastModel = at.lastModel;
    walkFrom(files, at.ms, [&](int64_t ms, int64_t tokens, uint32_t model) {
        if (!next && ms >= goal) {
            next = Checkpoint{goal, w, st, {}, lastModel};
            perModel.each([&](uint32_t number, int64_t sum) {
                next->perModel.push_back(number);
                next->perModel.push_back(sum);
            });
        }
        if (ms > horizon) {
            ++out.ahead;
            return;
        }
        lastModel = model;
        if (BlockWalk::step(st, Time::fromMillis(ms), tokens, w)) perModel.clear();
        int64_t& m = perModel[model];
        m = BlockWalk::addWrap(m, tokens);
    });
    if (next) checkpoint_ = std::move(next);
    changedFrom_ = INT64_MAX;
    if (st.any) {
        std::map<std::string, int64_t> byName;
        perModel.each(
            [&](uint32_t number, int64_t sum) { byName[ModelTable::shared().name(number)] = sum; });
        out.block = BlockWalk::finish(st, std::move(byName), w, now);
        out.block->lastModel = ModelTable::shared().name(lastModel);
    }
    return out;
}

std::vector<UsageEntry> EntryWalk::entries(const Files& files, size_t count) {
    std::vector<UsageEntry> out;
    std::vector<uint32_t> models;
    out.reserve(count);
    models.reserve(count);
    walkFrom(files, INT64_MIN, [&](int64_t ms, int64_t tokens, uint32_t model) {
        out.push_back({Time::fromMillis(ms), tokens, ModelName()});
        models.push_back(model);
    });
    const std::vector<ModelName> names = ModelTable::shared().all(); // the walk may add some
    for (size_t i = 0; i < out.size(); ++i) out[i].model = names[models[i]];
    return out;
}
