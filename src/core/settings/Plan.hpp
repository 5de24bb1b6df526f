#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One kind of subscription: the name shown and the tokens allowed per usage block.
struct Plan {
    std::string id;
    std::string name;
    int64_t budget = 0;

    // free, pro, max5, max20, api, in that order.
    static const std::vector<Plan>& all();
    // The plan with exactly this id, else "pro".
    static const Plan& by(const std::string& id);

    bool operator==(const Plan&) const = default;
};
