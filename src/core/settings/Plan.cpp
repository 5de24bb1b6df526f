#include "core/settings/Plan.hpp"

const std::vector<Plan>& Plan::all() {
    static const std::vector<Plan> plans = {
        {"free", "FREE", 2'000'000},     {"pro", "PRO", 15'000'000}, {"max5", "MAX5", 50'000'000},
        {"max20", "MAX20", 200'000'000}, {"api", "API", 10'000'000},
    };
    return plans;
}

const Plan& Plan::by(const std::string& id) {
    for (const Plan& p : all())
        if (p.id == id) return p;
    return all()[1];
}
