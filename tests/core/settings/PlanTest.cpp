/*
 * Checks the fixed plan table, order and budgets included, and the lookup by id.
 */
#include "core/settings/Plan.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Plan, TableAndLookup) {
    const std::vector<Plan> want = {{"free", "FREE", 2000000},
                                    {"pro", "PRO", 15000000},
                                    {"max5", "MAX5", 50000000},
                                    {"max20", "MAX20", 200000000},
                                    {"api", "API", 10000000}};
    EXPECT_EQ(Plan::all(), want);
    // The lookup is exact and case-sensitive, and what it does not find gives pro: "max5" finds
    // its plan, "Max5" does not.
    const struct {
        const char* id;
        const char* got;
    } cases[] = {{"max5", "max5"}, {"api", "api"},  {"free", "free"}, {"Max5", "pro"},
                 {"auto", "pro"},  {"team", "pro"}, {"", "pro"},      {"ultra", "pro"}};
    for (const auto& c : cases) EXPECT_EQ(Plan::by(c.id).id, c.got) << c.id;
}

} // namespace
