#include "core/usage/LogScanner.hpp"

#include "core/system/PosixFile.hpp"
#include "core/usage/LineEnds.hpp"
#include "core/usage/LineIndex.hpp"
#include "core/usage/LineWalk.hpp"
#include "core/usage/MarkerSearch.hpp"
#include "core/usage/Parallel.hpp"
#include "core/usage/Utf8.hpp"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <unistd.h>

namespace {

// Bytes held at once. A longer line streams through and is read again only if it counts.
// (The fuzzing build makes it small, so lines cross its edges often.)
#ifndef DRAMWELL_SCANNER_HOLD
#define DRAMWELL_SCANNER_HOLD (size_t(1) << 19)
#endif
constexpr size_t kHold = DRAMWELL_SCANNER_HOLD;
constexpr size_t kPad = simdjson::SIMDJSON_PADDING;

using MarkerSearch::Found;
using MarkerSearch::kMarkerLen;

bool hasMarker(const char* p, const char* end) {
    return MarkerSearch::find(p, end).marker != nullptr;
}

// A count is a JSON number with a whole value that fits 64 bits; anything else counts 0.
int64_t readCount(simdjson::dom::element v) {
    int64_t i;
    if (!v.get_int64().get(i)) return i;
    double d;
    if (v.is_double() && !v.get_double().get(d) && d >= -9.2233720368547758e18 &&
        d < 9.2233720368547758e18 && d == std::trunc(d))
        return static_cast<int64_t>(d);
    return 0;
}

// Where a scan stands: the bytes held, from file offset `base`, and a line longer than the
// buffer that began at `longStart` when `longLine`.
struct Window {
    char* buf;
    uint64_t base;
    size_t have = 0;       // bytes held in buf
    size_t scanned = 0;    // held bytes already known to hold no terminator
    bool longLine = false; // buf holds the tail of a line that began at longStart
    uint64_t longStart = 0;
    bool longMarker = false;

    void drop(size_t n) {
        std::memmove(buf, buf + n, have - n);
        base += n;
        have -= n;
    }
    // Of a long line, keeps enough to find a marker that straddles reads, from a character
    // start. False when what goes is not UTF-8.
    bool keepLongTail() {
        const size_t keep = Utf8::charStart(buf, have - kMarkerLen);
        if (!Utf8::valid(buf, keep)) return false;
        drop(keep);
        scanned = have;
        return true;
    }
};

} // namespace

struct LogScanner::Impl {
    bool includeCacheReads;
    LineSink onLine;
    std::vector<char> buf = std::vector<char>(kHold + kPad);
    simdjson::dom::parser parser;
    const bool ownIndex = LineIndex::runs(Simd::best());
    std::vector<uint32_t> index; // the line's, when it is made here

    explicit Impl(bool cache) : includeCacheReads(cache) {}

    enum class Line { counts, skipped, refused, badUtf8 };
    // Whether a line counts, or is not even valid UTF-8 (which `utf8Checked` says is known).
    Line read(simdjson::dom::parser& p, const char* line, size_t len, size_t cap, UsageEntry& out,
              bool utf8Checked = false);
    Line walk(simdjson::dom::parser& p, const char* line, size_t len, size_t cap, UsageEntry& out,
              const uint32_t* at, uint32_t n, bool escapesChecked);
    bool parse(simdjson::dom::parser& p, const char* line, size_t len, size_t cap,
               UsageEntry& out) {
        return read(p, line, len, cap, out) == Line::counts;
    }
    Line parseStrict(simdjson::dom::parser& p, const char* line, size_t len, size_t cap,
                     UsageEntry& out);
    bool parseLong(int fd, uint64_t start, uint64_t len, UsageEntry& out);
    // False if the region is not valid UTF-8.
    bool region(const char* begin, const char* end, std::vector<UsageEntry>& out,
                LinesSetAside& setAside);
    // The unterminated last line still held (and, for a long one, begun at longStart).
    bool tail(int fd, const char* buf, size_t have, uint64_t base, bool longLine,
              uint64_t longStart, bool longMarker, Result& res);

    // The steps of a scan after each read.
    enum class Step { on, readMore, bad };
    // A long line's end, if this read brought it.
    Step longLineEnd(int fd, Window& w, Result& res);
    // The complete lines held, read and let go. False for bytes that are not UTF-8.
    bool completeLines(Window& w, Result& res);
};

LogScanner::Impl::Step LogScanner::Impl::longLineEnd(int fd, Window& w, Result& res) {
    const char* t = LineEnds::first(w.buf + w.scanned, w.buf + w.have);
    if (!t) {
        w.longMarker = w.longMarker || hasMarker(w.buf, w.buf + w.have);
        return w.keepLongTail() ? Step::readMore : Step::bad;
    }
    const size_t end = static_cast<size_t>(t - w.buf);
    if (!Utf8::valid(w.buf, end)) return Step::bad;
    w.longMarker = w.longMarker || hasMarker(w.buf, t);
    UsageEntry e;
    const uint64_t len = w.base + end - w.longStart;
    if (w.longMarker && len > LinesSetAside::kLongest)
        ++res.setAside.tooLong;
    else if (w.longMarker && parseLong(fd, w.longStart, len, e))
        res.entries.push_back(std::move(e));
    w.drop(end);
    w.longLine = false;
    w.scanned = 0;
    return Step::on;
}

bool LogScanner::Impl::completeLines(Window& w, Result& res) {
    if (const char* last = LineEnds::last(w.buf + w.scanned, w.buf + w.have)) {
        const size_t end = static_cast<size_t>(last - w.buf) + 1;
        if (!region(w.buf, w.buf + end, res.entries, res.setAside)) return false;
        w.drop(end);
        res.completeEnd = w.base;
    }
    w.scanned = w.have;
    return true;
}

bool LogScanner::Impl::tail(int fd, const char* buf, size_t have, uint64_t base, bool longLine,
                            uint64_t longStart, bool longMarker, Result& res) {
    const size_t cut = Utf8::cutTailLength(buf, have);
    if (!Utf8::valid(buf, have - cut)) return false;
    if (cut != 0) return true; // a character still being written: the line is not done
    UsageEntry e;
    bool ok = false;
    if (longLine) {
        const uint64_t len = base + have - longStart;
        if ((longMarker || hasMarker(buf, buf + have)) && len <= LinesSetAside::kLongest)
            ok = parseLong(fd, longStart, len, e);
    } else if (hasMarker(buf, buf + have)) {
        ok = parse(parser, buf, have, this->buf.size(), e);
    }
    if (ok) {
        res.entries.push_back(std::move(e));
        res.tailEntry = true;
    }
    return true;
}

namespace {

// A byte-order mark is no JSON. simdjson 3.12 skips one (in its first stage too) where 3.0
// did not: refused before it sees the line, which then reads alike whatever its version.
bool byteOrderMark(const char* line, size_t len) {
    return len >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0;
}

} // namespace

LogScanner::Impl::Line LogScanner::Impl::read(simdjson::dom::parser& p, const char* line,
                                              size_t len, size_t cap, UsageEntry& out,
                                              bool utf8Checked) {
    if (byteOrderMark(line, len)) return Line::skipped;
    if (ownIndex) {
        // The index made here, in one pass with the escape check, leaves UTF-8 to the search
        // that found the line (or to a check of its own).
        if (!utf8Checked && !Utf8::valid(line, len)) return Line::badUtf8;
        if (cap < len + kPad) return Line::skipped; // the walk reads a little past the line
        // A line longer than the buffer gets an index of its own, freed with it.
        std::vector<uint32_t> once;
        std::vector<uint32_t>& at = len < kHold ? index : once;
        try {
            if (at.size() < len + 64) at.resize(std::bit_ceil(len + 64));
        } catch (const std::bad_alloc&) {
            return Line::skipped;
        }
        uint32_t n;
        if (!LineIndex::build(Simd::best(), line, len, at.data(), n)) return Line::skipped;
        return walk(p, line, len, cap, out, at.data(), n, true);
    }
    // The first stage checks the line's UTF-8 along with the rest; only when it fails is the
    // UTF-8 looked at on its own, to tell a bad line from a bad file.
    auto failed = [&] { return Utf8::valid(line, len) ? Line::skipped : Line::badUtf8; };
    if (cap < len + kPad) return failed();
    if ((!p.implementation || p.capacity() < len) &&
        p.allocate(std::bit_ceil(std::max<size_t>(len, 1 << 16)), p.max_depth()))
        return failed();
    auto& first = *p.implementation;
    if (first.stage1(reinterpret_cast<const uint8_t*>(line), len, simdjson::stage1_mode::regular))
        return failed();
    return walk(p, line, len, cap, out, first.structural_indexes.get(), first.n_structural_indexes,
                false);
}

// A walk over the line's index, and the full parse only when the walk cannot tell.
LogScanner::Impl::Line LogScanner::Impl::walk(simdjson::dom::parser& p, const char* line,
                                              size_t len, size_t cap, UsageEntry& out,
                                              const uint32_t* at, uint32_t n, bool escapesChecked) {
    UsageFields f;
    f.wantDetail = static_cast<bool>(onLine);
    switch (LineWalk::read(line, len, at, n, f, escapesChecked)) {
    case LineWalk::Outcome::fields:
        if (f.wantDetail) f.negativesAsZero();
        if (!f.toEntry(includeCacheReads, out)) return f.absurd() ? Line::refused : Line::skipped;
        if (onLine) onLine(f, out);
        return Line::counts;
    case LineWalk::Outcome::none:
        return Line::skipped;
    case LineWalk::Outcome::unsure:
        break;
    }
    return parseStrict(p, line, len, cap, out);
}

LogScanner::Impl::Line LogScanner::Impl::parseStrict(simdjson::dom::parser& p, const char* line,
                                                     size_t len, size_t cap, UsageEntry& out) {
    using namespace simdjson;
    if (byteOrderMark(line, len)) return Line::skipped;
    if (cap < len + kPad) return Line::skipped;
    // The DOM parser checks the whole line, like a strict JSON reader, and picks its SIMD
    // kernel at run time.
    dom::element doc;
    if (p.parse(line, len, false).get(doc)) return Line::skipped;
    dom::object top;
    if (doc.get_object().get(top)) return Line::skipped;

    UsageFields f;
    f.wantDetail = static_cast<bool>(onLine);
    auto idString = [](dom::element v, std::string_view& out) {
        if (v.get_string().get(out)) out = {};
    };
    // Members are walked in order, so a repeated key counts as its last occurrence.
    for (const dom::key_value_pair& field : top) {
        if (f.wantDetail && field.key == "requestId") {
            idString(field.value, f.requestId);
        } else if (f.wantDetail && field.key == "sessionId") {
            idString(field.value, f.sessionId);
        } else if (f.wantDetail && field.key == "cwd") {
            idString(field.value, f.cwd);
        } else if (f.wantDetail && field.key == "costUSD") {
            f.costNumber = field.value.is_number() && !field.value.get_double().get(f.cost);
        } else if (field.key == "timestamp") {
            std::string_view s;
            f.tsString = !field.value.get_string().get(s);
            f.ts = f.tsString ? Time::parseTimestamp(s) : std::nullopt;
        } else if (field.key == "message") {
            dom::object message;
            f.newMessage(!field.value.get_object().get(message));
            if (!f.messageObject) continue;
            for (const dom::key_value_pair& mf : message) {
                if (f.wantDetail && mf.key == "id") {
                    idString(mf.value, f.messageId);
                } else if (mf.key == "model") {
                    f.modelString = !mf.value.get_string().get(f.model);
                } else if (mf.key == "usage") {
                    dom::object usage;
                    f.newUsage(!mf.value.get_object().get(usage));
                    if (!f.usageObject) continue;
                    for (const dom::key_value_pair& uf : usage) {
                        if (int64_t* count = f.count(uf.key)) {
                            *count = readCount(uf.value);
                        } else if (f.wantDetail && uf.key == "speed") {
                            std::string_view speed;
                            f.fast = !uf.value.get_string().get(speed) && speed == "fast";
                        } else if (f.wantDetail) {
                            dom::object inner;
                            if (uf.value.get_object().get(inner)) continue;
                            for (const char* k :
                                 {"ephemeral_1h_input_tokens", "web_search_requests"})
                                if (int64_t* c = f.detailCount(uf.key, k)) *c = 0;
                            for (const dom::key_value_pair& in : inner)
                                if (int64_t* c = f.detailCount(uf.key, in.key))
                                    *c = readCount(in.value);
                        }
                    }
                }
            }
        }
    }
    if (f.wantDetail) f.negativesAsZero();
    if (!f.toEntry(includeCacheReads, out)) return f.absurd() ? Line::refused : Line::skipped;
    if (onLine) onLine(f, out);
    return Line::counts;
}

// A line too long to hold is read again on its own, with a parser that is then freed.
bool LogScanner::Impl::parseLong(int fd, uint64_t start, uint64_t len, UsageEntry& out) {
    std::vector<char> line;
    try {
        line.resize(len + kPad);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (PosixFile::preadFull(fd, line.data(), len, start) != static_cast<ssize_t>(len))
        return false; // shrank under us
    simdjson::dom::parser once;
    return parse(once, line.data(), len, line.size(), out);
}

// [begin, end) holds complete lines, the last one ended by a terminator. The bytes between
// usage lines are checked for UTF-8 by the search; the usage lines as they are read.
bool LogScanner::Impl::region(const char* begin, const char* end, std::vector<UsageEntry>& out,
                              LinesSetAside& setAside) {
    const char* bufEnd = buf.data() + buf.size();
    for (const char* pos = begin;;) {
        const MarkerSearch::Line l = MarkerSearch::next(pos, end);
        if (!l.utf8) return false;
        if (!l.found.marker) return true;
        const char* start = l.found.lineStart;
        UsageEntry e;
        switch (read(parser, start, static_cast<size_t>(l.end - start),
                     static_cast<size_t>(bufEnd - start), e, l.lineChecked)) {
        case Line::counts:
            out.push_back(std::move(e));
            break;
        case Line::skipped:
            break;
        case Line::refused:
            ++setAside.absurd;
            break;
        case Line::badUtf8:
            return false;
        }
        pos = l.end;
    }
}

LogScanner::LogScanner(bool includeCacheReads) : d(std::make_unique<Impl>(includeCacheReads)) {}
LogScanner::~LogScanner() = default;

void LogScanner::setLineSink(LineSink sink) {
    d->onLine = std::move(sink);
}

LogScanner::Result LogScanner::scanLines(int fd) {
    Result res;
    std::vector<char> line;
    bool tooLong = false, longMarker = false;
    const auto finish = [&] {
        if (tooLong) {
            if (longMarker) ++res.setAside.tooLong;
        } else if (!Utf8::valid(line.data(), line.size())) {
            ++res.linesNotUtf8;
        } else if (hasMarker(line.data(), line.data() + line.size())) {
            const size_t len = line.size();
            line.resize(len + kPad);
            UsageEntry e;
            switch (d->read(d->parser, line.data(), len, line.size(), e, true)) {
            case Impl::Line::counts:
                res.entries.push_back(std::move(e));
                break;
            case Impl::Line::refused:
                ++res.setAside.absurd;
                break;
            default:
                break;
            }
        }
        line.clear();
        tooLong = longMarker = false;
    };
    std::vector<char> chunk(kHold);
    uint64_t at = 0;
    for (;;) {
        const ssize_t n = PosixFile::retry(
            [&] { return pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at)); });
        if (n < 0) return Result{};
        if (n == 0) break;
        at += static_cast<uint64_t>(n);
        for (const char *p = chunk.data(), *end = p + n; p < end;) {
            const char* t = LineEnds::first(p, end);
            const char* stop = t ? t : end;
            if (!tooLong && line.size() + static_cast<size_t>(stop - p) > LinesSetAside::kLongest) {
                // Kept no further: only whether it was a usage line matters.
                longMarker = hasMarker(line.data(), line.data() + line.size());
                tooLong = true;
                line.clear();
            }
            if (tooLong)
                longMarker = longMarker || hasMarker(p, stop);
            else
                line.insert(line.end(), p, stop);
            if (!t) break;
            finish();
            // CR LF ends one line.
            p = t + 1 + (*t == '\r' && t + 1 < end && t[1] == '\n');
        }
    }
    if (!line.empty() || tooLong) finish();
    res.completeEnd = at;
    res.valid = true;
    return res;
}

bool LogScanner::parseLine(const char* line, size_t len, size_t capacity, UsageEntry& out) {
    return d->parse(d->parser, line, len, capacity, out);
}

bool LogScanner::parseLineStrict(const char* line, size_t len, size_t capacity, UsageEntry& out) {
    return d->parseStrict(d->parser, line, len, capacity, out) == Impl::Line::counts;
}

LogScanner::Result LogScanner::scan(int fd, uint64_t offset, const Seen& seen, uint64_t size) {
    Result res;
    res.completeEnd = offset;
    Window w{d->buf.data(), offset};
    for (bool atEnd = false; !atEnd;) {
        const size_t want = kHold - w.have;
        const ssize_t n = PosixFile::retry(
            [&] { return pread(fd, w.buf + w.have, want, static_cast<off_t>(w.base + w.have)); });
        if (n < 0) return Result{};
        if (n == 0) break;
        if (seen) seen(w.base + w.have, w.buf + w.have, static_cast<size_t>(n));
        w.have += static_cast<size_t>(n);
        atEnd = static_cast<size_t>(n) < want && w.base + w.have >= size;
        if (w.longLine) {
            const Impl::Step step = d->longLineEnd(fd, w, res);
            if (step == Impl::Step::bad) return Result{};
            if (step == Impl::Step::readMore) continue;
        }
        if (!d->completeLines(w, res)) return Result{};
        if (w.have == kHold) { // a line longer than the buffer begins
            w.longLine = true;
            w.longStart = w.base;
            w.longMarker = hasMarker(w.buf, w.buf + w.have);
            if (!w.keepLongTail()) return Result{};
        }
    }
    // What is left is an unterminated last line.
    if ((w.have > 0 || w.longLine) &&
        !d->tail(fd, w.buf, w.have, w.base, w.longLine, w.longStart, w.longMarker, res))
        return Result{};
    res.valid = true;
    return res;
}

void scanInParallel(size_t n, unsigned workers, bool includeCacheReads, LogScanner* own,
                    const std::function<void(LogScanner&, size_t)>& job) {
    std::vector<std::unique_ptr<LogScanner>> scanners(workers);
    Parallel::forEach(n, workers, [&](unsigned t, size_t i) {
        if (t == 0 && own) return job(*own, i);
        if (!scanners[t]) scanners[t] = std::make_unique<LogScanner>(includeCacheReads);
        job(*scanners[t], i);
    });
}

const char* LogScanner::markerSearch() {
    return Simd::name(Simd::best());
}
