/*
 * Turns what was learnt of each log file into one checksummed run of bytes, and back. A Writer
 * lays down a header with blanks, takes one add per log file while numbering models in the order
 * it meets them, and finish then writes the names behind those numbers and fills the blanks, so it
 * has to come last. decode checks the header, size and checksum, reads the names from the end,
 * then the files, turning the summary's model numbers into this process's. Its reader stays failed
 * after a bad read, so damage is tested for at a few points, not after every field.
 */
#include "core/usage/LogSummary.hpp"

#include "core/system/Checksum.hpp"
#include "core/system/Paths.hpp"

#include <cstring>
#include <type_traits>
#include <unordered_set>

namespace LogSummary {
namespace {

constexpr char kMagic[8] = {'D', 'R', 'W', 'L', 'S', 'U', 'M', '\n'};
constexpr size_t kHeader = 8 + 4 + 4 + 8 + 8 + 8 + 4 + 4; // through the file count and pad
// Magic (8), version (4) and flags (4) put the size at 16; its own 8 bytes put the models' offset
// at 24.
constexpr size_t kSizeAt = 16, kModelsAt = 24;
constexpr size_t kLongestKey = 4096;
constexpr size_t kLongestName = 4096;
constexpr size_t kCompact = sizeof(CompactEntry), kWide = 8 + 8 + 4;
// A file's record with a one-byte key and no entries.
constexpr size_t kLeastFile = 4 + 1 + 5 * 8 + 4 * 8 + 1 + 1 + 4 + 4;
constexpr uint32_t kWideBit = HeldEntries::kWide;

template <class T> void put(std::string& out, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void putText(std::string& out, std::string_view s) {
    put(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}
template <class T> void putAt(std::string& out, size_t at, T v) {
    std::memcpy(out.data() + at, &v, sizeof v);
}

// Reads the bytes in order; once anything is out of bounds it stays failed and gives zeros.
class In {
public:
    explicit In(std::string_view b) : p_(b.data()), left_(b.size()) {}
    template <class T> T get() {
        T v{};
        if (!take(sizeof v)) return v;
        std::memcpy(&v, p_ - sizeof v, sizeof v);
        return v;
    }
    // A length of 4 bytes, then that many characters. The view points into the bytes being read,
    // so it lives no longer than they do.
    std::string_view text(size_t longest) {
        const uint32_t n = get<uint32_t>();
        if (n > longest || !take(n)) {
            ok_ = false;
            return {};
        }
        return {p_ - n, n};
    }
    const char* bytes(uint64_t n) { return take(n) ? p_ - n : nullptr; }
    bool has(uint64_t n) const { return ok_ && n <= left_; }
    size_t left() const { return left_; }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    // Compares before it moves, so p_ never passes the end. Callers find what they took just
    // behind p_, at p_ - n.
    bool take(uint64_t n) {
        if (!ok_ || n > left_) return ok_ = false;
        p_ += n;
        left_ -= static_cast<size_t>(n);
        return true;
    }
    const char* p_;
    size_t left_;
    bool ok_ = true;
};

struct WideOnDisk {
    int64_t ms, tokens;
    uint32_t model;
};
// Written field by field because the struct is padded for its 8-byte members, while a record on
// disk is 8 + 8 + 4 = 20 bytes, which is what kWide counts.
void putWide(std::string& out, const WideOnDisk& w) {
    put(out, w.ms);
    put(out, w.tokens);
    put(out, w.model);
}
WideOnDisk getWide(In& in) {
    WideOnDisk w;
    w.ms = in.get<int64_t>();
    w.tokens = in.get<int64_t>();
    w.model = in.get<uint32_t>();
    return w;
}

std::optional<Read> refuse(Refusal& r, bool damaged, std::string why) {
    r = {damaged, std::move(why)};
    return std::nullopt;
}

} // namespace

std::string path() {
    return Paths::cacheHome() + "/dramwell/logs.summary";
}

uint64_t checksumOf(std::string_view bytes) {
    // Leaves out the last 8 bytes, where the sum itself stands, so writer and reader sum the same
    // range whatever that place holds.
    return Checksum::of(bytes.substr(0, bytes.size() < 8 ? 0 : bytes.size() - 8));
}

Writer::Writer(const For& who, int64_t writtenAtMs) {
    out_.append(kMagic, sizeof kMagic);
    put(out_, kVersion);
    put(out_, static_cast<uint32_t>(who.cacheReads ? 1 : 0));
    put(out_, uint64_t(0)); // its size, at the end
    put(out_, uint64_t(0)); // where the model names start, at the end
    put(out_, writtenAtMs);
    put(out_, uint32_t(0)); // the number of files, at the end
    put(out_, uint32_t(0));
    putText(out_, who.machine);
    put(out_, static_cast<uint32_t>(who.folders.size()));
    for (const auto& f : who.folders) putText(out_, f);
}

// Gives a model its place in this summary on first use. If number 7 comes first, numbers_ becomes
// {7} and index_[7] becomes 1, so 0 is returned; the stored value is one higher so that 0 can mean
// "none yet".
uint32_t Writer::modelIndex(uint32_t number) {
    if (number >= index_.size()) index_.resize(number + 1, 0);
    if (!index_[number]) {
        numbers_.push_back(number);
        index_[number] = static_cast<uint32_t>(numbers_.size());
    }
    return index_[number] - 1;
}

void Writer::add(std::string_view key, const PosixFile::FileStamp& stamp, uint64_t completeEnd,
                 uint64_t print, bool racy, const LinesSetAside& setAside,
                 const HeldEntries& held) {
    ++files_;
    putText(out_, key);
    put(out_, static_cast<uint64_t>(stamp.dev));
    put(out_, static_cast<uint64_t>(stamp.ino));
    put(out_, stamp.size);
    put(out_, stamp.mtimeNs);
    put(out_, stamp.ctimeNs);
    put(out_, completeEnd);
    put(out_, print);
    put(out_, static_cast<uint64_t>(setAside.absurd));
    put(out_, static_cast<uint64_t>(setAside.tooLong));
    put(out_, static_cast<uint8_t>(racy));
    put(out_, static_cast<uint8_t>(held.tail != nullptr));
    // Model numbers become the file's own: an inline entry whose new number does not fit
    // (other files' models came first) goes wide.
    std::vector<WideOnDisk> wide;
    wide.reserve(held.wide.size());
    // The held wide entries go first and in their own order, so the indices that compact entries
    // already carry stay right.
    for (const WideEntry& w : held.wide) wide.push_back({w.ms, w.tokens, modelIndex(w.model)});
    put(out_, static_cast<uint32_t>(held.entries.size()));
    // The wide count stands before the compact entries but is known only after them, since the
    // loop may add to `wide`; its place is kept and filled in later.
    const size_t wideCountAt = out_.size();
    put(out_, uint32_t(0));
    out_.reserve(out_.size() + held.entries.size() * kCompact + held.wide.size() * kWide);
    // Taken by value: renumbering must not touch the caller's entries.
    for (CompactEntry c : held.entries) {
        if (!(c.tokens & kWideBit)) {
            const uint32_t m = modelIndex(c.model);
            if (m < HeldEntries::kModelLimit) {
                c.model = static_cast<uint16_t>(m);
            } else {
                wide.push_back({held.ms(c), held.tokens(c), m});
                // With two held wide entries, the first one moved here gets index 2, stored as
                // kWideBit | 2. Its time and tokens are from then on read from the wide record.
                c.tokens = kWideBit | static_cast<uint32_t>(wide.size() - 1);
            }
        }
        put(out_, c);
    }
    putAt(out_, wideCountAt, static_cast<uint32_t>(wide.size()));
    for (const WideOnDisk& w : wide) putWide(out_, w);
    if (held.tail) {
        const UsageEntry& t = *held.tail;
        putWide(out_, {Time::toMillis(t.date), t.tokens,
                       modelIndex(ModelTable::shared().number(t.model))});
    }
}

std::string Writer::finish() {
    // The names can only start here, once every add has had its chance to number a model.
    putAt(out_, kModelsAt, static_cast<uint64_t>(out_.size()));
    put(out_, static_cast<uint32_t>(numbers_.size()));
    for (const uint32_t n : numbers_) putText(out_, ModelTable::shared().name(n).str());
    // The 8 added are the checksum, which is not appended yet.
    putAt(out_, kSizeAt, static_cast<uint64_t>(out_.size() + 8));
    putAt(out_, kHeader - 8, files_);
    put(out_, uint64_t(0));
    putAt(out_, out_.size() - 8, checksumOf(out_));
    // A member is not moved from on return by itself; without std::move the whole buffer would be
    // copied.
    return std::move(out_);
}

std::optional<Read> decode(std::string_view bytes, const For& who, Refusal& refusal) {
    // Header and checksum need 48 + 8 = 56 bytes, so the fixed reads and the subtractions of 8
    // below stay in range.
    if (bytes.size() < kHeader + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return refuse(refusal, true, "it is not a summary");
    In head(bytes.substr(sizeof kMagic));
    const auto version = head.get<uint32_t>();
    const auto flags = head.get<uint32_t>();
    const auto size = head.get<uint64_t>();
    const auto modelsAt = head.get<uint64_t>();
    Read read;
    read.writtenAtMs = head.get<int64_t>();
    const auto files = head.get<uint32_t>();
    head.get<uint32_t>();
    // Tested before size and checksum, so a summary of another version is refused as merely
    // foreign and not reported as damaged.
    if (version != kVersion)
        return refuse(refusal, false, "written by another version of the program");
    if (size != bytes.size()) return refuse(refusal, true, "it is cut short or runs on");
    uint64_t sum;
    std::memcpy(&sum, bytes.data() + bytes.size() - 8, 8);
    if (sum != checksumOf(bytes)) return refuse(refusal, true, "its checksum does not match");
    if (modelsAt < kHeader || modelsAt > bytes.size() - 8 || flags > 1)
        return refuse(refusal, true, "its header is damaged");

    // The model names first: the entries number them.
    In names(bytes.substr(modelsAt, bytes.size() - 8 - modelsAt));
    const auto modelCount = names.get<uint32_t>();
    std::vector<std::string_view> name;
    // Each name takes at least its 4-byte length, so a count above a quarter of what is left
    // cannot be true, and fails before the loop starts.
    if (modelCount > names.left() / 4) names.fail();
    for (uint32_t i = 0; names.ok() && i < modelCount; ++i)
        name.push_back(names.text(kLongestName));
    if (!names.ok() || names.left() != 0)
        return refuse(refusal, true, "its model names are damaged");
    // Numbered in this process as the entries come to them: names no entry uses are not kept.
    std::vector<int64_t> number(name.size(), -1);

    In in(bytes.substr(kHeader, modelsAt - kHeader));
    const std::string_view machine = in.text(kLongestName);
    const auto folderCount = in.get<uint32_t>();
    std::vector<std::string_view> folders;
    if (folderCount > in.left() / 4) in.fail();
    for (uint32_t i = 0; in.ok() && i < folderCount; ++i) folders.push_back(in.text(SIZE_MAX));
    if (!in.ok()) return refuse(refusal, true, "its header is damaged");
    if (machine != who.machine) return refuse(refusal, false, "written on another machine");
    // Both ranges are given with their ends, so a different number of folders, or the same ones in
    // another order, is a mismatch too.
    if (!std::equal(folders.begin(), folders.end(), who.folders.begin(), who.folders.end()) ||
        (flags == 1) != who.cacheReads)
        return refuse(refusal, false, "made for other folders or settings");

    std::unordered_set<std::string_view> keys;
    // Bounds the count by the smallest possible record, 87 bytes, so that the reserve below cannot
    // be made huge by a wrong number.
    if (files > in.left() / kLeastFile) in.fail();
    read.files.reserve(in.ok() ? files : 0);
    // Maps a model index of the summary to this process's number, registering the name at its
    // first use. An index past the names fails the reader and gives 0, a placeholder that is not
    // returned to the caller, as the final check refuses the summary.
    const auto model = [&](uint32_t i) {
        if (i >= number.size()) {
            in.fail();
            return uint32_t(0);
        }
        if (number[i] < 0) number[i] = ModelTable::shared().number(ModelName(name[i]));
        return static_cast<uint32_t>(number[i]);
    };
    for (uint32_t f = 0; in.ok() && f < files; ++f) {
        File& file = read.files.emplace_back();
        const std::string_view key = in.text(kLongestKey);
        file.key = key;
        file.stamp.exists = true;
        file.stamp.dev = static_cast<dev_t>(in.get<uint64_t>());
        file.stamp.ino = static_cast<ino_t>(in.get<uint64_t>());
        file.stamp.size = in.get<uint64_t>();
        file.stamp.mtimeNs = in.get<int64_t>();
        file.stamp.ctimeNs = in.get<int64_t>();
        file.completeEnd = in.get<uint64_t>();
        file.print = in.get<uint64_t>();
        file.setAside.absurd = static_cast<size_t>(in.get<uint64_t>());
        file.setAside.tooLong = static_cast<size_t>(in.get<uint64_t>());
        const auto racy = in.get<uint8_t>();
        const auto tail = in.get<uint8_t>();
        const auto entries = in.get<uint32_t>();
        const auto wide = in.get<uint32_t>();
        // (Where its complete lines end may be past the size it had when it was opened: a
        // file read while it grew is read to its end.)
        if (!in.ok() || key.empty() || key.find('\0') != key.npos || !keys.insert(key).second ||
            racy > 1 || tail > 1 ||
            !in.has(uint64_t(entries) * kCompact + uint64_t(wide) * kWide + tail * kWide)) {
            in.fail();
            break;
        }
        file.racy = racy;
        const char* compact = in.bytes(uint64_t(entries) * kCompact);
        std::vector<WideOnDisk> wides(wide);
        for (WideOnDisk& w : wides) w = getWide(in);
        HeldEntries& h = file.held;
        h.entries.resize(entries);
        if (entries) std::memcpy(h.entries.data(), compact, size_t(entries) * kCompact);
        int64_t last = INT64_MIN;
        for (CompactEntry& c : h.entries) {
            const bool inWide = c.tokens & kWideBit;
            // Joins the two halves of the time: msHigh 1 and msLow 5 give 4294967301. For a wide
            // entry this value is replaced below.
            WideOnDisk e{int64_t(c.msHigh) * 4294967296 + c.msLow, c.tokens, c.model};
            if (inWide) {
                const uint32_t at = c.tokens & ~kWideBit;
                if (at >= wides.size()) {
                    in.fail();
                    break;
                }
                e = wides[at];
            }
            // Times may repeat but not go back, across compact and wide entries alike. The loop
            // runs on after a failure here; the check at the end refuses the whole summary.
            if (e.ms < last || e.tokens < 0) in.fail();
            last = e.ms;
            // Renumbered in place; what no longer fits moves to the file's wide entries.
            const uint32_t m = model(e.model);
            if (!inWide && m < HeldEntries::kModelLimit)
                c.model = static_cast<uint16_t>(m);
            else
                c = HeldEntries::packOne(e.ms, e.tokens, m, h.wide);
            h.sum += static_cast<uint64_t>(e.tokens);
        }
        if (tail) {
            const WideOnDisk t = getWide(in);
            if (t.tokens < 0) in.fail();
            const uint32_t m = model(t.model);
            // A failed read leaves m without meaning, so the name is looked up only while all is
            // well.
            if (in.ok()) {
                h.tail = std::make_unique<UsageEntry>(
                    UsageEntry{Time::fromMillis(t.ms), t.tokens, ModelTable::shared().name(m)});
                h.sum += static_cast<uint64_t>(t.tokens);
            }
        }
    }
    // Bytes left over are damage as well: the files have to end exactly where the model names
    // start.
    if (!in.ok() || in.left() != 0) return refuse(refusal, true, "its list of files is damaged");
    return read;
}

} // namespace LogSummary
