#include "core/report/Prices.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

PriceTable PriceTable::shipped() {
    // Opus 4 and Sonnet 4 are named "…-4-2025…": a bare "claude-opus-4" would also take in
    // the later Opus models, which cost less.
    PriceTable t;
    t.set("claude-opus-4-5", {5, 25, 6.25, 0.50});
    t.set("claude-opus-4-1", {15, 75, 18.75, 1.50});
    t.set("claude-opus-4-2025", {15, 75, 18.75, 1.50});
    t.set("claude-sonnet-4-5", {3, 15, 3.75, 0.30});
    t.set("claude-sonnet-4-2025", {3, 15, 3.75, 0.30});
    t.set("claude-haiku-4-5", {1, 5, 1.25, 0.10});
    t.set("claude-3-7-sonnet", {3, 15, 3.75, 0.30});
    t.set("claude-3-5-sonnet", {3, 15, 3.75, 0.30});
    t.set("claude-3-5-haiku", {0.80, 4, 1, 0.08});
    t.set("claude-3-opus", {15, 75, 18.75, 1.50});
    t.set("claude-3-haiku", {0.25, 1.25, 0.30, 0.03});
    return t;
}

void PriceTable::set(const std::string& prefix, const Price& price) {
    for (auto& [p, v] : byPrefix_)
        if (p == prefix) {
            v = price;
            return;
        }
    byPrefix_.emplace_back(prefix, price);
}

std::optional<Price> PriceTable::find(std::string_view model) const {
    const std::pair<std::string, Price>* best = nullptr;
    for (const auto& entry : byPrefix_)
        if (model.substr(0, entry.first.size()) == entry.first &&
            (!best || entry.first.size() > best->first.size()))
            best = &entry;
    if (!best) return std::nullopt;
    return best->second;
}

std::optional<std::string> PriceTable::addFromSettings(const nlohmann::json& prices) {
    if (!prices.is_object()) return "\"prices\" in the settings is not an object";
    PriceTable added = *this;
    for (const auto& [prefix, v] : prices.items()) {
        const std::string at = "\"prices\": \"" + prefix + "\"";
        if (prefix.empty()) return "\"prices\" names an empty model prefix";
        if (!v.is_object())
            return at + " is not an object of input, output, cacheWrite and cacheRead";
        Price p;
        for (const auto& [key, field] : v.items()) {
            double* into = key == "input"        ? &p.input
                           : key == "output"     ? &p.output
                           : key == "cacheWrite" ? &p.cacheWrite
                           : key == "cacheRead"  ? &p.cacheRead
                                                 : nullptr;
            if (!into)
                return at + " has \"" + key + "\"; the fields are input, output, cacheWrite and " +
                       "cacheRead";
            if (!field.is_number() || !std::isfinite(field.get<double>()) ||
                field.get<double>() < 0 || field.get<double>() > kMaxPrice)
                return at + ": \"" + key +
                       "\" must be a number from 0 to 10000 (dollars per million tokens)";
            *into = field.get<double>();
        }
        added.set(prefix, p);
    }
    *this = std::move(added);
    return std::nullopt;
}
