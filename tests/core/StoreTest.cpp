/*
 * Runs the settings store against real files in a temporary directory. A Store takes its values
 * from its own settings file, and when the plan is left on auto it works the plan out from the
 * account's configuration file, which in turn decides the default budget. get falls back to a
 * default when a stored value has the wrong type and brings numbers into range; set saves the key
 * to the file and tells the observers. The tests read the file back, directly or through a second
 * Store, to tell what was saved from what is merely held in memory.
 */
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

// GoogleTest builds a new fixture for each test, so each one starts with its own directory and no
// settings file.
struct StoreFixture : ::testing::Test {
    TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and these paths
    // are built from it.
    Store::Locations where{dir / "config/dramwell/settings.json", dir / "claude.json",
                           dir / "home/.claude/projects"};
    // Reads the file anew on each call, past any Store. json::parse throws on damaged text, so a
    // broken file fails the test that asks.
    json file() { return json::parse(readFile(where.settingsFile)); }
};

TEST_F(StoreFixture, DefaultsWithNothingStored) {
    Store s(where);
    EXPECT_EQ(s.get(Settings::planID), "auto");
    // This is the pro plan's budget: planID is auto and there is no account file, which leads to
    // pro.
    EXPECT_EQ(s.get(Settings::budget), 15000000);
    EXPECT_EQ(s.get(Settings::windowHours), 5.0);
    EXPECT_FALSE(s.get(Settings::includeCacheReads));
    EXPECT_EQ(s.get(Settings::themeID), "clarity");
    // The default folder comes from the locations given to the Store, not from a constant.
    EXPECT_EQ(s.get(Settings::projectsPath), where.projectsFolder);
    EXPECT_EQ(s.get(Settings::refreshSeconds), 15.0);
    EXPECT_FALSE(s.get(Settings::menuWeekly));
    EXPECT_FALSE(s.get(Settings::largePrint));
    EXPECT_FALSE(s.get(Settings::notifyOnReset));
    EXPECT_FALSE(s.get(Settings::miniOpen));
    // A position has no default number; an empty optional says that none was stored.
    EXPECT_EQ(s.get(Settings::miniX), std::nullopt);
    EXPECT_EQ(s.get(Settings::refillAt), TimePoint());
    EXPECT_EQ(s.get(Settings::apiBaseURL), "https://api.anthropic.com");
    EXPECT_EQ(s.plan().id, "pro");
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile)); // start-up writes nothing
}

TEST_F(StoreFixture, BudgetDefaultFollowsTheDetectedPlan) {
    writeFile(where.claudeConfig,
              R"({"oauthAccount":{"organizationRateLimitTier":"default_claude_max_20x"}})");
    Store s(where);
    // Detection alone moves the budget: the tier gives max20, whose budget is 200000000, and
    // nothing has been stored.
    EXPECT_EQ(s.get(Settings::budget), 200000000);
    EXPECT_EQ(s.plan().name, "MAX20");
}

TEST_F(StoreFixture, StoredTypesAreRespected) {
    // Each key is judged by itself, so a value of the wrong type costs that key alone its setting.
    // The names in the file are not all those in the code: cacheReads is read as
    // includeCacheReads, and notify.scheduledFor as refillAt.
    writeFile(where.settingsFile, R"({
        "planID": "max5", "budget": "lots", "windowHours": 8, "cacheReads": 1,
        "themeID": 7, "projectsPath": "/logs", "refreshSeconds": 30.5, "menuWeekly": true,
        "largePrint": "yes", "notifyOnReset": true, "miniX": 12, "miniY": "3",
        "miniOpen": 1, "apiBaseURL": "http://127.0.0.1:9", "notify.scheduledFor": 1750000000.25})");
    Store s(where);
    EXPECT_EQ(s.get(Settings::planID), "max5");
    EXPECT_EQ(s.get(Settings::budget), 50000000);     // a string is no integer: the plan's budget
    EXPECT_EQ(s.get(Settings::windowHours), 8.0);     // an integer reads as a double
    EXPECT_FALSE(s.get(Settings::includeCacheReads)); // 1 is no boolean
    EXPECT_EQ(s.get(Settings::themeID), "clarity");
    EXPECT_EQ(s.get(Settings::projectsPath), "/logs");
    EXPECT_EQ(s.get(Settings::refreshSeconds), 30.5);
    EXPECT_TRUE(s.get(Settings::menuWeekly));
    EXPECT_FALSE(s.get(Settings::largePrint));
    EXPECT_TRUE(s.get(Settings::notifyOnReset));
    EXPECT_EQ(s.get(Settings::miniX), 12.0);
    EXPECT_EQ(s.get(Settings::miniY), std::nullopt);
    EXPECT_FALSE(s.get(Settings::miniOpen));
    EXPECT_EQ(s.get(Settings::apiBaseURL), "http://127.0.0.1:9");
    // The file holds seconds with a fraction, so 1750000000.25 becomes 1750000000250 ms. A quarter
    // is exact in binary, which lets the test compare for equality.
    EXPECT_EQ(s.get(Settings::refillAt), Time::fromMillis(1750000000250));
}

// Whatever the file or a caller says, a reading is within its key's range; the file keeps
// what it holds until the key is assigned.
TEST_F(StoreFixture, ValuesAreBroughtIntoRange) {
    writeFile(where.settingsFile, R"({"budget": 0, "windowHours": 0, "refreshSeconds": 1})");
    Store s(where);
    EXPECT_EQ(s.get(Settings::budget), 1);
    // The shortest window is one minute, written in hours.
    EXPECT_EQ(s.get(Settings::windowHours), 1.0 / 60);
    EXPECT_EQ(s.get(Settings::refreshSeconds), 3.0);
    // Reading a bounded value does not write it back.
    EXPECT_EQ(file()["budget"], 0);

    // A value that is not a number passes every ordinary bounds comparison as false, so it needs a
    // rule of its own: the window goes to its default of 5, but the refresh to its lower bound of
    // 3, not to its default of 15. The upper bounds are 8760 hours, which is 365 days, and 2147483
    // seconds, the most whole seconds whose milliseconds fit a signed 32-bit integer.
    const struct {
        const char* name;
        std::function<void()> assign;
        std::function<double()> read;
        double want;
    } cases[] = {
        {"budget below 1", [&] { s.set(Settings::budget, -5); },
         [&] { return double(s.get(Settings::budget)); }, 1},
        {"budget", [&] { s.set(Settings::budget, 7); },
         [&] { return double(s.get(Settings::budget)); }, 7},
        {"window of a day", [&] { s.set(Settings::windowHours, 24); },
         [&] { return s.get(Settings::windowHours); }, 24},
        {"window past a year", [&] { s.set(Settings::windowHours, 1e300); },
         [&] { return s.get(Settings::windowHours); }, 8760},
        {"window not a number", [&] { s.set(Settings::windowHours, NAN); },
         [&] { return s.get(Settings::windowHours); }, 5},
        {"refresh 60", [&] { s.set(Settings::refreshSeconds, 60); },
         [&] { return s.get(Settings::refreshSeconds); }, 60},
        {"refresh negative", [&] { s.set(Settings::refreshSeconds, -5); },
         [&] { return s.get(Settings::refreshSeconds); }, 3},
        {"refresh not a number", [&] { s.set(Settings::refreshSeconds, NAN); },
         [&] { return s.get(Settings::refreshSeconds); }, 3},
        {"refresh past a timer's reach", [&] { s.set(Settings::refreshSeconds, 1e12); },
         [&] { return s.get(Settings::refreshSeconds); }, 2147483},
    };
    for (const auto& c : cases) {
        c.assign();
        EXPECT_EQ(c.read(), c.want) << c.name;
    }
    // The last row asked for 1e12, so an unbounded write would show here.
    EXPECT_EQ(file()["refreshSeconds"], 2147483.0); // what is written is the bounded value
}

TEST_F(StoreFixture, AssignmentsSaveTypedAndTellTheKey) {
    Store s(where);
    std::vector<std::string> told;
    double seen = 0;
    // The observer calls get while it is being told, so set has to allow the store to be read from
    // inside a notice.
    s.observe([&](const SettingInfo& key) {
        told.push_back(key.name);
        seen = s.get(Settings::windowHours);
    });
    const struct {
        const char* key;
        std::function<void()> assign;
        json stored;
    } cases[] = {
        {"planID", [&] { s.set(Settings::planID, "max20"); }, "max20"},
        {"budget", [&] { s.set(Settings::budget, 123); }, 123},
        {"budget", [&] { s.set(Settings::budget, 123); }, 123}, // the same value still tells
        {"windowHours", [&] { s.set(Settings::windowHours, 2.5); }, 2.5},
        {"cacheReads", [&] { s.set(Settings::includeCacheReads, true); }, true},
        {"themeID", [&] { s.set(Settings::themeID, "noir"); }, "noir"},
        {"projectsPath", [&] { s.set(Settings::projectsPath, "/p"); }, "/p"},
        {"refreshSeconds", [&] { s.set(Settings::refreshSeconds, 5); }, 5.0},
        {"menuWeekly", [&] { s.set(Settings::menuWeekly, true); }, true},
        {"largePrint", [&] { s.set(Settings::largePrint, true); }, true},
        {"notifyOnReset", [&] { s.set(Settings::notifyOnReset, true); }, true},
        {"miniOpen", [&] { s.set(Settings::miniOpen, true); }, true},
        {"miniX", [&] { s.set(Settings::miniX, -40.0); }, -40.0},
        {"notify.scheduledFor", [&] { s.set(Settings::refillAt, Time::fromMillis(1750000000250)); },
         1750000000.25},
        {"apiBaseURL", [&] { s.set(Settings::apiBaseURL, "https://example.invalid"); },
         "https://example.invalid"},
    };
    for (const auto& c : cases) {
        // Cleared before each assignment, so the check below proves exactly one notice, for this
        // key and no other.
        told.clear();
        c.assign();
        EXPECT_EQ(told, std::vector<std::string>{c.key});
        const json f = file();
        // Stops the test here, because operator[] on a const json must not be given a key that is
        // absent.
        ASSERT_TRUE(f.contains(c.key)) << c.key;
        // nlohmann compares numbers by value across types, so 5 equals 5.0 here. The type checks
        // that follow are what catch a double saved as an integer.
        EXPECT_EQ(f[c.key], c.stored) << c.key;
        // 5.0 stays a double, 123 an integer, true a boolean
        EXPECT_EQ(f[c.key].is_number_float(), c.stored.is_number_float()) << c.key;
        EXPECT_EQ(f[c.key].is_number_integer(), c.stored.is_number_integer()) << c.key;
        EXPECT_EQ(f[c.key].is_boolean(), c.stored.is_boolean()) << c.key;
    }
    EXPECT_EQ(seen, 2.5); // observers run after the value is in place
    // A second Store has only the file to go by, so these readings prove the round trip from disk.
    Store again(where);
    EXPECT_EQ(again.get(Settings::budget), 123);
    EXPECT_EQ(again.get(Settings::windowHours), 2.5);
    EXPECT_EQ(again.get(Settings::refreshSeconds), 5.0);
    EXPECT_TRUE(again.get(Settings::largePrint));
    EXPECT_EQ(again.get(Settings::miniX), -40.0);
    EXPECT_EQ(again.get(Settings::refillAt), Time::fromMillis(1750000000250));
    EXPECT_EQ(again.plan().id, "max20");
}

TEST_F(StoreFixture, ObserversComeAndGo) {
    Store s(where);
    int notices = 0;
    const int h = s.observe([&](const SettingInfo&) { ++notices; });
    s.set(Settings::menuWeekly, true);
    s.unobserve(h);
    s.set(Settings::menuWeekly, false);
    EXPECT_EQ(notices, 1);
    // An observer may drop itself while being told.
    int once = 0;
    // Declared before the observer because the lambda captures it by reference. It is read only
    // when a notice arrives, by which time observe has returned the handle.
    int self = 0;
    self = s.observe([&](const SettingInfo&) {
        ++once;
        s.unobserve(self);
    });
    // Setting the same value twice tells twice, so a count of one can only come from the observer
    // having left after the first notice.
    s.set(Settings::menuWeekly, true);
    s.set(Settings::menuWeekly, true);
    EXPECT_EQ(once, 1);
}

TEST_F(StoreFixture, DamagedFileGivesDefaultsAndIsKeptAside) {
    // Text that does not parse to an object is moved aside with its content intact. An empty file
    // counts as nothing stored and leaves no .bad copy.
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
        // Removes the .bad file of the row before as well, which would otherwise answer for this
        // one.
        std::filesystem::remove_all(dir / "config");
        writeFile(where.settingsFile, c.text);
        Store s(where);
        EXPECT_EQ(s.get(Settings::planID), "auto") << c.name;
        EXPECT_EQ(std::filesystem::exists(where.settingsFile + ".bad"), c.keptAside) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(readFile(where.settingsFile + ".bad"), c.text) << c.name;
        }
        // A store that started from damage must still be able to write a good file.
        s.set(Settings::themeID, "noir");
        EXPECT_EQ(file()["themeID"], "noir") << c.name;
    }
}

TEST_F(StoreFixture, FileDamagedWhileRunningIsKeptAsideOnTheNextWrite) {
    Store s(where);
    s.set(Settings::planID, "max5");
    // Damage arrives after the Store has loaded, so it can only be noticed if set reads the file
    // again before writing.
    writeFile(where.settingsFile, "garbage");
    s.set(Settings::themeID, "noir");
    EXPECT_EQ(readFile(where.settingsFile + ".bad"), "garbage");
    // The file no longer held this key, so it must have come back from the Store's memory.
    EXPECT_EQ(file()["planID"], "max5");
    EXPECT_EQ(file()["themeID"], "noir");
}

TEST_F(StoreFixture, AnotherWritersKeysSurvive) {
    // Both stores are open before either writes, so neither starts out knowing the other's keys.
    // set has to put its change into what the file holds now; writing out a private copy of the
    // settings would drop the other's key.
    Store a(where);
    Store b(where);
    a.set(Settings::themeID, "noir");
    b.set(Settings::largePrint, true);
    a.set(Settings::menuWeekly, true);
    EXPECT_EQ(file()["themeID"], "noir");
    EXPECT_EQ(file()["largePrint"], true);
    EXPECT_EQ(file()["menuWeekly"], true);
}

TEST_F(StoreFixture, TwoProcessesWritingAtOnceLeaveAValidFile) {
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
        // Real processes are needed here, since a lock held within one process would not keep two
        // writers apart. Child 0 writes miniY and child 1 writes miniX, 200 times each.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Store s(where);
            for (int i = 0; i < 200; ++i) s.set(k ? Settings::miniX : Settings::miniY, i);
            // Leaves at once, so that the child neither goes on with the parent's test nor runs
            // the fixture's destructors on the shared directory.
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t p : kids) {
        int st = 0;
        // Both children must have ended before the file is read, or the last values might not be
        // in it yet.
        waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    const json f = file(); // throws if damaged
    // The last i is 199. Finding it under both keys shows that neither writer put back an older
    // value of the other's key.
    EXPECT_EQ(f["miniX"], 199);
    EXPECT_EQ(f["miniY"], 199);
    EXPECT_FALSE(std::filesystem::exists(where.settingsFile + ".bad"));
}

TEST_F(StoreFixture, PlanFollowsTheConfigurationFileAsItChanges) {
    Store s(where);
    const std::string max5 = R"({"oauthAccount":{"organizationRateLimitTier":"max_5x"}})";
    const std::string free = R"({"oauthAccount":{"organizationRateLimitTier":"free__"}})";
    // Equal sizes make sure that a change of size cannot give the new content away in the step
    // that swaps one for the other.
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
             // A rename puts a different file at the same path, so the store has to follow the
             // path and not the file it first read.
             std::filesystem::rename(dir / "new.json", where.claudeConfig);
         },
         "max20"},
        {"damaged", [&] { writeFile(where.claudeConfig, "{"); }, "pro"},
        {"removed", [&] { std::filesystem::remove(where.claudeConfig); }, "pro"},
        {"chosen by hand", [&] { s.set(Settings::planID, "api"); }, "api"},
    };
    // The steps share one Store and build on each other, so their order matters. After damage or
    // removal the plan returns to pro and does not stay at the last one detected; a plan chosen by
    // hand needs no configuration file at all.
    for (const auto& st : steps) {
        st.change();
        EXPECT_EQ(s.plan().id, st.plan) << st.name;
    }
}

} // namespace
