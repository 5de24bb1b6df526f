/*
 * Checks how the rate limit tier is read from a JSON configuration file and how a tier's name is
 * mapped to a plan. The two steps are tested apart: planIDForTier() gets plain strings, while
 * detectedTier() gets files written into a new temporary directory for each case. A tier counts
 * only as a string directly inside the top-level oauthAccount object, in a document that is valid
 * to its end. A strict parser serves as the reference for that validity.
 */
#include "core/service/Account.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Case doesn't matter, and a name may hold several known words, so their precedence counts.
// "team_max_5" gives max5 although "team_plus" gives max20, and "professional_free" gives pro, not
// free.
TEST(Account, TierToPlan) {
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

// The cases vary the place and the type of the tier, then the state of the file around it. The
// damaged file shows that a tier already read is given up when the rest of the document turns out
// to be broken.
TEST(Account, TierFromConfigurationFile) {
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
        TempDir dir;
        writeFile(dir / "claude.json", c.text);
        EXPECT_EQ(Account::detectedTier(dir / "claude.json").value_or(""), c.tier) << c.name;
    }
    TempDir dir;
    // A file that doesn't exist gives no tier rather than an error.
    EXPECT_FALSE(Account::detectedTier(dir / "missing.json"));
}

} // namespace

#include <nlohmann/json.hpp>

namespace {

// The tier reader must judge a file valid exactly when a strict JSON parser does.
TEST(Account, ValidityMatchesAStrictParser) {
    // Stands at the front of most documents below, so the reader has already met a good tier when
    // it comes to the part that may be broken.
    const std::string tier = R"("oauthAccount":{"organizationRateLimitTier":"max_5x"})";
    // The variations cover trailing text, stray commas, number forms, literals, escapes, a raw tab
    // in a string, broken UTF-8 and mismatched brackets. The last two are about size: a tier of
    // 70000 characters, and arrays nested 100000 deep, where a reader that recursed once per level
    // could run out of stack.
    const std::vector<std::string> docs = {
        "{" + tier + "}",
        "{" + tier + "} ",
        " \n\t{" + tier + "}\r\n",
        "{" + tier + "}x",
        "{" + tier + "},",
        "{" + tier + ",}",
        "{" + tier + "",
        "{" + tier + R"(,"a":[1,2,],})",
        "{" + tier + R"(,"a":[1,2]})",
        "{" + tier + R"(,"n":-0.5e+10})",
        "{" + tier + R"(,"n":01})",
        "{" + tier + R"(,"n":1.})",
        "{" + tier + R"(,"n":.5})",
        "{" + tier + R"(,"n":-})",
        "{" + tier + R"(,"n":1e})",
        "{" + tier + R"(,"n":1E-7})",
        "{" + tier + R"(,"t":tru})",
        "{" + tier + R"(,"t":true,"f":false,"z":null})",
        "{" + tier + R"(,"s":"a\u00e9\n\"\\\/\b\f\r\t"})",
        "{" + tier + R"(,"s":"\x"})",
        "{" + tier + R"(,"s":"\u12"})",
        "{" + tier + R"(,"s":"\ud83d\ude00"})",
        "{" + tier + ",\"s\":\"tab\there\"}",
        "{" + tier + ",\"s\":\"caf\xc3\xa9\"}",
        "{" + tier + ",\"s\":\"bad\xc3\"}",
        "{" + tier + R"(,"k" 1})",
        "{" + tier + R"(,1:2})",
        "{" + tier + R"(,"a":{"b":{"c":[[[]]]}}})",
        "{" + tier + R"(,"a":[}])",
        "{" + tier + R"(,"a":]})",
        "[]",
        "\"just a string\"",
        "",
        "{}",
        "{\"oauthAccount\":{\"organizationRateLimitTier\":\"" + std::string(70000, 'x') + "\"}}",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const auto& d : docs) {
        TempDir dir;
        writeFile(dir / "c.json", d);
        // The expected verdict is computed here instead of being listed beside each document, so a
        // new document needs only its text.
        const bool valid = nlohmann::json::accept(d);
        const auto got = Account::detectedTier(dir / "c.json");
        // A valid document with the tier yields it; anything invalid yields nothing.
        if (!valid) {
            EXPECT_FALSE(got) << d.substr(0, 80);
        } else if (d.find("organizationRateLimitTier") != std::string::npos && d.size() < 1000) {
            // Not reached for valid documents without a tier, nor for the one whose tier is the
            // 70000 characters; those only have to be read through.
            EXPECT_EQ(got.value_or(""), "max_5x") << d.substr(0, 80);
        }
    }
}

TEST(Account, EscapedKeysAndValuesAreDecoded) {
    TempDir dir;
    writeFile(dir / "c.json",
              R"({"\u006fauthAccount":{"organizationRateLimitTier":"team\u005fmax\u005f5"}})");
    EXPECT_EQ(Account::detectedTier(dir / "c.json").value_or(""), "team_max_5");
    // The tier inside "x" comes first but lies one level too deep. The reader has to skip that
    // object whole and go on to the account's own member.
    writeFile(
        dir / "c.json",
        R"({"oauthAccount":{"x":{"organizationRateLimitTier":"deep"},"organizationRateLimitTier":"max20"}})");
    EXPECT_EQ(Account::detectedTier(dir / "c.json").value_or(""), "max20");
}

} // namespace
