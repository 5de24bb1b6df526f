/*
 * Checks how a plan is reached, by id from a fixed table or by way of an account's tier string.
 * Account::detectedTier takes that string out of a JSON file, and Account::planIDForTier turns it
 * into a plan id. Both answer with an optional, which the tables flatten to an empty string, while
 * Plan::by falls back to pro for an id it does not know.
 */
#include "core/Account.hpp"
#include "core/Plan.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(Plan, TableAndLookup) {
    const std::vector<Plan> want = {{"free", "FREE", 2000000},
                                    {"pro", "PRO", 15000000},
                                    {"max5", "MAX5", 50000000},
                                    {"max20", "MAX20", 200000000},
                                    {"api", "API", 10000000}};
    // The comparison covers order as well as content, so moving a row of the table fails here just
    // as a changed budget does.
    EXPECT_EQ(Plan::all(), want);
    const struct {
        const char* id;
        const char* got;
    } cases[] = {{"max5", "max5"}, {"api", "api"},  {"free", "free"}, {"Max5", "pro"},
                 {"auto", "pro"},  {"team", "pro"}, {"", "pro"},      {"ultra", "pro"}};
    // Ids match by exact case: "Max5" falls back to pro and does not find max5.
    for (const auto& c : cases) EXPECT_EQ(Plan::by(c.id).id, c.got) << c.id;
}

TEST(Account, TierToPlan) {
    // Matching goes by parts of the string, in any case, and by precedence: "team_max_5" gives
    // max5 although "team_plus" gives max20, and "professional_free" gives pro although
    // "free_tier" gives free.
    const struct {
        const char* tier;
        const char* plan; // "" for none
    } cases[] = {
        {"default_claude_max_20x", "max20"},
        {"default_claude_max_5x", "max5"},
        {"PRO", "pro"},
        {"enterprise_standard", "max20"},
        {"team_max_5", "max5"},
        {"team_plus", "max20"},
        {"default_claude_ai", ""},
        {"free_tier", "free"},
        {"api", ""},
        {"MAX20", "max20"},
        {"professional_free", "pro"},
    };
    for (const auto& c : cases) {
        const auto got = Account::planIDForTier(c.tier);
        EXPECT_EQ(got.value_or(""), c.plan) << c.tier;
    }
}

TEST(Account, TierFromConfigurationFile) {
    // A tier counts only as a string directly inside a top-level oauthAccount object. The whole
    // text must parse too, so damage after a good tier still gives none.
    const struct {
        const char* name;
        std::string text;
        const char* tier; // "" for none
    } cases[] = {
        {"tier", R"({"oauthAccount":{"organizationRateLimitTier":"default_claude_max_5x"}})",
         "default_claude_max_5x"},
        {"among other members",
         R"({"numStartups":3,"projects":{"/a":{"organizationRateLimitTier":"x"}},)"
         R"("oauthAccount":{"emailAddress":"e","organizationRateLimitTier":"team_plus","n":[1,{"a":2}]},"z":null})",
         "team_plus"},
        {"empty tier", R"({"oauthAccount":{"organizationRateLimitTier":""}})", ""},
        {"tier as number", R"({"oauthAccount":{"organizationRateLimitTier":5}})", ""},
        {"tier as object", R"({"oauthAccount":{"organizationRateLimitTier":{"v":"max5"}}})", ""},
        {"null account", R"({"oauthAccount":null,"hasAvailableSubscription":false})", ""},
        {"account without tier", R"({"oauthAccount":{"organizationType":"claude_max"}})", ""},
        {"tier one level too deep",
         R"({"a":{"oauthAccount":{"organizationRateLimitTier":"max5"}}})", ""},
        {"user tier is not the organisation's", R"({"oauthAccount":{"userRateLimitTier":"max5"}})",
         ""},
        {"top level is an array", R"([{"oauthAccount":{"organizationRateLimitTier":"max5"}}])", ""},
        {"damaged after the tier",
         R"({"oauthAccount":{"organizationRateLimitTier":"max5"},"projects":{)", ""},
        {"not JSON", "oauthAccount organizationRateLimitTier max5", ""},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        // A new directory for each row keeps one row's file from answering for the next.
        TempDir dir;
        writeFile(dir / "claude.json", c.text);
        EXPECT_EQ(Account::detectedTier(dir / "claude.json").value_or(""), c.tier) << c.name;
    }
    TempDir dir;
    // A missing file is an empty optional, not an exception.
    EXPECT_FALSE(Account::detectedTier(dir / "missing.json"));
}

} // namespace
