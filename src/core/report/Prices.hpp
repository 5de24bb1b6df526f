#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Rates in US dollars: tokens by the million, web searches by the thousand. A rate the price
// list does not give is none, never 0.
struct Rates {
    std::optional<double> input, output, cacheWrite, cacheWrite1h, cacheRead, webSearch;
    bool operator==(const Rates&) const = default;
};

// A model's rates, and those of a response whose prompt (its input with what was written to
// and read from the cache) is over `above` tokens, where the model has such a tier.
struct TieredRates {
    Rates rates;
    int64_t above = 0;
    std::optional<Rates> longer;
    bool operator==(const TieredRates&) const = default;
};

// What a model's responses cost: standard ones, and fast ones where the list prices them.
struct Price {
    TieredRates standard;
    std::optional<TieredRates> fast;
    bool operator==(const Price&) const = default;
};

// What one response used, as priced.
struct PricedUsage {
    int64_t input = 0, output = 0, creation = 0, creation1h = 0, cacheRead = 0, webSearches = 0;
    bool fast = false;
};

// The kinds of use a response had that its model has no rate for.
enum Unpriced : uint8_t {
    kNoInput = 1,
    kNoOutput = 2,
    kNoCacheWrite = 4,
    kNoCacheWrite1h = 8,
    kNoCacheRead = 16,
    kNoWebSearch = 32,
    kNoFast = 64,
    kNoModel = 128,
};
// "input", "fast responses", "one-hour cache writes" … joined by ", ".
std::string unpricedText(uint8_t unpriced);

struct Cost {
    double dollars = 0;   // of what has a rate
    uint8_t unpriced = 0; // what has none
};
// A fast response without a fast rate costs nothing known: none of its use is priced.
Cost costOf(const Price& p, const PricedUsage& u);

// A model's prices over time: each from its day (UTC) on, the first from the start.
struct ModelPrices {
    std::string id;
    std::vector<std::pair<int64_t, Price>> from; // milliseconds since the epoch; by date
    const Price& at(int64_t ms) const;
};

// The list the program ships (taken from @pydantic/genai-prices: its models in its order, the
// first whose match takes a model's name applies), under the settings' own prices by model
// name prefix (the longest applies), which come first.
class PriceTable {
public:
    static PriceTable shipped();
    // Where the shipped list comes from: "@pydantic/genai-prices 0.1.13", and its day.
    static const std::string& source();
    static const std::string& taken();

    // A model's prices; none when nobody prices it.
    const ModelPrices* find(std::string_view model) const;

    // A price above this is no model's: the dearest costs some $100 per million tokens.
    static constexpr double kMaxPrice = 10000;

    // The settings' "prices" object, each member a model name prefix with the rates of kFields
    // (numbers from 0 to kMaxPrice; a missing one is no rate), and optionally "longContext"
    // (the same with "above", a prompt's tokens) and "fast" (the same with its own
    // "longContext"). An error naming the member at fault, and nothing added, when one does
    // not read.
    std::optional<std::string> addFromSettings(const nlohmann::json& prices);
    static constexpr const char* kFields =
        "input, output, cacheWrite, cacheWrite1h, cacheRead, webSearch, longContext and fast";

    // Reads a price list of the shipped list's form. An error when it does not read.
    static std::optional<std::string> parseList(std::string_view json, PriceTable& out);

private:
    struct Match;
    struct Listed {
        std::vector<std::shared_ptr<const Match>> match; // any of them
        ModelPrices prices;
    };
    std::vector<std::pair<std::string, ModelPrices>> byPrefix_; // the settings'
    std::vector<Listed> listed_;
};
