/*
 * Reads model prices from the embedded list and from the settings, finds a model's prices by name
 * and turns a response's counts into dollars. Both sources go through RatesReader, which checks
 * each rate and returns an error text or none. parseList() and addFromSettings() build their
 * result aside and store it only once all of it has read, so an error leaves the table as it was.
 * For a cost, find() picks a model's ModelPrices, at() the period in force at a time, and costOf()
 * the rates and the sum.
 */
#include "core/report/Prices.hpp"

#include "core/system/Time.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <regex>
#include <stdexcept>

namespace {

// The list the build embeds: src/core/report/PriceList.json.
constexpr const char* kShippedList =
#include "PriceList.inc"
    ;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct RateField {
    const char* name;
    std::optional<double> Rates::*rate;
};
// Both the lookup of a field by name and the filling of a long-context tier walk this table, so a
// rate added here is read and inherited at once; costOf() still needs its own line for it.
constexpr RateField kRateFields[] = {
    {"input", &Rates::input},           {"output", &Rates::output},
    {"cacheWrite", &Rates::cacheWrite}, {"cacheWrite1h", &Rates::cacheWrite1h},
    {"cacheRead", &Rates::cacheRead},   {"webSearch", &Rates::webSearch}};

// Rates and their long-context tier from an object of kRateFields, "longContext" and (where
// `fastToo`) "fast"; an error names the member at `at`.
class RatesReader {
public:
    explicit RatesReader(std::string at) : at_(std::move(at)) {}

    // The tier's gaps are filled after the loop, because "output" can come after "longContext".
    // With input 3 and a tier that gives only output, the tier's input becomes 3. On an error
    // `out` may be half filled, so callers pass a fresh Price and drop it.
    std::optional<std::string> read(const nlohmann::json& v, Price& out, bool fastToo) {
        if (!v.is_object()) return at_ + " is not an object of " + PriceTable::kFields;
        for (const auto& [key, field] : v.items()) {
            if (key == "fast" && fastToo) {
                Price fast;
                // False keeps "fast" out of "fast": a nested one falls through to rate() and is
                // refused as an unknown field.
                if (auto e = RatesReader(at_ + ": \"fast\"").read(field, fast, false)) return e;
                out.fast = fast.standard;
            } else if (key == "longContext") {
                if (auto e = longContext(field, out.standard)) return e;
            } else if (auto e = rate(key, field, out.standard.rates)) {
                return e;
            }
        }
        // Above the tier every use costs the tier's rate; a rate the tier leaves out stays.
        if (out.standard.longer)
            for (const RateField& f : kRateFields)
                if (!(*out.standard.longer.*f.rate))
                    *out.standard.longer.*f.rate = out.standard.rates.*f.rate;
        return std::nullopt;
    }

private:
    std::optional<std::string> rate(const std::string& key, const nlohmann::json& field,
                                    Rates& into) const {
        const RateField* f = std::find_if(std::begin(kRateFields), std::end(kRateFields),
                                          [&](const RateField& r) { return key == r.name; });
        if (f == std::end(kRateFields))
            return at_ + " has \"" + key + "\"; the fields are " + PriceTable::kFields;
        // Zero is a valid rate and means free, unlike a missing one, which costOf() marks as
        // unpriced.
        if (!field.is_number() || !std::isfinite(field.get<double>()) || field.get<double>() < 0 ||
            field.get<double>() > PriceTable::kMaxPrice)
            return at_ + ": \"" + key + "\" must be a number from 0 to 10000 (dollars per " +
                   (f->rate == &Rates::webSearch ? "thousand searches)" : "million tokens)");
        into.*f->rate = field.get<double>();
        return std::nullopt;
    }
    std::optional<std::string> longContext(const nlohmann::json& v, TieredRates& into) const {
        const std::string at = at_ + ": \"longContext\"";
        if (!v.is_object() || !v.contains("above"))
            return at + " is not an object of \"above\" (a prompt's tokens) and the rates above it";
        Rates longer;
        for (const auto& [key, field] : v.items()) {
            if (key != "above") {
                if (auto e = RatesReader(at).rate(key, field, longer)) return e;
                continue;
            }
            if (!field.is_number_integer() || field.get<int64_t>() < 0)
                return at + ": \"above\" must be a whole number of tokens";
            into.above = field.get<int64_t>();
        }
        into.longer = longer;
        return std::nullopt;
    }
    std::string at_;
};

// A rate's part of a cost; a use without its rate is marked, a use of none costs nothing.
void add(Cost& c, int64_t count, const std::optional<double>& rate, double per, uint8_t missing) {
    if (count <= 0) return;
    if (!rate) {
        c.unpriced |= missing;
        return;
    }
    // `per` is the count the rate is quoted for: 2000 tokens at 3 dollars per 1e6 add 0.006.
    c.dollars += static_cast<double>(count) * *rate / per;
}

} // namespace

// `text` is stored in lower case, so takes() must get a name that went through lower(). `re` is
// set for the regex kind alone.
struct PriceTable::Match {
    enum class Kind { prefix, equals, contains, regex } kind;
    std::string text; // lower case
    std::regex re;
    bool takes(const std::string& name) const { // `name` lower case
        switch (kind) {
        case Kind::prefix:
            return name.compare(0, text.size(), text) == 0;
        case Kind::equals:
            return name == text;
        case Kind::contains:
            return name.find(text) != std::string::npos;
        case Kind::regex:
            return std::regex_search(name, re);
        }
        return false;
    }
};

// kNoInput and kNoOutput together give "input, output", in the table's order; 0 gives "".
std::string unpricedText(uint8_t u) {
    static constexpr std::pair<uint8_t, const char*> kTexts[] = {
        {kNoModel, "any of its use"},
        {kNoFast, "fast responses"},
        {kNoInput, "input"},
        {kNoOutput, "output"},
        {kNoCacheWrite, "cache writes"},
        {kNoCacheWrite1h, "one-hour cache writes"},
        {kNoCacheRead, "cache reads"},
        {kNoWebSearch, "web searches"}};
    std::string out;
    for (const auto& [bit, text] : kTexts)
        if (u & bit) out.append(out.empty() ? "" : ", ").append(text);
    return out;
}

Cost costOf(const Price& p, const PricedUsage& u) {
    Cost c;
    // Without fast rates nothing is priced, not even at the standard rates, and this one mark
    // stands for the whole response.
    if (u.fast && !p.fast) {
        c.unpriced = kNoFast;
        return c;
    }
    const TieredRates& t = u.fast ? *p.fast : p.standard;
    // Cache writes and reads count towards the prompt, output does not. The tier starts strictly
    // above its bound: with `above` at 200000, a prompt of 200000 takes the base rates and one of
    // 200001 the tier's.
    const int64_t prompt = u.input + u.creation + u.cacheRead;
    const Rates& r = t.longer && prompt > t.above ? *t.longer : t.rates;
    // One-hour writes are a part of `creation` and are taken out of it below, so they are held
    // between 0 and `creation`: 150 of 100 count as 100, leaving 0 others. The inner max keeps the
    // upper bound from falling below the lower, which std::clamp does not allow.
    const int64_t oneHour = std::clamp<int64_t>(u.creation1h, 0, std::max<int64_t>(u.creation, 0));
    add(c, u.input, r.input, 1e6, kNoInput);
    add(c, u.output, r.output, 1e6, kNoOutput);
    add(c, u.creation - oneHour, r.cacheWrite, 1e6, kNoCacheWrite);
    add(c, oneHour, r.cacheWrite1h, 1e6, kNoCacheWrite1h);
    add(c, u.cacheRead, r.cacheRead, 1e6, kNoCacheRead);
    add(c, u.webSearches, r.webSearch, 1e3, kNoWebSearch);
    return c;
}

// Walks back from the latest period, so the first start not after `ms` is the one in force; a time
// before them all gets the earliest prices. `from` must be ascending and not empty, which
// parseList() checks and addFromSettings() meets with its single period.
const Price& ModelPrices::at(int64_t ms) const {
    for (auto it = from.rbegin(); it != from.rend(); ++it)
        if (ms >= it->first) return it->second;
    return from.front().second;
}

std::optional<std::string> PriceTable::parseList(std::string_view text, PriceTable& out) {
    // A syntax error gives a discarded value instead of a throw, and that fails the object test
    // below.
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_object() || !list.contains("models") || !list["models"].is_array())
        return "not a price list: no \"models\"";
    PriceTable t;
    for (const nlohmann::json& m : list["models"]) {
        if (!m.is_object() || !m.contains("id") || !m["id"].is_string())
            return "a model without an \"id\"";
        Listed entry;
        entry.prices.id = m["id"].get<std::string>();
        const std::string at = "\"" + entry.prices.id + "\"";
        if (!m.contains("match") || !m["match"].is_array() || m["match"].empty())
            return at + " has no \"match\"";
        for (const nlohmann::json& alt : m["match"]) {
            if (!alt.is_object() || alt.size() != 1 || !alt.begin()->is_string())
                return at + ": a match is one of prefix, equals, contains and regex";
            auto match = std::make_shared<Match>();
            const std::string& kind = alt.begin().key();
            match->text = lower(alt.begin()->get<std::string>());
            if (kind == "prefix")
                match->kind = Match::Kind::prefix;
            else if (kind == "equals")
                match->kind = Match::Kind::equals;
            else if (kind == "contains")
                match->kind = Match::Kind::contains;
            else if (kind == "regex") {
                match->kind = Match::Kind::regex;
                try {
                    // Compiled from the text as written, since lowering would turn an escape such
                    // as \D into \d; icase takes care of case instead.
                    match->re = std::regex(alt.begin()->get<std::string>(),
                                           std::regex::ECMAScript | std::regex::icase);
                } catch (const std::regex_error&) {
                    return at + ": a regex that does not read";
                }
            } else
                return at + ": a match is one of prefix, equals, contains and regex";
            entry.match.push_back(std::move(match));
        }
        if (!m.contains("prices") || !m["prices"].is_array() || m["prices"].empty())
            return at + " has no \"prices\"";
        for (const nlohmann::json& period : m["prices"]) {
            if (!period.is_object()) return at + ": a price is not an object";
            int64_t from = INT64_MIN;
            // A copy, so that "from" can be removed before RatesReader, which refuses fields it
            // does not know.
            nlohmann::json rates = period;
            if (rates.contains("from")) {
                if (!rates["from"].is_null()) {
                    const auto day =
                        rates["from"].is_string()
                            ? Time::parseTimestamp(rates["from"].get<std::string>() + "T00:00:00Z")
                            : std::nullopt;
                    if (!day) return at + ": \"from\" is not a day";
                    from = Time::toMillis(*day);
                }
                rates.erase("from");
            }
            // Starts must strictly rise, as at() relies on it. A period without a day counts from
            // INT64_MIN and can only come first.
            if (!entry.prices.from.empty() && from <= entry.prices.from.back().first)
                return at + ": prices not in the order of their days";
            Price price;
            if (auto e = RatesReader(at).read(rates, price, false)) return e;
            entry.prices.from.emplace_back(from, price);
        }
        if (m.contains("fast")) {
            Price fast;
            if (auto e = RatesReader(at + ": \"fast\"").read(m["fast"], fast, false)) return e;
            // One set of fast rates holds for all the periods, so it is set after they have been
            // read.
            for (auto& [from, price] : entry.prices.from) price.fast = fast.standard;
        }
        t.listed_.push_back(std::move(entry));
    }
    out = std::move(t);
    return std::nullopt;
}

namespace {

struct Shipped {
    PriceTable table;
    std::string source, taken;
    Shipped() {
        // The build's own list: a fault in it is the build's, found by its tests.
        if (auto e = PriceTable::parseList(kShippedList, table))
            throw std::logic_error("the shipped price list: " + *e);
        const nlohmann::json list = nlohmann::json::parse(kShippedList);
        source = list.value("source", "") + " " + list.value("version", "");
        taken = list.value("taken", "");
    }
};

const Shipped& shippedList() {
    static const Shipped s;
    return s;
}

} // namespace

// Returns a copy, so settings added to it do not reach the shared list.
PriceTable PriceTable::shipped() {
    return shippedList().table;
}

const std::string& PriceTable::source() {
    return shippedList().source;
}

const std::string& PriceTable::taken() {
    return shippedList().taken;
}

// Prefixes from the settings go before the list and compare with case; the longest wins, so
// "claude-opus" beats "claude-" whatever their order. In the list the first model with a match
// wins, so its order counts. The pointer is into this table and must not be kept across
// addFromSettings() or past the table's life.
const ModelPrices* PriceTable::find(std::string_view model) const {
    const std::pair<std::string, ModelPrices>* best = nullptr;
    for (const auto& entry : byPrefix_)
        if (model.substr(0, entry.first.size()) == entry.first &&
            (!best || entry.first.size() > best->first.size()))
            best = &entry;
    if (best) return &best->second;
    const std::string name = lower(model);
    for (const Listed& l : listed_)
        for (const auto& m : l.match)
            if (m->takes(name)) return &l.prices;
    return nullptr;
}

std::optional<std::string> PriceTable::addFromSettings(const nlohmann::json& prices) {
    if (!prices.is_object()) return "\"prices\" in the settings is not an object";
    auto added = byPrefix_;
    for (const auto& item : prices.items()) {
        const std::string& prefix = item.key();
        const nlohmann::json& v = item.value();
        if (prefix.empty()) return "\"prices\" names an empty model prefix";
        Price p;
        if (auto e = RatesReader("\"prices\": \"" + prefix + "\"").read(v, p, true)) return e;
        // The single period starts at INT64_MIN, so a price from the settings holds for any time.
        ModelPrices mp{prefix, {{INT64_MIN, p}}};
        // A prefix given again replaces its earlier prices whole, with no merging of rates.
        auto it = std::find_if(added.begin(), added.end(),
                               [&](const auto& a) { return a.first == prefix; });
        if (it != added.end())
            it->second = std::move(mp);
        else
            added.emplace_back(prefix, std::move(mp));
    }
    byPrefix_ = std::move(added);
    return std::nullopt;
}
