#include "core/Store.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct StoreFixture : ::testing::Test {
    TempDir dir;
    Store::Locations where{dir / "config/dramwell/settings.json", dir / "claude.json",
                           dir / "home/.claude/projects"};
    json file() { return json::parse(readFile(where.settingsFile)); }
};

TEST_F(StoreFixture, DefaultsWithNothingStored) {
    Store s(where);
    EXPECT_EQ(s.planID(), "auto");
    EXPECT_EQ(s.budget(), 15000000);
    EXPECT_EQ(s.windowHours(), 5.0);
    EXPECT_FALSE(s.includeCacheReads());
    EXPECT_EQ(s.themeID(), "clarity");
    EXPECT_EQ(s.projectsPath(), where.projectsFolder);
    EXPECT_EQ(s.refreshSeconds(), 15.0);
    EXPECT_FALSE(s.menuWeekly());
    EXPECT_FALSE(s.largePrint());
    EXPECT_FALSE(s.notifyOnReset());
    EXPECT_EQ(s.plan().id, "pro");
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile)); // start-up writes nothing
}

TEST_F(StoreFixture, BudgetDefaultFollowsTheDetectedPlan) {
    writeFile(where.claudeConfig,
              R"({"oauthAccount":{"organizationRateLimitTier":"default_claude_max_20x"}})");
    Store s(where);
    EXPECT_EQ(s.budget(), 200000000);
    EXPECT_EQ(s.plan().name, "MAX20");
}

TEST_F(StoreFixture, StoredTypesAreRespected) {
    writeFile(where.settingsFile, R"({
        "planID": "max5", "budget": "lots", "windowHours": 8, "cacheReads": 1,
        "themeID": 7, "projectsPath": "/logs", "refreshSeconds": 30.5, "menuWeekly": true,
        "largePrint": "yes", "notifyOnReset": true, "miniX": 12, "miniY": 3.5,
        "miniOpen": true, "apiBaseURL": "http://127.0.0.1:9"})");
    Store s(where);
    EXPECT_EQ(s.planID(), "max5");
    EXPECT_EQ(s.budget(), 50000000);     // a string is no integer: the plan's budget
    EXPECT_EQ(s.windowHours(), 8.0);     // an integer reads as a double
    EXPECT_FALSE(s.includeCacheReads()); // 1 is no boolean
    EXPECT_EQ(s.themeID(), "clarity");
    EXPECT_EQ(s.projectsPath(), "/logs");
    EXPECT_EQ(s.refreshSeconds(), 30.5);
    EXPECT_TRUE(s.menuWeekly());
    EXPECT_FALSE(s.largePrint());
    EXPECT_TRUE(s.notifyOnReset());
    EXPECT_EQ(s.number("miniX"), 12.0);
    EXPECT_EQ(s.number("miniY"), 3.5);
    EXPECT_EQ(s.integer("miniY"), std::nullopt);
    EXPECT_EQ(s.boolean("miniOpen"), true);
    EXPECT_EQ(s.string("miniOpen"), std::nullopt);
    EXPECT_EQ(s.string("apiBaseURL"), "http://127.0.0.1:9");
    EXPECT_EQ(s.string("absent"), std::nullopt);
}

TEST_F(StoreFixture, AssignmentsSaveTypedAndNotifyAllButLargePrint) {
    Store s(where);
    int notices = 0;
    double seen = 0;
    s.observe([&] {
        ++notices;
        seen = s.windowHours();
    });
    const struct {
        const char* key;
        std::function<void()> assign;
        json stored;
        int notices;
    } cases[] = {
        {"planID", [&] { s.setPlanID("max20"); }, "max20", 1},
        {"budget", [&] { s.setBudget(123); }, 123, 1},
        {"budget", [&] { s.setBudget(123); }, 123, 1}, // the same value still notifies
        {"windowHours", [&] { s.setWindowHours(2.5); }, 2.5, 1},
        {"cacheReads", [&] { s.setIncludeCacheReads(true); }, true, 1},
        {"themeID", [&] { s.setThemeID("noir"); }, "noir", 1},
        {"projectsPath", [&] { s.setProjectsPath("/p"); }, "/p", 1},
        {"refreshSeconds", [&] { s.setRefreshSeconds(5); }, 5.0, 1},
        {"menuWeekly", [&] { s.setMenuWeekly(true); }, true, 1},
        {"largePrint", [&] { s.setLargePrint(true); }, true, 0},
        {"notifyOnReset", [&] { s.setNotifyOnReset(true); }, true, 1},
    };
    for (const auto& c : cases) {
        notices = 0;
        c.assign();
        EXPECT_EQ(notices, c.notices) << c.key;
        const json f = file();
        ASSERT_TRUE(f.contains(c.key)) << c.key;
        EXPECT_EQ(f[c.key], c.stored) << c.key;
        // 5.0 stays a double, 123 an integer, true a boolean
        EXPECT_EQ(f[c.key].is_number_float(), c.stored.is_number_float()) << c.key;
        EXPECT_EQ(f[c.key].is_number_integer(), c.stored.is_number_integer()) << c.key;
        EXPECT_EQ(f[c.key].is_boolean(), c.stored.is_boolean()) << c.key;
    }
    EXPECT_EQ(seen, 2.5); // observers run after the value is in place
    Store again(where);
    EXPECT_EQ(again.budget(), 123);
    EXPECT_EQ(again.windowHours(), 2.5);
    EXPECT_EQ(again.refreshSeconds(), 5.0);
    EXPECT_TRUE(again.largePrint());
    EXPECT_EQ(again.plan().id, "max20");
}

TEST_F(StoreFixture, OtherKeysAndObserverRemoval) {
    Store s(where);
    int notices = 0;
    const int h = s.observe([&] { ++notices; });
    s.setNumber("notify.scheduledFor", 1.75e9);
    s.setBoolean("miniOpen", true);
    s.setInteger("miniX", -40);
    s.setString("apiBaseURL", "https://example.invalid");
    EXPECT_EQ(notices, 0); // only the ten settings notify
    s.unobserve(h);
    s.setMenuWeekly(true);
    EXPECT_EQ(notices, 0);
    s.remove("miniOpen");
    Store again(where);
    EXPECT_EQ(again.number("notify.scheduledFor"), 1.75e9);
    EXPECT_EQ(again.boolean("miniOpen"), std::nullopt);
    EXPECT_EQ(again.integer("miniX"), -40);
    EXPECT_EQ(again.string("apiBaseURL"), "https://example.invalid");
}

TEST_F(StoreFixture, DamagedFileGivesDefaultsAndIsKeptAside) {
    const struct {
        const char* name;
        std::string text;
        bool keptAside;
    } cases[] = {
        {"not JSON", "{\"planID\": \"max5\",", true},
        {"not an object", "[1,2,3]", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "config");
        writeFile(where.settingsFile, c.text);
        Store s(where);
        EXPECT_EQ(s.planID(), "auto") << c.name;
        EXPECT_EQ(std::filesystem::exists(where.settingsFile + ".bad"), c.keptAside) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(readFile(where.settingsFile + ".bad"), c.text) << c.name;
        }
        s.setThemeID("noir");
        EXPECT_EQ(file()["themeID"], "noir") << c.name;
    }
}

TEST_F(StoreFixture, FileDamagedWhileRunningIsKeptAsideOnTheNextWrite) {
    Store s(where);
    s.setPlanID("max5");
    writeFile(where.settingsFile, "garbage");
    s.setThemeID("noir");
    EXPECT_EQ(readFile(where.settingsFile + ".bad"), "garbage");
    EXPECT_EQ(file()["planID"], "max5");
    EXPECT_EQ(file()["themeID"], "noir");
}

TEST_F(StoreFixture, AnotherWritersKeysSurvive) {
    Store a(where);
    Store b(where);
    a.setThemeID("noir");
    b.setLargePrint(true);
    a.setMenuWeekly(true);
    EXPECT_EQ(file()["themeID"], "noir");
    EXPECT_EQ(file()["largePrint"], true);
    EXPECT_EQ(file()["menuWeekly"], true);
}

TEST_F(StoreFixture, TwoProcessesWritingAtOnceLeaveAValidFile) {
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store s(where);
            for (int i = 0; i < 200; ++i) s.setInteger(k ? "miniX" : "miniY", i);
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t p : kids) {
        int st = 0;
        waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    const json f = file(); // throws if damaged
    EXPECT_EQ(f["miniX"], 199);
    EXPECT_EQ(f["miniY"], 199);
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile + ".bad"));
}

TEST_F(StoreFixture, PlanFollowsTheConfigurationFileAsItChanges) {
    Store s(where);
    const std::string max5 = R"({"oauthAccount":{"organizationRateLimitTier":"max_5x"}})";
    const std::string free = R"({"oauthAccount":{"organizationRateLimitTier":"free__"}})";
    ASSERT_EQ(max5.size(), free.size());
    const struct {
        const char* name;
        std::function<void()> change;
        const char* plan;
    } steps[] = {
        {"no file", [] {}, "pro"},
        {"written", [&] { writeFile(where.claudeConfig, max5); }, "max5"},
        {"unchanged", [] {}, "max5"},
        {"same size, new content", [&] { writeFile(where.claudeConfig, free); }, "free"},
        {"replaced by rename",
         [&] {
             writeFile(dir / "new.json",
                       R"({"oauthAccount":{"organizationRateLimitTier":"team"}})");
             std::filesystem::rename(dir / "new.json", where.claudeConfig);
         },
         "max20"},
        {"damaged", [&] { writeFile(where.claudeConfig, "{"); }, "pro"},
        {"removed", [&] { std::filesystem::remove(where.claudeConfig); }, "pro"},
        {"chosen by hand", [&] { s.setPlanID("api"); }, "api"},
    };
    for (const auto& st : steps) {
        st.change();
        EXPECT_EQ(s.plan().id, st.plan) << st.name;
    }
}

} // namespace
