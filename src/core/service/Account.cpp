/*
 * Finds the plan behind an account by taking one string out of Claude Code's JSON configuration
 * file and mapping it to a plan id. detectedTier reads the file into memory, turns away text that
 * is empty or not valid UTF-8, and hands the bytes to a TierScan, whose run() walks the whole
 * document with a stack of open brackets and the latest member names of the two outer levels. What
 * it returns is the raw tier name; planIDForTier is a separate step that looks for known fragments
 * in such a name.
 */
#include "core/service/Account.hpp"

#include "core/usage/Utf8.hpp"

#include "core/system/ClaudeDirs.hpp"
#include "core/system/PosixFile.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file also holds per-project history; a few MB is usual, far more is not this file.
constexpr size_t kMaxConfig = size_t(64) << 20;

// Checks a whole JSON document strictly and keeps only oauthAccount.organizationRateLimitTier:
// ~/.claude.json reaches hundreds of MB for some users and changes often, so it is scanned in
// place, once, without building anything. Iterative: any depth of nesting is fine.
class TierScan {
public:
    // Keeps bare pointers into the caller's buffer, which must outlive the scan.
    TierScan(const char* p, size_t n) : p_(p), end_(p + n) {}

    // Can already be set when a later syntax error makes run() return false, so it counts only
    // once run() has returned true.
    std::optional<std::string> tier;
    bool topIsObject = false;

    // A loop over three states: Value expects a value, Key a member name with its colon, After a
    // comma, a closing bracket or the end of the text. For {"a":[1]} the states go Value, Key,
    // Value, Value, After, After, After: the closing brackets pop the stack one by one, and an
    // empty stack with no text left gives true.
    bool run() {
        enum { Value, Key, After } next = Value;
        for (;;) {
            skipWs();
            if (next == Key) {
                if (p_ == end_ || *p_ != '"') return false;
                // Names are kept for the two outer levels alone; deeper ones are checked but not
                // stored. key1_ stays as it is while its value is scanned, which lets tierSlot()
                // test both names at depth 2.
                std::string* into = depth() == 1 ? &key1_ : depth() == 2 ? &key2_ : nullptr;
                if (!string(into)) return false;
                skipWs();
                if (p_ == end_ || *p_ != ':') return false;
                ++p_;
                next = Value;
                continue;
            }
            if (next == After) {
                if (stack_.empty()) return p_ == end_;
                if (p_ == end_) return false;
                const char c = *p_++;
                if (c == ',') {
                    // Something has to follow a comma: in "[1,]" the state becomes Value, and the
                    // bracket is then refused as a value.
                    next = stack_.back() == '{' ? Key : Value;
                } else if (c == (stack_.back() == '{' ? '}' : ']')) {
                    stack_.pop_back();
                } else {
                    return false;
                }
                continue;
            }
            if (p_ == end_) return false;
            const char c = *p_;
            if (c == '{' || c == '[') {
                // Runs before the push, because the slot tests go by the depth at which this value
                // stands, not the depth inside it.
                open(c == '{');
                stack_.push_back(c);
                ++p_;
                skipWs();
                // An empty container is closed here, since the Key and Value states would both
                // refuse a closing bracket.
                if (p_ != end_ && *p_ == (c == '{' ? '}' : ']')) {
                    ++p_;
                    stack_.pop_back();
                    next = After;
                } else {
                    next = c == '{' ? Key : Value;
                }
                continue;
            }
            if (c == '"') {
                const bool wanted = tierSlot();
                std::string value;
                if (!string(wanted ? &value : nullptr)) return false;
                scalar(wanted ? &value : nullptr);
            } else if (!literal("true") && !literal("false") && !literal("null") && !number()) {
                return false;
            } else {
                scalar(nullptr);
            }
            next = After;
        }
    }

private:
    size_t depth() const { return stack_.size(); }
    bool accountSlot() const { return depth() == 1 && stack_[0] == '{' && key1_ == "oauthAccount"; }
    bool tierSlot() const {
        return depth() == 2 && accountIsObject_ && stack_[1] == '{' && key1_ == "oauthAccount" &&
               key2_ == "organizationRateLimitTier";
    }
    // A later member of the same name replaces what an earlier one gave.
    void open(bool object) {
        if (depth() == 0) {
            topIsObject = object;
        } else if (accountSlot()) {
            accountIsObject_ = object;
            // An "oauthAccount" object that gave a tier, followed by a second, empty one, ends
            // with no tier: the second clears it on opening.
            tier.reset();
        } else if (tierSlot()) {
            tier.reset();
        }
    }
    void scalar(std::string* s) {
        if (depth() == 0) {
            topIsObject = false;
        } else if (accountSlot()) {
            accountIsObject_ = false;
            tier.reset();
        } else if (tierSlot()) {
            // A number, true, false or null comes in as a null pointer and clears the tier, so an
            // earlier string under the same name does not survive it.
            tier = s ? std::optional<std::string>(std::move(*s)) : std::nullopt;
        }
    }

    void skipWs() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Moves p_ only on a full match, so run() can try the words in turn from the same place.
    // "truex" passes here and fails on the x in the After state.
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != start;
    }

    // Checks JSON's number grammar without computing a value. A failure may leave p_ moved on,
    // which is fine because run() then gives up on the document.
    bool number() {
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            // A leading zero stands alone: in "01" the number ends after the 0, and the After
            // state refuses the 1.
            ++p_;
        } else if (!digits()) {
            return false;
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        return true;
    }

    // Shifts in four bits per digit, so "00e9" gives 0xE9; fewer than four bytes left is a
    // failure.
    bool hex4(uint32_t& v) {
        if (end_ - p_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // A string at p_ (on its opening quote); decoded into `out` when asked for.
    bool string(std::string* out) {
        ++p_;
        if (out) out->clear();
        for (;;) {
            // Runs of plain characters go by in one step.
            const char* run = p_;
            while (p_ != end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
            if (out) out->append(run, size_t(p_ - run));
            if (p_ == end_) return false;
            const char c = *p_++;
            if (c == '"') return true;
            if (c != '\\') return false; // a control character
            if (p_ == end_) return false;
            const char e = *p_++;
            char plain = 0;
            switch (e) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                uint32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false; // a lone low surrogate
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t lo;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                    // Each half of the pair carries ten bits: D83D and DE00 give 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                if (out) Utf8::append(*out, cp);
                continue;
            }
            default:
                return false;
            }
            if (out) *out += plain;
        }
    }

    // Bytes that may stand in a string as they are: not a quote, backslash or control char.
    static constexpr auto kPlain = [] {
        // Bytes from 0x80 up count as plain. The UTF-8 was checked before the scan began, so
        // multi-byte characters pass through whole.
        std::array<bool, 256> t{};
        for (int i = 0x20; i < 256; ++i) t[size_t(i)] = i != '"' && i != '\\';
        return t;
    }();

    const char* p_;
    const char* end_;
    std::vector<char> stack_;
    std::string key1_, key2_;
    bool accountIsObject_ = false;
};

} // namespace

namespace Account {

std::string configPath() {
    return ClaudeDirs::firstFound(ClaudeDirs::accountFiles());
}

std::optional<std::string> detectedTier(const std::string& path, std::string* why) {
    // Claude Code rewrites this file in place, so it is read, never mapped.
    const PosixFile::SmallFile f = PosixFile::readSmall(path, kMaxConfig);
    if (!f.ok()) {
        // A missing file leaves `why` untouched, and so do invalid JSON and a document without a
        // tier further down; callers see just the empty result.
        if (why && f.status != PosixFile::SmallFile::Status::missing) *why = f.why();
        return std::nullopt;
    }
    if (f.text.empty() || !Utf8::valid(f.text.data(), f.text.size())) return std::nullopt;
    TierScan scan(f.text.data(), f.text.size());
    // run() has to come first in this chain, since the other conditions read what it fills in.
    if (scan.run() && scan.topIsObject && scan.tier && !scan.tier->empty()) return scan.tier;
    return std::nullopt;
}

// Looks for fragments in a fixed order, and the first hit decides.
std::optional<std::string> planIDForTier(const std::string& tier) {
    std::string t = tier;
    // Lowercases ASCII letters by hand, so the process's locale has no say in the match.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    if (has("max_20") || has("max20")) return "max20";
    if (has("max_5") || has("max5")) return "max5";
    // Tested after the "max" fragments, so a name holding both "team" and "max_5" gives "max5",
    // not "max20".
    if (has("team") || has("enterprise")) return "max20";
    if (has("pro")) return "pro";
    if (has("free")) return "free";
    return std::nullopt;
}

} // namespace Account
