/*
 * Checks that equal model names share one stored string by comparing the addresses str() returns,
 * first within one thread and then across eight.
 */
#include "core/usage/ModelName.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(ModelName, EachNameIsKeptOnce) {
    // distinct() counts for the whole process, so the checks measure growth from here instead of
    // expecting absolute numbers.
    const size_t before = ModelName::distinct();
    const ModelName a("claude-test-model-a"), b(std::string("claude-test-model-a"));
    const ModelName c("claude-test-model-c");
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.str(), "claude-test-model-a");
    EXPECT_EQ(ModelName::distinct(), before + 2);

    // Threads naming the same models at once still share one copy of each.
    std::vector<std::thread> threads;
    std::vector<const std::string*> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i) {
                const ModelName m(i % 2 ? "claude-test-odd" : "claude-test-even");
                if (i == 9999) seen[t] = &m.str();
            }
        });
    for (auto& th : threads) th.join();
    for (const auto* p : seen) EXPECT_EQ(p, seen.front());
    // Two names from the first part plus the odd and even ones make four, despite 80,000
    // constructions.
    EXPECT_EQ(ModelName::distinct(), before + 4);
    EXPECT_EQ(ModelName().str(), "");
}

} // namespace
