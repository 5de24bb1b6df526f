/*
 * Finds the account's rate limit tier in the configuration file and maps it to a plan.
 * detectedTier streams the file through ChunkedFile into TierFinder, which follows the nesting
 * depth and the last keys seen instead of building a document. planIDForTier then looks for known
 * words in the tier's name. A missing file, broken JSON or an unknown tier gives nothing.
 */
#include "core/Account.hpp"

#include "core/Paths.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Walks the whole document (so a damaged file gives nothing) but keeps only the one string,
// whatever the file's size: ~/.claude.json reaches hundreds of MB for some users.
class TierFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<std::string> tier;
    bool topIsObject = false;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool) override { return scalar(nullptr); }
    bool number_integer(number_integer_t) override { return scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
    bool binary(binary_t&) override { return scalar(nullptr); }
    bool string(string_t& s) override { return scalar(&s); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Depth 1 is inside the top-level object, depth 2 inside one of its members. Keys further down
    // are ignored, as the string sought is at depth 2.
    bool key(string_t& k) override {
        if (depth_ == 1) key1_ = k;
        if (depth_ == 2) key2_ = k;
        return true;
    }
    // Returning false makes sax_parse fail, so a tier found before the damage is not used.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool accountSlot() const { return depth_ == 1 && key1_ == "oauthAccount"; }
    // key2_ keeps its value after an object closes, so the keys alone are not enough. In
    // {"a":{"organizationRateLimitTier":1},"oauthAccount":["x"]} both keys match when "x" arrives
    // at depth 2; accountIsObject_ is false for the array and rejects it.
    bool tierSlot() const {
        return depth_ == 2 && accountIsObject_ && key1_ == "oauthAccount" &&
               key2_ == "organizationRateLimitTier";
    }
    // Any value in a slot replaces what an earlier member of the same name gave.
    bool scalar(const std::string* s) {
        if (depth_ == 0) return true;
        // The account itself is a plain value here, so a tier from an earlier oauthAccount no
        // longer counts.
        if (accountSlot()) {
            accountIsObject_ = false;
            tier.reset();
        } else if (tierSlot()) {
            // A null s stands for a value that is not a string, which clears the tier.
            tier = s ? std::optional<std::string>(*s) : std::nullopt;
        }
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) {
            topIsObject = object;
        } else if (accountSlot()) {
            accountIsObject_ = object;
            tier.reset();
        } else if (tierSlot()) {
            tier.reset();
        }
        // Raised only after the slot checks, because a container sits in its parent's slot. For
        // {"oauthAccount":{"organizationRateLimitTier":"x"}} the depth goes from 0 to 1 to 2,
        // where the string arrives.
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::string key1_, key2_;
    bool accountIsObject_ = false;
};

// Feeds the parser from a file in large reads instead of a call per character.
class ChunkedFile {
public:
    explicit ChunkedFile(FILE* f) : f_(f), buf_(1 << 16) {}
    struct iterator {
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;
        // Null marks the end iterator. Copies share the position kept in ChunkedFile, so the file
        // can be walked only once.
        ChunkedFile* src;
        // Two iterators are equal when both are at the end or neither is, which is enough for a
        // loop against end(). The comparison may read the next chunk, so it has to come before the
        // dereference.
        bool operator==(const iterator& o) const { return atEnd() == o.atEnd(); }
        bool operator!=(const iterator& o) const { return !(*this == o); }
        const char& operator*() const { return src->buf_[src->pos_]; }
        iterator& operator++() {
            ++src->pos_;
            return *this;
        }
        bool atEnd() const { return !src || !src->fill(); }
    };
    iterator begin() { return {this}; }
    iterator end() { return {nullptr}; }

private:
    // Makes sure a character is waiting at pos_, reading up to 64 KiB once the buffer is used up.
    // eof_ remembers an empty read, so later calls do not read again.
    bool fill() {
        if (pos_ < len_) return true;
        if (eof_) return false;
        len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        pos_ = 0;
        if (len_ == 0) eof_ = true;
        return len_ > 0;
    }
    FILE* f_;
    std::vector<char> buf_;
    size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};

} // namespace

namespace Account {

std::string configPath() {
    std::string h = Paths::home();
    if (h.back() != '/') h += '/';
    return h + ".claude.json";
}

std::optional<std::string> detectedTier(const std::string& path) {
    // Declared before chunks, which only borrows the FILE, so it is closed last.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return std::nullopt;
    TierFinder finder;
    ChunkedFile chunks(f.get());
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(chunks.begin(), chunks.end(), &finder);
    } catch (...) {
        ok = false;
    }
    if (!ok || !finder.topIsObject || !finder.tier || finder.tier->empty()) return std::nullopt;
    return finder.tier;
}

std::optional<std::string> detectedTier() {
    return detectedTier(configPath());
}

std::optional<std::string> planIDForTier(const std::string& tier) {
    std::string t = tier;
    // Lowers ASCII letters only, so the result does not depend on the locale.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    // The order decides when several words occur: "Team_Max_5x" becomes "team_max_5x" and gives
    // max5, since the max sizes are tried before team.
    if (has("max_20") || has("max20")) return "max20";
    if (has("max_5") || has("max5")) return "max5";
    if (has("team") || has("enterprise")) return "max20";
    if (has("pro")) return "pro";
    if (has("free")) return "free";
    return std::nullopt;
}

std::optional<std::string> detectedPlanID() {
    const auto tier = detectedTier();
    if (!tier) return std::nullopt;
    return planIDForTier(*tier);
}

} // namespace Account
