#include "core/usage/LineWalk.hpp"

#include "core/usage/JsonEscapes.hpp"

#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>

namespace {

constexpr int kMaxDepth = 256; // far below the full parser's 1024

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Most strings looked at are keys, short enough for one 16-byte compare (the line's padding
// lets it read past the string).
bool hasBackslash(std::string_view s) {
#if defined(__SSE2__)
    if (s.size() <= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
        const auto hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        return (hits & ((1u << s.size()) - 1)) != 0;
    }
#endif
    return std::memchr(s.data(), '\\', s.size()) != nullptr;
}

enum class Number {
    bad,
    small,  // an integer of at most 18 digits: its value is exact
    other,  // valid, with a fraction
    unsure, // an exponent, 19 digits or more, or very long
};

class Walker {
public:
    Walker(const char* line, size_t len, const uint32_t* at, uint32_t n, UsageFields& f)
        : line_(line), len_(len), at_(at), n_(n), f_(f) {}

    LineWalk::Outcome read(bool escapesChecked);

private:
    const char* line_;
    size_t len_;
    const uint32_t* at_;
    uint32_t n_;
    UsageFields& f_;
    uint32_t i_ = 0; // the structural being read
    bool unsure_ = false;

    bool is(char c) const { return i_ < n_ && line_[at_[i_]] == c; }
    // Where the token after structural k starts (the line's end after the last).
    size_t after(uint32_t k) const { return k + 1 < n_ ? at_[k + 1] : len_; }
    // A scalar ending at e ends its token: what follows is blank or the next structural.
    bool endsAt(size_t e) const { return e == after(i_) || (e < len_ && isSpace(line_[e])); }

    // The text between a string's quotes: its closing quote is the last one before the next
    // structural, since only blanks may stand between them.
    std::string_view raw(uint32_t k) const {
        const char* s = line_ + at_[k] + 1;
        const char* q = line_ + after(k) - 1; // most often the quote itself
        if (*q != '"') q = static_cast<const char*>(memrchr(s, '"', static_cast<size_t>(q - s)));
        return {s, static_cast<size_t>(q - s)};
    }
    // A string this walk reads; one with escapes goes to the full parser.
    bool plainString(std::string_view& out) {
        out = raw(i_);
        if (hasBackslash(out)) unsure_ = true;
        return !unsure_;
    }

    bool word(const char* w, size_t n);
    Number number(int64_t& value);
    bool scalar();
    bool skip();
    bool memberKey();
    template <class Member> bool object(Member&& member);
    bool message();
    bool count(int64_t& into);
    bool usage();
    bool idString(std::string_view& out);
    bool costNumber();
};

bool Walker::word(const char* w, size_t n) {
    const size_t p = at_[i_];
    return p + n <= len_ && std::memcmp(line_ + p, w, n) == 0 && endsAt(p + n);
}

Number Walker::number(int64_t& value) {
    const size_t start = at_[i_];
    size_t p = start;
    const bool negative = line_[p] == '-';
    if (negative) ++p;
    if (p >= len_ || !isDigit(line_[p])) return Number::bad;
    const size_t digitsFrom = p;
    if (line_[p] == '0')
        ++p;
    else
        while (p < len_ && isDigit(line_[p])) ++p;
    const size_t digits = p - digitsFrom;
    bool fraction = false, exponent = false;
    if (p < len_ && line_[p] == '.') {
        ++p;
        if (p >= len_ || !isDigit(line_[p])) return Number::bad;
        while (p < len_ && isDigit(line_[p])) ++p;
        fraction = true;
    }
    if (p < len_ && (line_[p] == 'e' || line_[p] == 'E')) {
        ++p;
        if (p < len_ && (line_[p] == '+' || line_[p] == '-')) ++p;
        if (p >= len_ || !isDigit(line_[p])) return Number::bad;
        while (p < len_ && isDigit(line_[p])) ++p;
        exponent = true;
    }
    if (!endsAt(p)) return Number::bad;
    if (exponent || digits > 18 || p - start > 100) return Number::unsure;
    if (fraction) return Number::other;
    int64_t v = 0;
    for (size_t k = digitsFrom; k < digitsFrom + digits; ++k) v = v * 10 + (line_[k] - '0');
    value = negative ? -v : v;
    return Number::small;
}

// A string, literal or number at i_; moves past it.
bool Walker::scalar() {
    bool ok;
    switch (line_[at_[i_]]) {
    case '"':
        ok = true; // closed, and without control characters, as the first stage found
        break;
    case 't':
        ok = word("true", 4);
        break;
    case 'f':
        ok = word("false", 5);
        break;
    case 'n':
        ok = word("null", 4);
        break;
    default: {
        int64_t v;
        const Number r = number(v);
        if (r == Number::unsure) unsure_ = true;
        ok = r == Number::small || r == Number::other;
    }
    }
    if (ok) ++i_;
    return ok;
}

// A key and its colon, at i_.
bool Walker::memberKey() {
    if (!is('"')) return false;
    ++i_;
    if (!is(':')) return false;
    ++i_;
    return true;
}

// Any value at i_, checked and passed over.
bool Walker::skip() {
    char closers[kMaxDepth];
    int depth = 0;
    for (;;) {
        if (i_ >= n_) return false;
        const char c = line_[at_[i_]];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            if (is(close)) {
                ++i_;
            } else {
                if (depth == kMaxDepth) {
                    unsure_ = true;
                    return false;
                }
                closers[depth++] = close;
                if (close == '}' && !memberKey()) return false;
                continue;
            }
        } else if (!scalar()) {
            return false;
        }
        // After a value: a comma starts the next one, or closings end what is open.
        for (;;) {
            if (depth == 0) return true;
            if (is(',')) {
                ++i_;
                if (closers[depth - 1] == '}' && !memberKey()) return false;
                break;
            }
            if (!is(closers[depth - 1])) return false;
            ++i_;
            --depth;
        }
    }
}

// The object at i_, each member's key given to `member` with i_ at its value.
template <class Member> bool Walker::object(Member&& member) {
    ++i_;
    if (is('}')) {
        ++i_;
        return true;
    }
    for (;;) {
        if (!is('"')) return false;
        std::string_view key;
        if (!plainString(key)) return false;
        ++i_;
        if (!is(':')) return false;
        ++i_;
        if (i_ >= n_ || !member(key)) return false;
        if (is(',')) {
            ++i_;
            continue;
        }
        if (!is('}')) return false;
        ++i_;
        return true;
    }
}

bool Walker::count(int64_t& into) {
    const char c = line_[at_[i_]];
    if (c != '-' && !isDigit(c)) { // a string, literal, object or array counts 0
        into = 0;
        return skip();
    }
    const Number r = number(into);
    if (r == Number::small) {
        ++i_;
        return true;
    }
    if (r != Number::bad) unsure_ = true; // 12.0 counts 12: the full parser says
    return false;
}

bool Walker::usage() {
    return object([&](std::string_view key) {
        if (int64_t* into = f_.count(key)) return count(*into);
        if (!f_.wantDetail) return skip();
        if (key == "speed") {
            std::string_view speed;
            if (is('"') && !plainString(speed)) return false;
            f_.fast = speed == "fast";
            return skip();
        }
        if ((key == "cache_creation" || key == "server_tool_use") && is('{')) {
            // A repeated object counts as its last.
            if (int64_t* c = f_.detailCount(key, "ephemeral_1h_input_tokens")) *c = 0;
            if (int64_t* c = f_.detailCount(key, "web_search_requests")) *c = 0;
            return object([&](std::string_view inner) {
                int64_t* into = f_.detailCount(key, inner);
                return into ? count(*into) : skip();
            });
        }
        return skip();
    });
}

// A string member the report reads (an id); anything else leaves it empty.
bool Walker::idString(std::string_view& out) {
    out = {};
    if (is('"') && !plainString(out)) return false;
    return skip();
}

// The line's own cost: a number, else none.
bool Walker::costNumber() {
    f_.costNumber = false;
    const char c = line_[at_[i_]];
    if (c != '-' && !isDigit(c)) return skip();
    int64_t v;
    const Number r = number(v);
    if (r == Number::unsure) unsure_ = true;
    if (r != Number::small && r != Number::other) return false;
    const char* from = line_ + at_[i_];
    const auto got = std::from_chars(from, line_ + after(i_), f_.cost);
    if (got.ec != std::errc()) {
        unsure_ = true; // out of a double's range: the full parser says
        return false;
    }
    f_.costNumber = true;
    ++i_;
    return true;
}

bool Walker::message() {
    return object([&](std::string_view key) {
        if (f_.wantDetail && key == "id") return idString(f_.messageId);
        if (key == "model") {
            f_.modelString = is('"');
            if (f_.modelString && !plainString(f_.model)) return false;
            return skip();
        }
        if (key == "usage") {
            f_.newUsage(is('{'));
            return f_.usageObject ? usage() : skip();
        }
        return skip();
    });
}

LineWalk::Outcome Walker::read(bool escapesChecked) {
    using LineWalk::Outcome;
    if (!is('{')) return Outcome::none; // only an object can count
    const bool ok = object([&](std::string_view key) {
        if (key == "timestamp") {
            f_.tsString = is('"');
            f_.ts.reset();
            if (f_.tsString) {
                std::string_view text;
                if (!plainString(text)) return false;
                f_.ts = Time::parseTimestamp(text);
            }
            return skip();
        }
        if (key == "message") {
            f_.newMessage(is('{'));
            return f_.messageObject ? message() : skip();
        }
        if (f_.wantDetail) {
            if (key == "requestId") return idString(f_.requestId);
            if (key == "sessionId") return idString(f_.sessionId);
            if (key == "cwd") return idString(f_.cwd);
            if (key == "costUSD") return costNumber();
        }
        return skip();
    });
    if (!ok) return unsure_ ? Outcome::unsure : Outcome::none;
    if (i_ != n_) return Outcome::none; // more after the object
    if (!f_.tsString || !f_.ts || !f_.messageObject || !f_.usageObject) return Outcome::none;
    // Escapes matter only to a line that may count.
    return escapesChecked || JsonEscapes::valid(line_, len_) ? Outcome::fields : Outcome::none;
}

} // namespace

namespace LineWalk {

Outcome read(const char* line, size_t len, const uint32_t* at, uint32_t n, UsageFields& out,
             bool escapesChecked) {
    return Walker(line, len, at, n, out).read(escapesChecked);
}

} // namespace LineWalk
