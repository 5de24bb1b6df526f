#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a model's tokens cost, in US dollars per million tokens.
struct Price {
    double input = 0, output = 0, cacheWrite = 0, cacheRead = 0;
    bool operator==(const Price&) const = default;
};

// Prices by model name prefix: the longest prefix that a model's name starts with applies.
class PriceTable {
public:
    // The service's published prices as the program ships them (cache writes at the
    // five-minute rate), and the day they were taken.
    static PriceTable shipped();
    static constexpr const char* kTaken = "2025-11-24";

    // Adds a prefix, or replaces its price.
    void set(const std::string& prefix, const Price& price);
    std::optional<Price> find(std::string_view model) const;

    // A price above this is no model's: the dearest costs some $100 per million tokens.
    static constexpr double kMaxPrice = 10000;

    // The settings' "prices" object, each member a prefix with "input", "output", "cacheWrite"
    // and "cacheRead" (numbers from 0 to kMaxPrice; a missing one is 0), added over the shipped
    // ones. An error naming the member at fault, and nothing added, when one does not read.
    std::optional<std::string> addFromSettings(const nlohmann::json& prices);

private:
    std::vector<std::pair<std::string, Price>> byPrefix_;
};
